#pragma once

#include <QString>

class QLocale;

namespace textutil {

// Removes blanks and control characters (everything up to U+0020) from both
// ends, the way the windows trim what is typed.
QString trimmed(const QString &text);

// The locale's long time format without the time zone, as a clock on the
// wall reads ("HH:mm:ss" rather than "HH:mm:ss UTC").
QString clockTimeFormat(const QLocale &locale);

// A setting shown in a window's caption or a label: at most
// kMostShownCharacters of it, cut with "…" (a shop name of megabytes would
// otherwise take the window system down with it).
inline constexpr qsizetype kMostShownCharacters = 100;
QString shown(const QString &text);

} // namespace textutil
