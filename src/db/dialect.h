#pragma once

#include "base/result.h"

#include <QString>

class QSqlDatabase;
class QSqlError;

// Everything that differs from one database engine to another, in one place:
// how a connection is made ready, expressions the statements need that the
// engines spell differently, and how an engine's errors read. The embedded
// engine is SQLite; the statements elsewhere are plain SQL with bound values.
namespace dialect {

// The Qt driver of the engine.
QString driverName();

// Options of the program's connection: how long a statement waits for
// another writer before it fails.
QString connectOptions();

// Makes a freshly opened connection ready for the program: durability and
// journal settings. An error leaves the connection as it was.
Status prepareConnection(QSqlDatabase &db);

// An expression giving a money column (whole 1/10000 yuan) as the shortest
// decimal text the lists show: 37.5, 0, -35.5, 100.
QString moneyText(const QString &quotedColumn);

// The text of a database error as the operator is shown it.
QString errorText(const QSqlError &error);

} // namespace dialect
