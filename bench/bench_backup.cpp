// The backup made at every exit and a restore, on the large database of
// bench_transactions (1,000,000 cards, 5,000,000 journal rows), beside a plain
// file copy of the same file and SQLite's own checks of it. The restore's
// parts: the copy of the chosen file, the quick check of the copy, the rows
// copied (each value checked) into the new database, its indexes; and how
// long the window would wait at most between two progress reports.
//
//   bench_backup [folder]
//
// <folder> (default /tmp/vadazored-bench) must hold transactions-master-v1.mdb:
// run bench_transactions once first. The work happens on copies in
// <folder>/backup-bench, removed at the end.

#include "base/apppaths.h"
#include "db/backup.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vadazored-bench");
    const QString master = folder + QStringLiteral("/transactions-master-v1.mdb");
    if (!QFile::exists(master)) {
        std::fprintf(stderr, "%s is missing: run bench_transactions first\n", qPrintable(master));
        return 1;
    }
    const QString work = folder + QStringLiteral("/backup-bench");
    QDir(work).removeRecursively();
    QDir().mkpath(work + QStringLiteral("/database"));
    QDir().mkpath(work + QStringLiteral("/backup"));
    AppPaths::setExeDirForTesting(work);
    const QString database = AppPaths::databaseFile();
    if (!QFile::copy(master, database))
        return 1;
    std::printf("database of %.0f MB (1,000,000 cards, 5,000,000 journal rows)\n",
                QFileInfo(database).size() / 1e6);

    QElapsedTimer t;
    t.start();
    // What a byte copy of the file would take, for comparison (it would not
    // hold saves still in a journal beside the file).
    if (!QFile::copy(database, work + QStringLiteral("/plain.copy")))
        return 1;
    std::printf("plain file copy                         %6.2f s\n", seconds(t));

    if (!Database::open(database).ok())
        return 1;
    std::printf("open the database                       %6.2f s\n", seconds(t));
    const QString day = work + QStringLiteral("/backup/2026-12-09.bak");
    if (!backup::write(day).ok())
        return 1;
    std::printf("backup at exit (online copy, new file)  %6.2f s\n", seconds(t));
    if (!backup::write(day).ok())
        return 1;
    std::printf("backup at exit (replacing the day's)    %6.2f s\n", seconds(t));

    // The reference: SQLite's own checks of the file, on a connection that
    // only reads it.
    for (const char *pragma : {"PRAGMA integrity_check", "PRAGMA quick_check"}) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(day).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return 1;
        sqlite3_exec(db, "PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
        QString answer;
        const auto collect = [](void *into, int, char **values, char **) {
            *static_cast<QString *>(into) += QString::fromUtf8(values[0]);
            return 0;
        };
        t.restart();
        const int rc = sqlite3_exec(db, pragma, collect, &answer, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK || answer != QLatin1String("ok"))
            return 1;
        std::printf("SQLite's own %-20s         %6.2f s\n", pragma + 7, seconds(t));
    }

    // The restore, part by part as its progress tells them: the copy of the
    // file, its check, the rows, the indexes and the commit (where each
    // part's share of the progress ends, as src/db/backup.cpp gives them).
    const char *const parts[] = {"copy of the chosen file", "quick check of the copy", "rows into the new database",
                                 "indexes and commit"};
    const qint64 partEnds[] = {60, 180, 550, 1000};
    int part = 0;
    qint64 reports = 0;
    qint64 longestQuietNs = 0; // the longest wait between two reports: how long a window would not answer
    QElapsedTimer sinceReport;
    t.restart();
    QElapsedTimer whole;
    whole.start();
    sinceReport.start();
    const Result<QString> prepared = backup::prepareRestore(day, database, [&](qint64 done, qint64) {
        ++reports;
        longestQuietNs = std::max(longestQuietNs, sinceReport.nsecsElapsed());
        sinceReport.restart();
        while (part < 4 && done >= partEnds[part]) {
            std::printf("restore: %-30s %6.2f s\n", parts[part], seconds(t));
            ++part;
        }
        return true;
    });
    if (!prepared || prepared->isEmpty())
        return 1;
    std::printf("restore: new database built from the file %6.2f s in all (%lld progress reports, "
                "at most %.2f s apart)\n",
                whole.nsecsElapsed() / 1e9, reports, longestQuietNs / 1e9);
    t.restart();
    if (!backup::write(work + QStringLiteral("/backup/safety.bak"), backup::Existing::Keep).ok())
        return 1;
    std::printf("restore: safety copy of the database    %6.2f s\n", seconds(t));
    if (!backup::replaceDatabase(prepared.value(), database).ok())
        return 1;
    std::printf("restore: database replaced              %6.2f s\n", seconds(t));

    QDir(work).removeRecursively();
    return 0;
}
