#include "base/foldersync.h"
#include "db/backup.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

namespace {

// A file's content, in short; a large file by its size and first megabyte.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (f.size() > (qint64(64) << 20))
        return QByteArray::number(f.size()) + QCryptographicHash::hash(f.read(1 << 20), QCryptographicHash::Sha256);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files in a folder, leaving out the write-ahead log and its index of
// the database the program has open there.
QStringList filesIn(const QString &dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    files.removeAll(QStringLiteral("database.mdb-wal"));
    files.removeAll(QStringLiteral("database.mdb-shm"));
    return files;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

// Puts the program's connection in write-ahead-log mode, with checkpoints
// left to the end, so that recent saves live only in the log beside the file.
void useWriteAheadLog()
{
    QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
    TestEnv::exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

// Runs statements on a database file through a connection of its own.
void editFile(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &statement : statements)
            QVERIFY2(q.exec(statement), qPrintable(statement + u' ' + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
}

// Every object of a database file as the engine lists them: type, name,
// table and the statement that made it.
QStringList objectsOf(const QString &path)
{
    QStringList objects;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("objects"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
            while (q.next())
                objects << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       q.value(3).toString()}
                               .join(u'|');
            q.exec(QStringLiteral("PRAGMA user_version"));
            if (q.next())
                objects << QStringLiteral("version ") + q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("objects"));
    return objects;
}

// A payment of 10 yuan as the program books it: the balance, then the
// journal row, in one transaction.
void payTen(const QString &number)
{
    Transaction payment;
    QVERIFY(payment.begin().ok());
    QVERIFY(CardStore::debit(number, Money::fromYuan(10)).value());
    const CardRecord card = CardStore::find(number).value().value();
    QVERIFY(JournalStore::insert(JournalRecord::onCard(card, schema::kPayment, Money::fromYuan(-10), Money::fromYuan(-10),
                                                       QDateTime(QDate(2026, 12, 9), QTime(12, 0, 0)),
                                                       QStringLiteral("0001")))
                .ok());
    QVERIFY(payment.commit().ok());
}

// A second connection to the database file, as another program would hold.
class OtherConnection {
public:
    explicit OtherConnection(const QString &path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        m_db.setDatabaseName(path);
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
    }
    ~OtherConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    void exec(const QString &statement)
    {
        QSqlQuery q(m_db);
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    }

private:
    QSqlDatabase m_db;
};

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { backup::setRenameHookForTesting({}); }

    // The copy is taken from the open connection: it holds every committed
    // save, also those that only the write-ahead log holds yet, and it is a
    // database on its own that needs no journal beside it. A file of the
    // target's name is replaced.
    void copyHoldsEveryCommittedSave_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void copyHoldsEveryCommittedSave()
    {
        QFETCH(bool, wal);
        TestEnv env;
        QDir().mkpath(env.path(QStringLiteral("copies")));
        if (wal)
            useWriteAheadLog();
        TestEnv::addShopRows(QStringLiteral("A"), 300);
        const QString target = env.path(QStringLiteral("copies/2026-12-09.bak"));
        writeFile(target, "yesterday's copy");

        const Status written = backup::write(target);
        QVERIFY2(written.ok(), qPrintable(written.errorText()));
        // A later save is not in the copy.
        TestEnv::addCard(QStringLiteral("later"), QStringLiteral("1"));

        QCOMPARE(filesIn(env.path(QStringLiteral("copies"))), QStringList{QStringLiteral("2026-12-09.bak")});
        QVERIFY(dialect::hasDatabaseHeader(target));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(20);
        QCOMPARE(int(header[18]), 1); // rollback journal: no log needed beside it
        QCOMPARE(int(header[19]), 1);

        const QStringList copied = TestEnv::contents(target);
        QCOMPARE(copied.size(), 300 * 3 + 2);
        QStringList expected = TestEnv::contents();
        expected.removeIf([](const QString &row) { return row.contains(QStringLiteral("卡号=later")); });
        QCOMPARE(copied, expected);
        QCOMPARE(filesIn(env.path(QStringLiteral("copies"))), QStringList{QStringLiteral("2026-12-09.bak")});
    }

    // A copy that cannot be finished leaves the earlier file of that name as
    // it was and nothing of its own behind.
    void failedCopyKeepsTheEarlierFile()
    {
        TestEnv env;
        TestEnv::addShopRows(QStringLiteral("A"), 5);
        QDir().mkpath(env.path(QStringLiteral("copies")));
        const QString target = env.path(QStringLiteral("copies/2026-12-09.bak"));
        QVERIFY(backup::write(target).ok());
        const QByteArray good = fileHash(target);
        TestEnv::addShopRows(QStringLiteral("B"), 5);

        backup::setRenameHookForTesting([](const QString &, const QString &) { return false; });
        QVERIFY(!backup::write(target).ok());
        QCOMPARE(fileHash(target), good);
        QCOMPARE(filesIn(env.path(QStringLiteral("copies"))), QStringList{QStringLiteral("2026-12-09.bak")});
        backup::setRenameHookForTesting({});

        // Keep: an existing file is never replaced.
        QVERIFY(!backup::write(target, backup::Existing::Keep).ok());
        QCOMPARE(fileHash(target), good);

        // A folder that does not exist is not made; a folder is not a target.
        const Status noFolder = backup::write(env.path(QStringLiteral("missing/x.bak")));
        QVERIFY(!noFolder.ok());
        QVERIFY(noFolder.errorText().contains(QStringLiteral("missing")));
        QVERIFY(!QFile::exists(env.path(QStringLiteral("missing"))));
        QVERIFY(QDir().mkpath(env.path(QStringLiteral("copies/dir.bak/inside"))));
        QVERIFY(!backup::write(env.path(QStringLiteral("copies/dir.bak"))).ok());
        QCOMPARE(filesIn(env.path(QStringLiteral("copies"))),
                 (QStringList{QStringLiteral("2026-12-09.bak"), QStringLiteral("dir.bak")}));
        QCOMPARE(TestEnv::count(schema::kCards), 10); // the program goes on
    }

    // A file that is not a sound database of this system is refused before
    // anything is replaced. The chosen file is only read: nothing appears
    // beside it, and no working copy stays beside the database.
    void unsoundSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // how the reason begins
        const QString notADatabase = QStringLiteral("不是数据库文件");
        QTest::newRow("empty") << "empty" << notADatabase;
        QTest::newRow("directory") << "directory" << notADatabase;
        QTest::newRow("text") << "text" << notADatabase;
        QTest::newRow("2 GB of zeros") << "zeros" << notADatabase;
        QTest::newRow("truncated backup") << "truncated" << "文件已损坏：";
        QTest::newRow("damaged page") << "damaged" << "文件已损坏：";
        QTest::newRow("another program's database") << "foreign" << "这不是本系统的数据库：数据库中没有表“卡信息”";
        QTest::newRow("a column missing") << "column" << "这不是本系统的数据库：表“操作员”中没有列“13”";
        QTest::newRow("the booking ids missing") << "booking" << "这不是本系统的数据库：表“流水”中没有列“记账号”";
        QTest::newRow("a later layout") << "newer" << "数据库由较新版本的程序建立（版本 99），本程序不能使用它";
    }
    void unsoundSourcesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestEnv env;
        TestEnv::addShopRows(QStringLiteral("A"), 400);
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        QDir().mkpath(env.path(QStringLiteral("chosen")));
        const QString source = env.path(QStringLiteral("chosen/source.bak"));
        const auto makeSqlite = [&](const QString &create) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
                other.setDatabaseName(source);
                QVERIFY(other.open());
                QSqlQuery q(other);
                for (const QString &statement : create.split(u';'))
                    QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("make"));
        };
        if (kind == QStringLiteral("empty")) {
            writeFile(source, {});
        } else if (kind == QStringLiteral("directory")) {
            QVERIFY(QDir().mkpath(source));
        } else if (kind == QStringLiteral("text")) {
            writeFile(source, "SQLite format 3 is what this text says\n");
        } else if (kind == QStringLiteral("zeros")) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(2) << 30)); // sparse: takes no room
        } else if (kind == QStringLiteral("truncated") || kind == QStringLiteral("damaged")) {
            QVERIFY(backup::write(source).ok());
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            QVERIFY(size > 40 * 1024);
            if (kind == QStringLiteral("truncated")) {
                QVERIFY(f.resize(size / 2));
            } else {
                f.seek(size / 2 + 8);
                f.write(QByteArray(2000, '\x5a'));
            }
        } else if (kind == QStringLiteral("foreign")) {
            makeSqlite(QStringLiteral("CREATE TABLE t (a)"));
        } else if (kind == QStringLiteral("newer") || kind == QStringLiteral("booking")) {
            QVERIFY(backup::write(source).ok());
            editFile(source, kind == QStringLiteral("newer")
                                 ? QStringList{QStringLiteral("PRAGMA user_version = 99")}
                                 : QStringList{QStringLiteral(R"(DROP INDEX "流水_记账号")"),
                                               QStringLiteral(R"(ALTER TABLE "流水" DROP COLUMN "记账号")")});
        } else if (kind == QStringLiteral("column")) {
            QString create;
            for (const QString &table : schema::tables()) {
                QStringList columns = schema::columns(table);
                if (table == schema::kOperators)
                    columns.removeLast();
                for (QString &c : columns)
                    c = schema::quoted(c);
                create += QStringLiteral("CREATE TABLE %1 (%2);").arg(schema::quoted(table), columns.join(u','));
            }
            create.chop(1);
            makeSqlite(create);
        }
        const QByteArray sourceBefore = fileHash(source);
        const QByteArray databaseBefore = fileHash(database);
        const QStringList rowsBefore = TestEnv::contents();

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY(!prepared.ok());
        // The reason stands first (after the file's name, for a file that
        // is not a database at all).
        QVERIFY2(prepared.errorText().startsWith(reason)
                     || (reason.startsWith(QStringLiteral("不是")) && prepared.errorText().endsWith(reason)),
                 qPrintable(prepared.errorText()));
        QCOMPARE(filesIn(env.path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});
        QCOMPARE(filesIn(env.path(QStringLiteral("chosen"))), QStringList{QStringLiteral("source.bak")});
        QCOMPARE(fileHash(source), sourceBefore);
        QCOMPARE(fileHash(database), databaseBefore);
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), rowsBefore);
    }

    // The backup takes the database's place whole; the old database's journal
    // files are gone before the rename, so none is played back onto the new
    // file (here: another program holds the old database open in write-ahead
    // log mode, so closing the program's connection leaves its log behind).
    void restoreReplacesTheDatabase_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void restoreReplacesTheDatabase()
    {
        QFETCH(bool, wal);
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        if (wal)
            useWriteAheadLog();
        TestEnv::addShopRows(QStringLiteral("A"), 300);
        const QString source = env.path(QStringLiteral("A.bak"));
        QVERIFY(backup::write(source).ok());
        const QStringList backedUp = TestEnv::contents();
        TestEnv::addShopRows(QStringLiteral("B"), 300);
        TestEnv::exec(QStringLiteral("DELETE FROM \"卡信息\" WHERE \"卡号\" LIKE 'A1%'"));

        std::unique_ptr<OtherConnection> other;
        if (wal) {
            other = std::make_unique<OtherConnection>(database);
            for (int i = 0; i < 50; ++i)
                other->exec(QStringLiteral("UPDATE \"卡信息\" SET \"姓名\" = 'other%1', \"金额\" = %1").arg(i));
        } else {
            writeFile(database + QStringLiteral("-journal"), {});
        }

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY2(prepared.ok(), qPrintable(prepared.errorText()));
        QVERIFY(Database::isOpen()); // nothing changed yet
        QStringList beside;
        backup::setRenameHookForTesting([&](const QString &from, const QString &to) {
            if (to == database) {
                for (const QString &side : dialect::companionFiles(database))
                    if (QFile::exists(side))
                        beside << side;
            }
            Q_UNUSED(from);
            return true;
        });
        const Status replaced = backup::replaceDatabase(prepared.value(), database);
        QVERIFY2(replaced.ok(), qPrintable(replaced.errorText()));
        QCOMPARE(beside, QStringList());
        QVERIFY(!Database::isOpen());
        QCOMPARE(filesIn(env.path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});

        // The next start (in the journal mode the program uses) sees exactly
        // the backed-up rows.
        QVERIFY(Database::open(database).ok());
        if (wal)
            QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(TestEnv::contents(), backedUp);
        other.reset();
        QCOMPARE(TestEnv::contents(), backedUp);
    }

    // When the working copy cannot take the database's place, the old
    // database is open again, as it was, and the working copy is gone.
    void failedReplaceReopensTheOldDatabase()
    {
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        TestEnv::addShopRows(QStringLiteral("A"), 20);
        const QString source = env.path(QStringLiteral("A.bak"));
        QVERIFY(backup::write(source).ok());
        TestEnv::addShopRows(QStringLiteral("B"), 20);
        const QStringList current = TestEnv::contents();

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY(prepared.ok());
        backup::setRenameHookForTesting([](const QString &, const QString &) { return false; });
        QVERIFY(!backup::replaceDatabase(prepared.value(), database).ok());
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), current);
        QCOMPARE(filesIn(env.path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});
        TestEnv::addCard(QStringLiteral("after"), QStringLiteral("1")); // usable
    }

    // A plain file copy of a write-ahead-logged database (its header asks
    // for a log), kept read-only, restores into a database that needs no
    // log and can be written; nothing appears beside the chosen file.
    void byteCopyOfALoggedDatabaseRestores()
    {
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        useWriteAheadLog();
        TestEnv::addShopRows(QStringLiteral("A"), 10);
        TestEnv::scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QDir().mkpath(env.path(QStringLiteral("chosen")));
        const QString source = env.path(QStringLiteral("chosen/A.bak"));
        QVERIFY(QFile::copy(database, source));
        const QStringList backedUp = TestEnv::contents();
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner));
        TestEnv::addShopRows(QStringLiteral("B"), 10);

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY2(prepared.ok(), qPrintable(prepared.errorText()));
        QVERIFY(backup::replaceDatabase(prepared.value(), database).ok());
        QCOMPARE(filesIn(env.path(QStringLiteral("chosen"))), QStringList{QStringLiteral("A.bak")});
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(int(file.read(20)[18]), 1);
        QVERIFY(QFileInfo(database).permissions() & QFile::WriteOwner);
        QVERIFY(Database::open(database).ok());
        QCOMPARE(TestEnv::contents(), backedUp);
        TestEnv::addCard(QStringLiteral("after"), QStringLiteral("1"));
    }

    // A restored file brings its rows and nothing else: whatever triggers,
    // views, tables and indexes it holds besides, the database afterwards
    // has exactly the objects a new database of this program has, and its
    // unique keys, also when the file had lost its indexes. A payment then
    // changes its card and its journal only.
    void restoredDatabaseHoldsOnlyThisSystemsObjects_data()
    {
        QTest::addColumn<QStringList>("planted");
        QTest::newRow("a trigger on the journal") << QStringList{
            R"(CREATE TRIGGER "流水_记账" AFTER INSERT ON "流水" BEGIN
                 UPDATE "卡信息" SET "金额" = "金额" + 100000000 WHERE "卡号" = '1006';
                 DELETE FROM "收款记录";
                 INSERT INTO "操作员" ("操作员", "姓名", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13")
                 VALUES ('9999', '来客', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
               END)"};
        QTest::newRow("a view with a trigger") << QStringList{
            R"(CREATE VIEW "卡" AS SELECT * FROM "卡信息")",
            R"(CREATE TRIGGER "卡_删" INSTEAD OF DELETE ON "卡" BEGIN DELETE FROM "卡信息"; END)",
            R"(CREATE TRIGGER "卡信息_付" AFTER UPDATE ON "卡信息" BEGIN DELETE FROM "卡" WHERE 1; END)"};
        QTest::newRow("a table and an index of another program") << QStringList{
            R"(CREATE TABLE "notes" (a))", R"(CREATE INDEX "卡信息_姓名" ON "卡信息" ("姓名", "金额"))"};
        QTest::newRow("no indexes") << QStringList{R"(DROP INDEX "卡信息_卡号")", R"(DROP INDEX "流水_卡号")",
                                                   R"(DROP INDEX "流水_日期")", R"(DROP INDEX "流水_记账号")",
                                                   R"(DROP INDEX "收款记录_日期")", R"(DROP INDEX "操作员_操作员")"};
    }
    void restoredDatabaseHoldsOnlyThisSystemsObjects()
    {
        QFETCH(QStringList, planted);
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        const QStringList newDatabase = objectsOf(database);
        QVERIFY(newDatabase.size() > 10);
        for (int n = 1001; n <= 1006; ++n)
            TestEnv::addCard(QString::number(n), QStringLiteral("100"), QStringLiteral("持卡人"));
        TestEnv::addShopRows(QStringLiteral("A"), 5);
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "记账号" = 'booking-' || "id")"));
        const QString source = env.path(QStringLiteral("A.bak"));
        QVERIFY(backup::write(source).ok());
        editFile(source, planted);
        const QStringList backedUp = TestEnv::contents();

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY2(prepared.ok(), qPrintable(prepared.errorText()));
        QVERIFY(backup::replaceDatabase(prepared.value(), database).ok());
        QCOMPARE(objectsOf(database), newDatabase);
        QVERIFY(Database::open(database).ok());
        QCOMPARE(TestEnv::contents(), backedUp);

        payTen(QStringLiteral("1001"));
        const QStringList after = TestEnv::contents();
        QStringList expected = backedUp;
        for (QString &row : expected) {
            if (row.startsWith(QStringLiteral("卡信息|")) && row.contains(QStringLiteral("|卡号=1001|")))
                row.replace(QStringLiteral("|金额=1000000|"), QStringLiteral("|金额=900000|"));
        }
        QStringList added;
        for (const QString &row : after) {
            if (!expected.contains(row))
                added << row;
        }
        QCOMPARE(added.size(), 1);
        QVERIFY2(added[0].startsWith(QStringLiteral("流水|")) && added[0].contains(QStringLiteral("|卡号=1001|")),
                 qPrintable(added[0]));
        QCOMPARE(after.size(), expected.size() + 1);
        // The unique keys hold: a card number in use is refused.
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("1005"), Money::fromYuan(1), {}, {}, {}, {}, {}}).ok());
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("a0"), Money::fromYuan(1), {}, {}, {}, {}, {}}).ok());
    }

    // A database folder copied while the program ran (or left by a crash):
    // the file with its write-ahead log beside it. The restore reads the
    // file as the engine does, with its log: the card and the payment that
    // only the log holds come back. The chosen folder is only read.
    void fileWithItsLogBesideItRestoresWhole()
    {
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        useWriteAheadLog();
        TestEnv::addShopRows(QStringLiteral("A"), 20);
        TestEnv::scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        TestEnv::addCard(QStringLiteral("NEW1"), QStringLiteral("50"));
        payTen(QStringLiteral("A3"));
        QVERIFY(QFileInfo(database + QStringLiteral("-wal")).size() > 0);
        const QStringList copied = TestEnv::contents();

        QDir().mkpath(env.path(QStringLiteral("copied")));
        const QString source = env.path(QStringLiteral("copied/database.mdb"));
        QVERIFY(QFile::copy(database, source));
        QVERIFY(QFile::copy(database + QStringLiteral("-wal"), source + QStringLiteral("-wal")));
        const QByteArray mainBefore = fileHash(source);
        const QByteArray logBefore = fileHash(source + QStringLiteral("-wal"));
        TestEnv::addShopRows(QStringLiteral("B"), 5);

        const Result<QString> prepared = backup::prepareRestore(source, database);
        QVERIFY2(prepared.ok(), qPrintable(prepared.errorText()));
        QVERIFY(backup::replaceDatabase(prepared.value(), database).ok());
        QCOMPARE(QDir(env.path(QStringLiteral("copied"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("database.mdb"), QStringLiteral("database.mdb-wal")}));
        QCOMPARE(fileHash(source), mainBefore);
        QCOMPARE(fileHash(source + QStringLiteral("-wal")), logBefore);
        QVERIFY(Database::open(database).ok());
        QCOMPARE(TestEnv::contents(), copied);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = 'NEW1')")).toLongLong(),
                 500000LL);
    }

    // A restore that is cancelled while it reads the file leaves the
    // database and both folders as they were; progress goes up to the end
    // of a restore that is not cancelled.
    void cancelledRestoreLeavesNothing()
    {
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        TestEnv::addShopRows(QStringLiteral("A"), 3000);
        const QString source = env.path(QStringLiteral("A.bak"));
        QVERIFY(backup::write(source).ok());
        TestEnv::addShopRows(QStringLiteral("B"), 5);
        const QStringList current = TestEnv::contents();

        for (qint64 cancelAt : {qint64(0), qint64(100), qint64(500), qint64(900)}) {
            qint64 seen = -1;
            const Result<QString> cancelled = backup::prepareRestore(source, database, [&](qint64 done, qint64 total) {
                [&] { QCOMPARE(total, qint64(1000)); }();
                seen = done;
                return done < cancelAt;
            });
            QVERIFY2(cancelled.ok(), qPrintable(cancelled.errorText()));
            QVERIFY2(cancelled.value().isEmpty(), qPrintable(QString::number(cancelAt)));
            QVERIFY(seen >= cancelAt);
            QCOMPARE(filesIn(env.path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});
            QVERIFY(Database::isOpen());
            QCOMPARE(TestEnv::contents(), current);
        }
        QList<qint64> steps;
        const Result<QString> prepared = backup::prepareRestore(source, database, [&](qint64 done, qint64) {
            steps << done;
            return true;
        });
        QVERIFY2(prepared.ok() && !prepared->isEmpty(), qPrintable(prepared.errorText()));
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        QCOMPARE(steps.last(), qint64(1000));
        backup::discard(prepared.value());
    }

    // Every rename that puts a finished file in place is followed by syncing
    // its folder, so that a power cut right after "success" cannot bring the
    // old file back; the old database's journals are removed, and that is on
    // disk, before the new database takes its name.
    void renamesIntoPlaceAreSynced()
    {
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        const QString databaseFolder = QFileInfo(database).absolutePath();
        TestEnv::addShopRows(QStringLiteral("A"), 5);
        QDir().mkpath(env.path(QStringLiteral("copies")));
        const QString target = env.path(QStringLiteral("copies/A.bak"));
        QStringList events;
        backup::setRenameHookForTesting([&](const QString &, const QString &to) {
            events << QStringLiteral("rename ") + to;
            return true;
        });
        bool replacing = false; // whether the old database's journals must be gone
        foldersync::setObserverForTesting([&](const QString &folder) {
            QStringList beside;
            for (const QString &side : dialect::companionFiles(database))
                if (replacing && QFile::exists(side))
                    beside << side;
            events << QStringLiteral("sync ") + folder + (beside.isEmpty() ? QString() : QStringLiteral(" beside"));
        });

        QVERIFY(backup::write(target).ok());
        QCOMPARE(events, (QStringList{QStringLiteral("rename ") + target,
                                     QStringLiteral("sync ") + env.path(QStringLiteral("copies"))}));

        const Result<QString> prepared = backup::prepareRestore(target, database);
        QVERIFY(prepared.ok());
        events.clear();
        replacing = true;
        QVERIFY(QFileInfo(database + QStringLiteral("-wal")).exists());
        QVERIFY(backup::replaceDatabase(prepared.value(), database).ok());
        replacing = false;
        QCOMPARE(events, (QStringList{QStringLiteral("sync ") + databaseFolder, QStringLiteral("rename ") + database,
                                     QStringLiteral("sync ") + databaseFolder}));

        // A new database file.
        QVERIFY(QFile::remove(database));
        events.clear();
        QVERIFY(Database::open(database).ok());
        QVERIFY(events.contains(QStringLiteral("sync ") + databaseFolder));
        foldersync::setObserverForTesting({});
    }

    // What a backup or a restore killed half-way left behind goes at the next
    // start, and only that: this program's hidden temporary files, in the
    // backup folder and beside the database.
    void leftoversAreRemoved()
    {
        TestEnv env;
        const QString databaseFolder = env.path(QStringLiteral("database"));
        const QString backupFolder = env.path(QStringLiteral("backup"));
        QDir().mkpath(backupFolder);
        const QString mark = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QStringList ours{QStringLiteral(".vadazored-copy-") + mark, QStringLiteral(".vadazored-copy-") + mark + QStringLiteral("-journal")};
        const QStringList oursBesideTheDatabase{QStringLiteral(".vadazored-restore-") + mark,
                                                QStringLiteral(".vadazored-restore-") + mark + QStringLiteral("-journal"),
                                                QStringLiteral(".vadazored-restore-") + mark + QStringLiteral(".source"),
                                                QStringLiteral(".vadazored-restore-") + mark + QStringLiteral(".source-wal")};
        const QStringList othersInBackup{QStringLiteral(".vadazored-copy-notes"), QStringLiteral("2026-12-09.bak"),
                                         QStringLiteral(".vadazored-restore-") + mark,
                                         QStringLiteral("x.vadazored-copy-") + mark};
        const QStringList othersBesideTheDatabase{QStringLiteral(".vadazored-copy-") + mark,
                                                  QStringLiteral(".vadazored-restore-") + mark + QStringLiteral(".old"),
                                                  QStringLiteral("vadazored-restore-") + mark};
        for (const QString &name : ours + othersInBackup)
            writeFile(backupFolder + u'/' + name, "x");
        for (const QString &name : oursBesideTheDatabase + othersBesideTheDatabase)
            writeFile(databaseFolder + u'/' + name, "x");
        QVERIFY(QDir().mkpath(databaseFolder + QStringLiteral("/.vadazored-restore-") + mark + QStringLiteral("-wal")));

        backup::removeLeftovers(databaseFolder, backupFolder);
        QStringList expectedBackup = othersInBackup;
        expectedBackup.sort();
        QCOMPARE(filesIn(backupFolder), expectedBackup);
        QStringList expectedDatabase = othersBesideTheDatabase
                                     + QStringList{QStringLiteral("database.mdb"),
                                                   QStringLiteral(".vadazored-restore-") + mark + QStringLiteral("-wal")};
        expectedDatabase.sort();
        QCOMPARE(filesIn(databaseFolder), expectedDatabase);
        QCOMPARE(TestEnv::count(schema::kOperators), 1);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
