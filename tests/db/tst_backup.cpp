#include "db/backup.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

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
        QTest::newRow("empty") << "empty";
        QTest::newRow("directory") << "directory";
        QTest::newRow("text") << "text";
        QTest::newRow("2 GB of zeros") << "zeros";
        QTest::newRow("truncated backup") << "truncated";
        QTest::newRow("damaged page") << "damaged";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("a column missing") << "column";
    }
    void unsoundSourcesAreRefused()
    {
        QFETCH(QString, kind);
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
        QVERIFY(!prepared.errorText().isEmpty());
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
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
