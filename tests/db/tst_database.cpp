#include "db/cardstore.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "db/sql.h"
#include "db/transaction.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs body in a child process that then dies without closing anything, as
// a crash or a power cut would leave the database.
void inKilledChild(const std::function<void()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    QVERIFY(WIFSIGNALED(status));
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void newDatabaseHasTablesAndAdministrator()
    {
        TestEnv env;
        QVERIFY(QFile::exists(env.path(QStringLiteral("database/database.mdb"))));
        {
            QSqlDatabase db = Database::connection();
            QVERIFY(schema::verify(db).ok());
        }

        auto ops = OperatorStore::all();
        QVERIFY(ops.ok());
        QCOMPARE(ops->size(), 1);
        const OperatorRecord &admin = ops->first();
        QCOMPARE(admin.id, QStringLiteral("0001"));
        QCOMPARE(admin.name, QStringLiteral("系统管理员"));
        QCOMPARE(admin.password, QString());
        for (int f = 1; f <= 13; ++f)
            QVERIFY2(admin.flag(f), qPrintable(QString::number(f)));

        // A write-ahead log, each commit synced to disk.
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
        // Nothing left over from building the file once it is closed.
        Database::close();
        QCOMPARE(QDir(env.path(QStringLiteral("database"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("database.mdb")});
    }

    void keysAreUniqueAndFiltersAreIndexed()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("A001"), QStringLiteral("10"));
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("A001"), Money(), {}, {}, {}, {}, {}}).ok());
        OperatorRecord op;
        op.id = QStringLiteral("0001");
        QVERIFY(!OperatorStore::insert(op).ok());

        const auto plan = [](const QString &statement) {
            QSqlQuery q(Database::connection());
            q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + statement);
            QString text;
            while (q.next())
                text += q.value(3).toString() + u'\n';
            return text;
        };
        QVERIFY(plan(QStringLiteral("SELECT * FROM \"卡信息\" WHERE \"卡号\" = 'x'")).contains(QStringLiteral("USING INDEX")));
        QVERIFY(plan(QStringLiteral("SELECT * FROM \"流水\" WHERE \"卡号\" = 'x'")).contains(QStringLiteral("USING INDEX")));
        QVERIFY(plan(QStringLiteral("SELECT * FROM \"流水\" WHERE \"日期\" BETWEEN 'a' AND 'b'")).contains(QStringLiteral("USING INDEX")));
        QVERIFY(plan(QStringLiteral("SELECT * FROM \"收款记录\" WHERE \"日期\" BETWEEN 'a' AND 'b'")).contains(QStringLiteral("USING INDEX")));
    }

    // A file that is not this system's database is refused and left exactly as it was.
    void foreignFilesAreRefusedAndUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("otherSqlite");
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("not a database\n") << false;
        QTest::newRow("access file header") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 19).repeated(200) << false;
        QTest::newRow("truncated sqlite header") << QByteArray("SQLite format 3\x00", 16) << false;
        QTest::newRow("another program's sqlite") << QByteArray() << true;
    }
    void foreignFilesAreRefusedAndUntouched()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, otherSqlite);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        QDir().mkpath(dir.filePath(QStringLiteral("database")));
        if (otherSqlite) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                other.setDatabaseName(path);
                QVERIFY(other.open());
                QSqlQuery(other).exec(QStringLiteral("CREATE TABLE t (a)"));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = fileHash(path);
        const Status opened = Database::open(path);
        QVERIFY(!opened.ok());
        QVERIFY(!Database::isOpen());
        QCOMPARE(fileHash(path), before);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("database"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("database.mdb")});
    }

    // A creation cut short by a crash leaves its half-made file (and journal)
    // under a temporary name: the next open clears them away and makes the
    // database; files of other names are left alone.
    void leftoversOfAnInterruptedCreationAreCleared()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("database"));
        QDir().mkpath(folder);
        for (const QString &name : {QStringLiteral("database.mdb.new-0123abcd"), QStringLiteral("database.mdb.new-0123abcd-journal"),
                                    QStringLiteral("database.mdb.bak")}) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half");
        }
        QVERIFY(Database::open(folder + QStringLiteral("/database.mdb")).ok());
        QVERIFY(Database::createdNew());
        Database::close();
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{QStringLiteral("database.mdb"), QStringLiteral("database.mdb.bak")}));
        QVERIFY(Database::open(folder + QStringLiteral("/database.mdb")).ok());
        QVERIFY(!Database::createdNew());
        Database::close();
    }

    void reopeningKeepsData()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("K1"), QStringLiteral("12.5"), QStringLiteral("张三"));
        Database::close();
        QVERIFY(Database::open(env.path(QStringLiteral("database/database.mdb"))).ok());
        auto card = CardStore::find(QStringLiteral("K1"));
        QVERIFY(card.ok() && card->has_value());
        QCOMPARE(card.value()->balance.toString(), QStringLiteral("12.5"));
        QCOMPARE(card.value()->name, QStringLiteral("张三"));
    }

    // Quotes, SQL fragments, control characters and long texts are stored and
    // found as typed; the statement never changes.
    void valuesAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << QStringLiteral("O'Brien");
        QTest::newRow("sql") << QStringLiteral("x'); DELETE FROM \"卡信息\"; --");
        QTest::newRow("double quotes") << QStringLiteral("\"卡\"\"号\"");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01" "d");
        QTest::newRow("long") << QString(5000, QChar(u'长'));
        QTest::newRow("wildcards") << QStringLiteral("%_*?");
    }
    void valuesAreStoredAsTyped()
    {
        QFETCH(QString, text);
        TestEnv env;
        TestEnv::addCard(QStringLiteral("other"), QStringLiteral("1"));
        TestEnv::addCard(text, QStringLiteral("2"), text, text, text, text, text);
        auto card = CardStore::find(text);
        QVERIFY(card.ok() && card->has_value());
        QCOMPARE(card.value()->number, text);
        QCOMPARE(card.value()->name, text);
        QCOMPARE(card.value()->remark, text);
        QCOMPARE(CardStore::password(text).value().value(), text);
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QVERIFY(!CardStore::find(text + u'x').value().has_value());
    }

    // The saves' statements stay prepared between runs and bind their
    // values straight to the engine: texts of every plane come back as
    // written, an empty text stays a text and no value stays none, a run
    // while the same statement is still being read gets a statement of its
    // own, and rows let go hold no lock of the file.
    void keptStatementsAsQtSqlWould()
    {
        TestEnv env;
        const QString rare = QString::fromUcs4(U"𠀀𡃁 é\t\"'");
        const QString number = QStringLiteral("K1");
        QVERIFY(CardStore::insert({number, Money::fromUnits(10000), rare, QString(), QStringLiteral("男"), QString(),
                                   QStringLiteral("备注")})
                    .ok());
        QVERIFY(CardStore::insert({QStringLiteral("K2"), Money::fromUnits(20000), QStringLiteral("乙"), QStringLiteral("李"),
                                   QStringLiteral("女"), QStringLiteral("pw"), QString()})
                    .ok());
        for (int run = 0; run < 3; ++run) {
            const auto card = CardStore::find(run % 2 ? QStringLiteral("K2") : number);
            QVERIFY(card.ok() && card->has_value());
            QCOMPARE(card.value()->organisation, run % 2 ? QStringLiteral("乙") : rare);
        }
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT typeof("姓名") || typeof("密码") FROM "卡信息" WHERE "卡号" = 'K1')")),
                 QVariant(QStringLiteral("texttext")));
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "使用单位" FROM "卡信息" WHERE "卡号" = 'K1')")), QVariant(rare));

        // The same statement again while its rows are read.
        const QString both = QStringLiteral(R"(SELECT "卡号" FROM "卡信息" WHERE "卡号" >= :from ORDER BY "卡号")");
        auto outer = sql::runKept(both, {{QStringLiteral(":from"), QStringLiteral("K1")}});
        QVERIFY(outer.ok());
        QVERIFY(outer.value()->next().value());
        QCOMPARE(outer.value()->text(0), number);
        {
            auto inner = sql::runKept(both, {{QStringLiteral(":from"), QStringLiteral("K2")}});
            QVERIFY(inner.ok());
            QVERIFY(inner.value()->next().value());
            QCOMPARE(inner.value()->text(0), QStringLiteral("K2"));
            QVERIFY(!inner.value()->next().value());
        }
        QVERIFY(outer.value()->next().value());
        QCOMPARE(outer.value()->text(0), QStringLiteral("K2"));
        // Rows still open keep the log from being folded back ...
        QVERIFY(!Database::checkpoint().ok());
        outer.value().reset();
        // ... and once they go, nothing holds it.
        QVERIFY(CardStore::find(number).ok());
        QVERIFY(CardStore::password(number).ok());
        QVERIFY(CardStore::debit(number, Money::fromUnits(1)).ok());
        const Status folded = Database::checkpoint();
        QVERIFY2(folded.ok(), qPrintable(folded.errorText()));
        // A refused statement reads as the engine's words.
        const auto twice = CardStore::insert({number, Money(), {}, {}, {}, {}, {}});
        QVERIFY(!twice.ok());
        QVERIFY2(twice.errorText().contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(twice.errorText()));
    }

    // The kept statements belong to the file they were prepared on: once
    // another database is opened (or the same one again) a save books there
    // and only there, whole or not at all, and closing lets every statement
    // go, so that the file is closed for good (its log folded back).
    void keptStatementsFollowTheOpenDatabase()
    {
        TestEnv env;
        const QString first = Database::path();
        const QString card = QStringLiteral("K1");
        TestEnv::addCard(card, QStringLiteral("100"));
        const auto debitInSave = [&](qint64 units, bool commit) {
            Transaction t;
            QVERIFY(t.begin().ok());
            const auto left = CardStore::debit(card, Money::fromUnits(units));
            QVERIFY2(left.ok() && left->has_value(), qPrintable(left.errorText()));
            if (commit)
                QVERIFY(t.commit().ok());
        };
        const auto balance = [&]() { return CardStore::find(card).value().value().balance.units(); };
        debitInSave(100000, true);
        QCOMPARE(balance(), 900000);

        Database::close();
        QCOMPARE(QDir(QFileInfo(first).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("database.mdb")});

        const QString second = env.path(QStringLiteral("second/database.mdb"));
        QVERIFY(Database::open(second).ok());
        TestEnv::addCard(card, QStringLiteral("50"));
        debitInSave(100000, true);
        debitInSave(20000, false); // rolled back: the guard let go uncommitted
        QCOMPARE(balance(), 400000);
        QVERIFY(Database::reopen().ok());
        debitInSave(30000, true);
        QCOMPARE(balance(), 370000);
        Database::close();
        QCOMPARE(QDir(QFileInfo(second).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("database.mdb")});

        // The first file holds its own save only.
        QVERIFY(Database::open(first).ok());
        QCOMPARE(balance(), 900000);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")")).toInt(), 1);
    }

    void transactionRollsBackUnlessCommitted()
    {
        TestEnv env;
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            TestEnv::addCard(QStringLiteral("T1"), QStringLiteral("5"));
        }
        QCOMPARE(TestEnv::count(schema::kCards), 0);
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            TestEnv::addCard(QStringLiteral("T2"), QStringLiteral("5"));
            QVERIFY(t.commit().ok());
        }
        QCOMPARE(TestEnv::count(schema::kCards), 1);
    }

    // A committed save survives the process dying at once; an uncommitted one
    // is gone at the next open, and the file stays a sound database.
    void crashKeepsCommittedAndDropsUncommitted()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("database/database.mdb"));
        Database::close();
        inKilledChild([&] {
            const auto must = [](bool ok) {
                if (!ok)
                    _exit(2);
            };
            must(Database::open(path).ok());
            Transaction committed;
            must(committed.begin().ok());
            must(CardStore::insert(CardRecord{QStringLiteral("C1"), Money::fromYuan(100), {}, {}, {}, {}, {}}).ok());
            must(committed.commit().ok());
            // A transaction big enough to spill into the write-ahead log, so
            // that the log holds pages of a save never committed.
            must(sql::execute(QStringLiteral("PRAGMA cache_size=5")).ok());
            Transaction open;
            must(open.begin().ok());
            must(CardStore::debit(QStringLiteral("C1"), Money::fromYuan(30)).value().has_value());
            for (int i = 0; i < 3000; ++i)
                must(CardStore::insert(CardRecord{QStringLiteral("X%1").arg(i), Money::fromYuan(50), {}, {},
                                                  {}, {}, QString(200, u'备')}).ok());
            must(QFileInfo(path + QStringLiteral("-wal")).size() > 100'000);
            raise(SIGKILL); // dies with the transaction open
        });
        QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        // The committed card is in the log only: the file alone does not hold it.
        {
            QTemporaryDir copy;
            QVERIFY(QFile::copy(path, copy.filePath(QStringLiteral("alone.mdb"))));
            QSqlDatabase alone = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alone"));
            alone.setDatabaseName(copy.filePath(QStringLiteral("alone.mdb")));
            QVERIFY(alone.open());
            QSqlQuery q(alone);
            QVERIFY(q.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("alone"));
        const Status reopened = Database::open(path);
        QVERIFY2(reopened.ok(), qPrintable(reopened.errorText()));
        QCOMPARE(TestEnv::count(schema::kCards), 1);
        QCOMPARE(CardStore::find(QStringLiteral("C1")).value()->balance.toString(), QStringLiteral("100"));
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // Closing folds the write-ahead log back into the file: the file alone,
    // copied as a user would copy it, holds every committed save, even while
    // another program still has the database open (so the engine's own
    // folding at the last close does not happen).
    void closeLeavesOneSelfContainedFile()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("database/database.mdb"));
        QCOMPARE(Database::path(), path);
        TestEnv::addCard(QStringLiteral("K1"), QStringLiteral("12.5"));
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        QVERIFY(Database::reopen().ok()); // the same file again
        TestEnv::addCard(QStringLiteral("K2"), QStringLiteral("7"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")")) && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
            q.finish();
            Database::close();
            QTemporaryDir copy;
            QVERIFY(QFile::copy(path, copy.filePath(QStringLiteral("copy.mdb"))));
            QSqlDatabase alone = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alone"));
            alone.setDatabaseName(copy.filePath(QStringLiteral("copy.mdb")));
            QVERIFY(alone.open());
            QSqlQuery a(alone);
            QVERIFY(a.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")")) && a.next());
            QCOMPARE(a.value(0).toInt(), 2);
            a.finish();
            alone.close();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("alone"));
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(QDir(env.path(QStringLiteral("database"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("database.mdb")});
    }

    void datesAndTimesAreStoredInOrder()
    {
        QCOMPARE(Database::dateValue(QDate(2026, 12, 9)).toString(), QStringLiteral("2026-12-09"));
        QCOMPARE(Database::timeValue(QTime(7, 5, 3, 900)).toString(), QStringLiteral("07:05:03"));
        QCOMPARE(Database::toDate(QStringLiteral("2026-12-09")), QDate(2026, 12, 9));
        QCOMPARE(Database::toTime(QStringLiteral("07:05:03")), QTime(7, 5, 3));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
