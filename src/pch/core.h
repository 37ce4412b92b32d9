#pragma once

// The Qt Core and standard headers the lower layers use most, compiled once
// for all of them (src/CMakeLists.txt). Qt Core only: a layer sees no module
// through it that it does not link. Each file still includes what it uses.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
