// The import of the old program's database: large.mdb (20,000 cards,
// 200,000 journal rows, 53,790 collections) into a new database, beside
// mdbtools' own mdb-export of the same four tables to CSV, which is the
// speed of the reader itself. Target: at most 2 x mdb-export, under 10 s.
//
//   bench_import [large.mdb]
//
// The file: the argument, else $VADAZORED_BENCH_JET, else
// ../shared/fixtures/jet/large.mdb beside the repository (it is kept out of
// the repository). With $VADAZORED_TEST_PG (scripts/with-postgres.sh) or
// $VADAZORED_BENCH_PG naming a PostgreSQL server, the import into a new
// database there is measured too.

#include "base/apppaths.h"
#include "base/databasesettings.h"
#include "db/database.h"
#include "domain/oldimport/olddataimport.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>

namespace {

const QStringList kTables{QStringLiteral("卡信息"), QStringLiteral("流水"), QStringLiteral("收款记录"),
                          QStringLiteral("操作员")};

double secondsOf(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

QString findFile(const QStringList &arguments)
{
    if (arguments.size() > 1)
        return arguments[1];
    const QString fromEnvironment = qEnvironmentVariable("VADAZORED_BENCH_JET");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QStringLiteral(VADAZORED_SOURCE_DIR)).absoluteFilePath(QStringLiteral("../shared/fixtures/jet/large.mdb"));
}

// mdb-export of every table to CSV files, as the fixtures' README reads them.
double exportSeconds(const QString &mdbExport, const QString &file, const QString &folder)
{
    QElapsedTimer t;
    t.start();
    for (const QString &table : kTables) {
        QProcess process;
        process.setStandardOutputFile(folder + u'/' + table + QStringLiteral(".csv"));
        process.start(mdbExport, {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            benchsupport::fail("mdb-export failed on", table);
    }
    return secondsOf(t);
}

struct Timing {
    double reading = 0; // the first reading, every row checked
    double writing = 0; // the second reading into the database
    double total = 0;   // with the check of the sums, the commit and the ledger check
};

Timing import(const QString &file)
{
    QElapsedTimer t;
    t.start();
    double readDone = -1;
    double writeDone = -1;
    OldDataImport::Request request;
    request.path = file;
    request.progress = [&](OldDataImport::Stage stage, qint64 done, qint64 total) {
        if (stage == OldDataImport::Stage::Reading)
            readDone = secondsOf(t);
        if (stage == OldDataImport::Stage::Writing && done == total)
            writeDone = secondsOf(t);
        return true;
    };
    const ImportReport report = OldDataImport::run(request);
    const double total = secondsOf(t);
    if (report.outcome != ImportReport::Outcome::Imported || !report.booksAgree())
        benchsupport::fail("the import failed:", report.lines().join(u'\n'));
    std::printf("  %lld cards, %lld journal rows, %lld collections, %lld operators; the books agree\n",
                report.imported.cards, report.imported.journalRows, report.imported.collectionRows,
                report.imported.operators);
    return {readDone, writeDone - readDone, total};
}

void printTiming(const char *engine, const Timing &timing, double reader)
{
    std::printf("%s\n", engine);
    std::printf("  reading and checking every row         %6.2f s\n", timing.reading);
    std::printf("  writing every row                      %6.2f s\n", timing.writing);
    std::printf("  sums checked, commit, ledger check     %6.2f s\n", timing.total - timing.reading - timing.writing);
    std::printf("  whole import with the ledger check     %6.2f s", timing.total);
    if (reader > 0)
        std::printf("   = %.2f x mdb-export", timing.total / reader);
    std::printf("\n");
    std::fflush(stdout);
}

// A new, empty database on the PostgreSQL server of conninfo.
QByteArray newServerDatabase(const QByteArray &server)
{
    const QByteArray name = "vadazored_bench_import_" + QByteArray::number(QCoreApplication::applicationPid());
    PGconn *admin = PQconnectdb(server.constData());
    if (PQstatus(admin) != CONNECTION_OK)
        benchsupport::fail("cannot connect to", QString::fromUtf8(PQerrorMessage(admin)));
    PGresult *r = PQexec(admin, ("CREATE DATABASE \"" + name + "\" TEMPLATE template0 ENCODING 'UTF8'").constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        benchsupport::fail("cannot create a database:", QString::fromUtf8(PQerrorMessage(admin)));
    PQclear(r);
    PQfinish(admin);
    return name;
}

void dropServerDatabase(const QByteArray &server, const QByteArray &name)
{
    PGconn *admin = PQconnectdb(server.constData());
    PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)").constData()));
    PQfinish(admin);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString file = findFile(QCoreApplication::arguments());
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr,
                     "bench_import: the old database %s is missing.\n"
                     "It is kept out of the repository: give its path as the argument or in VADAZORED_BENCH_JET,\n"
                     "for example VADAZORED_BENCH_JET=/path/to/shared/fixtures/jet/large.mdb build/bench/bench_import\n",
                     qPrintable(QDir::toNativeSeparators(file)));
        return 2;
    }
    std::printf("old database %s (%.1f MB)\n", qPrintable(file), double(QFileInfo(file).size()) / 1e6);

    QTemporaryDir work;
    double reader = -1;
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (mdbExport.isEmpty()) {
        std::printf("mdb-export is not installed (apt-get install mdbtools): no comparison\n");
    } else {
        QDir().mkpath(work.filePath(QStringLiteral("csv")));
        reader = exportSeconds(mdbExport, file, work.filePath(QStringLiteral("csv")));
        std::printf("mdb-export of the four tables to CSV       %6.2f s\n", reader);
    }

    // SQLite: the file beside the executable, made new.
    QDir().mkpath(work.filePath(QStringLiteral("database")));
    QDir().mkpath(work.filePath(QStringLiteral("backup")));
    AppPaths::setExeDirForTesting(work.path());
    if (Status opened = Database::open(AppPaths::databaseFile()); !opened)
        benchsupport::fail("cannot open the database:", opened.errorText());
    const Timing sqlite = import(file);
    Database::close();
    printTiming("SQLite", sqlite, reader);

    QByteArray server = qgetenv("VADAZORED_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("VADAZORED_TEST_PG");
    if (!server.isEmpty()) {
        const QByteArray name = newServerDatabase(server);
        DatabaseSettings settings;
        settings.engine = DatabaseSettings::Engine::PostgreSQL;
        settings.parameters = DatabaseSettings::parseConnectionString(
                                  QString::fromUtf8(server + " dbname='" + name + "'"))
                                  .value();
        if (Status opened = Database::open(settings); !opened)
            benchsupport::fail("cannot open the server's database:", opened.errorText());
        const Timing pg = import(file);
        Database::close();
        dropServerDatabase(server, name);
        printTiming("PostgreSQL", pg, reader);
    }
    if (reader > 0)
        std::printf("target: at most 2 x mdb-export (%.2f s) and under 10 s: %s on SQLite\n", 2 * reader,
                    sqlite.total <= 2 * reader && sqlite.total < 10 ? "met" : "NOT met");
    return 0;
}
