#pragma once

#include "base/databasesettings.h"
#include "db/records.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class PgTestDatabase;

// A folder standing in for the executable's folder, with the program's
// connection open on a database in it. Each test function gets a fresh one.
//
// The data and logic tests run once per engine, as rows of global data:
//   void initTestCase_data() { TestEnv::addEngineRows(); }
//   void init() { if (!TestEnv::useEngineOfRow()) QSKIP(qPrintable(TestEnv::skipReason())); }
// On the PostgreSQL row each TestEnv is a fresh database of its own on the
// test server (support/pgtestdb.h).
class TestEnv {
public:
    // createDatabase: open (and so create) the database at once:
    // database/database.mdb, or the test server's new database.
    explicit TestEnv(bool createDatabase = true);
    ~TestEnv();

    static void addEngineRows();
    // Takes the engine of the current global row; false when that engine
    // cannot run here (no PostgreSQL test server).
    static bool useEngineOfRow();
    static QString skipReason();
    static bool onPostgres();

    // The settings that open this environment's database again (a second
    // connection, another process).
    DatabaseSettings settings() const;
    // Where a counter process finds the database: the file, or the server's
    // connection string.
    QString where() const;

    QString dir() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    void writeSettings(const QByteArray &content) const;

    // Direct reads and writes for arranging and checking a test.
    static QVariant scalar(const QString &statement, const QVariantList &values = {});
    static void exec(const QString &statement, const QVariantList &values = {});
    static void addCard(const QString &number, const QString &balance, const QString &name = QString(),
                        const QString &password = QString(), const QString &sex = QStringLiteral("男"),
                        const QString &organisation = QString(), const QString &remark = QString());
    static void addOperator(const QString &id, const QString &name, const QString &password,
                            const QList<int> &flags);
    static int count(const QString &table);

    // Every row of the four tables, one line each, in table and row order:
    // what a database holds, for comparing two of them. The second reads a
    // database file through a connection of its own, opened read-only.
    static QStringList contents();
    static QStringList contents(const QString &databaseFile);
    // A shop's rows: cards named prefix0, prefix1, ... each with a journal row
    // and a collection row, and an operator prefix-op.
    static void addShopRows(const QString &prefix, int cards);
    // Damages a closed database file the way a failing disk might, and so
    // that its pages still read: the index of that name loses every entry
    // (its first page becomes an empty one), while its table keeps its rows.
    static void emptyIndex(const QString &databaseFile, const QString &index);
    // What another counter on the same database file sees and can do now,
    // through a connection of its own: rows only once they are committed,
    // and a write only while no transaction of the program holds the file.
    static QVariant scalarElsewhere(const QString &statement);
    static bool anotherCounterCanWrite();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PgTestDatabase> m_pg;
};
