// The backup made at every exit and a restore, on the large database of
// bench_transactions (1,000,000 cards, 5,000,000 journal rows), beside a plain
// file copy of the same file.
//
//   bench_backup [folder]
//
// <folder> (default /tmp/vadazored-bench) must hold transactions-master.mdb:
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
    const QString master = folder + QStringLiteral("/transactions-master.mdb");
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

    const Result<QString> prepared = backup::prepareRestore(day, database);
    if (!prepared)
        return 1;
    std::printf("restore: checked working copy           %6.2f s\n", seconds(t));
    if (!backup::write(work + QStringLiteral("/backup/safety.bak"), backup::Existing::Keep).ok())
        return 1;
    std::printf("restore: safety copy of the database    %6.2f s\n", seconds(t));
    if (!backup::replaceDatabase(prepared.value(), database).ok())
        return 1;
    std::printf("restore: database replaced              %6.2f s\n", seconds(t));

    QDir(work).removeRecursively();
    return 0;
}
