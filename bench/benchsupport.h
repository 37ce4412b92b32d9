#pragma once

// What every benchmark needs besides its work: stopping on a failure with
// the reason, SQLite's answers checked, and the process's memory figures.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace benchsupport {

// Ends the benchmark: what failed and why, under the benchmark's name.
[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "%s: %s %s\n", program_invocation_short_name, what, qPrintable(detail));
    std::exit(1);
}

// Ends the benchmark when raw SQLite answered with an error.
inline void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(what, QString::fromUtf8(sqlite3_errmsg(db)));
}

// A figure of /proc/self/status in kB (VmHWM: the peak memory so far); -1
// when it cannot be read.
inline long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace benchsupport
