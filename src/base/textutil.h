#pragma once

#include <QString>

namespace textutil {

// Removes blanks and control characters (everything up to U+0020) from both
// ends, the way the windows trim what is typed.
QString trimmed(const QString &text);

} // namespace textutil
