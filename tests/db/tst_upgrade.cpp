#include "db/backup.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/journalstore.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "db/sql.h"
#include "db/transaction.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first layout, as the program made it before card numbers and operator
// ids ignored letter case: a rollback journal, no stored version.
const char *const kFirstLayout[] = {
    R"(CREATE TABLE "卡信息" ("id" INTEGER PRIMARY KEY, "卡号" TEXT NOT NULL, "金额" INTEGER NOT NULL DEFAULT 0,
        "使用单位" TEXT, "姓名" TEXT, "性别" TEXT, "密码" TEXT, "备注" TEXT))",
    R"(CREATE UNIQUE INDEX "卡信息_卡号" ON "卡信息" ("卡号"))",
    R"(CREATE TABLE "流水" ("id" INTEGER PRIMARY KEY, "实收金额" INTEGER, "姓名" TEXT, "性别" TEXT, "备注" TEXT,
        "卡号" TEXT, "使用单位" TEXT, "操作类别" TEXT, "金额" INTEGER, "日期" TEXT, "时间" TEXT, "经手人" TEXT))",
    R"(CREATE INDEX "流水_卡号" ON "流水" ("卡号"))",
    R"(CREATE INDEX "流水_日期" ON "流水" ("日期"))",
    R"(CREATE TABLE "收款记录" ("id" INTEGER PRIMARY KEY, "备注" TEXT, "金额" INTEGER, "日期" TEXT, "时间" TEXT,
        "类别" TEXT, "经手人" TEXT))",
    R"(CREATE INDEX "收款记录_日期" ON "收款记录" ("日期"))",
    R"(CREATE TABLE "操作员" ("id" INTEGER PRIMARY KEY, "操作员" TEXT NOT NULL, "姓名" TEXT, "密码" TEXT,
        "1" BOOLEAN NOT NULL DEFAULT 0, "2" BOOLEAN NOT NULL DEFAULT 0, "3" BOOLEAN NOT NULL DEFAULT 0,
        "4" BOOLEAN NOT NULL DEFAULT 0, "5" BOOLEAN NOT NULL DEFAULT 0, "6" BOOLEAN NOT NULL DEFAULT 0,
        "7" BOOLEAN NOT NULL DEFAULT 0, "8" BOOLEAN NOT NULL DEFAULT 0, "9" BOOLEAN NOT NULL DEFAULT 0,
        "10" BOOLEAN NOT NULL DEFAULT 0, "11" BOOLEAN NOT NULL DEFAULT 0, "12" BOOLEAN NOT NULL DEFAULT 0,
        "13" BOOLEAN NOT NULL DEFAULT 0))",
    R"(CREATE UNIQUE INDEX "操作员_操作员" ON "操作员" ("操作员"))",
};

// Runs statements on the file at path through a connection of its own.
void onFile(const QString &path, const std::function<void(QSqlQuery &)> &body)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        body(q);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void exec(QSqlQuery &q, const QString &statement)
{
    if (!q.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
}

// A database of the first layout: cards, journal and collections rows with
// gaps in their ids (deleted rows), operators; extra rows by statement.
void makeFirstLayout(const QString &path, const QStringList &extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    onFile(path, [&](QSqlQuery &q) {
        exec(q, QStringLiteral("PRAGMA journal_mode=DELETE"));
        for (const char *statement : kFirstLayout)
            exec(q, QString::fromUtf8(statement));
        exec(q, QStringLiteral(R"(INSERT INTO "操作员" ("id", "操作员", "姓名", "1", "13") VALUES (1, '0001', '系统管理员', 1, 1), (5, 'Ab', '收银员', 0, 1))"));
        exec(q, QStringLiteral(R"(INSERT INTO "卡信息" ("id", "卡号", "金额", "姓名") VALUES (3, 'A001', 1000000, '王芳'), (7, 'B002', 500000, '李红'))"));
        exec(q, QStringLiteral(R"(INSERT INTO "流水" ("id", "卡号", "金额", "实收金额", "操作类别", "经手人") VALUES
            (2, 'A001', 1200000, 1000000, '新卡充值', 'Ab'), (9, 'a001', -200000, -200000, '刷卡消费', 'ab'),
            (11, 'B002', 500000, 500000, '新卡充值', '0001'))"));
        exec(q, QStringLiteral(R"(INSERT INTO "收款记录" ("id", "金额", "类别", "经手人") VALUES (4, 1000000, '新卡充值', 'Ab'), (6, 500000, '新卡充值', '0001'))"));
        for (const QString &statement : extra)
            exec(q, statement);
    });
}

QStringList schemaText(const QString &path)
{
    QStringList text;
    onFile(path, [&](QSqlQuery &q) {
        exec(q, QStringLiteral("SELECT name || ': ' || coalesce(sql, '') FROM sqlite_master ORDER BY name"));
        while (q.next())
            text << q.value(0).toString();
    });
    return text;
}

QVariant rawScalar(const QString &path, const QString &statement)
{
    QVariant value;
    onFile(path, [&](QSqlQuery &q) {
        exec(q, statement);
        if (q.next())
            value = q.value(0);
    });
    return value;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    // Card numbers and operator ids compare without regard to letter case:
    // lookups, unique keys, and the journal and collections that copy them.
    void keysIgnoreLetterCase()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("A001"), QStringLiteral("100"), QStringLiteral("王芳"));
        const auto found = CardStore::find(QStringLiteral("a001"));
        QVERIFY(found.ok() && found->has_value());
        QCOMPARE(found.value()->number, QStringLiteral("A001"));
        QVERIFY(CardStore::exists(QStringLiteral("a001")).value());
        QVERIFY(CardStore::password(QStringLiteral("a001")).value().has_value());
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("a001"), Money(), {}, {}, {}, {}, {}}).ok());
        QVERIFY(CardStore::debit(QStringLiteral("a001"), Money::fromYuan(30)).value());
        QCOMPARE(CardStore::find(QStringLiteral("A001")).value()->balance, Money::fromYuan(70));
        QVERIFY(!CardStore::exists(QStringLiteral("a0011")).value());

        TestEnv::addOperator(QStringLiteral("Ab"), QStringLiteral("收银员"), QStringLiteral("x"), {8});
        const auto op = OperatorStore::find(QStringLiteral("aB"));
        QVERIFY(op.ok() && op->has_value());
        QCOMPARE(op.value()->id, QStringLiteral("Ab"));
        QVERIFY(OperatorStore::flag(QStringLiteral("AB"), 8).value());
        OperatorRecord twin;
        twin.id = QStringLiteral("AB");
        QVERIFY(!OperatorStore::insert(twin).ok());

        // Rows that copied either spelling belong to the same card and operator.
        for (const QString &spelling : {QStringLiteral("A001"), QStringLiteral("a001")}) {
            JournalRecord row = JournalRecord::onCard(found.value().value(), schema::kPayment, -Money::fromYuan(1),
                                                      -Money::fromYuan(1), QDateTime::currentDateTime(), spelling == "A001" ? "Ab" : "ab");
            row.cardNumber = spelling;
            QVERIFY(JournalStore::insert(row).ok());
            QVERIFY(JournalStore::insert(CollectionRecord{{}, Money::fromYuan(1), {}, {}, schema::kRecharge, row.handler}).ok());
        }
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "卡号" = ?)"), {"A001"}).toInt(), 2);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT "经手人" FROM "收款记录" GROUP BY "经手人"))")).toInt(), 1);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "经手人" = 'AB')")).toInt(), 2);
    }

    // A database of the first layout is brought up to date at its first open:
    // every row is kept with its id, and the keys ignore letter case.
    void firstLayoutIsUpgradedInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        makeFirstLayout(path);
        const QString rowsBefore = rawScalar(path, QStringLiteral(
            R"(SELECT group_concat(r, '|') FROM (
                 SELECT 'c' || id || ',' || "卡号" || ',' || "金额" || ',' || coalesce("姓名", '') AS r FROM "卡信息"
                 UNION ALL SELECT 'j' || id || ',' || "卡号" || ',' || "金额" || ',' || "经手人" FROM "流水"
                 UNION ALL SELECT 'k' || id || ',' || "金额" || ',' || "经手人" FROM "收款记录"
                 UNION ALL SELECT 'o' || id || ',' || "操作员" || ',' || "1" || "13" FROM "操作员" ORDER BY 1))")).toString();

        const Status opened = Database::open(path);
        QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::kVersion);
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(CardStore::find(QStringLiteral("a001")).value()->balance, Money::fromYuan(100));
        QCOMPARE(OperatorStore::find(QStringLiteral("AB")).value()->name, QStringLiteral("收银员"));
        QVERIFY(!CardStore::insert(CardRecord{QStringLiteral("b002"), Money(), {}, {}, {}, {}, {}}).ok());
        // The journal row written as "a001" now belongs to card A001.
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT SUM("金额") FROM "流水" WHERE "卡号" = 'A001')")).toLongLong(), 1000000);
        // The journal's card number index carries the amount.
        QSqlQuery plan(Database::connection());
        QVERIFY(plan.exec(QStringLiteral(R"(EXPLAIN QUERY PLAN SELECT SUM("金额") FROM "流水" WHERE "卡号" = 'A001')")));
        QString steps;
        while (plan.next())
            steps += plan.value(3).toString();
        QVERIFY2(steps.contains(QStringLiteral("COVERING INDEX 流水_卡号")), qPrintable(steps));
        plan.finish();
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        Database::close();

        QCOMPARE(rawScalar(path, QStringLiteral(
            R"(SELECT group_concat(r, '|') FROM (
                 SELECT 'c' || id || ',' || "卡号" || ',' || "金额" || ',' || coalesce("姓名", '') AS r FROM "卡信息"
                 UNION ALL SELECT 'j' || id || ',' || "卡号" || ',' || "金额" || ',' || "经手人" FROM "流水"
                 UNION ALL SELECT 'k' || id || ',' || "金额" || ',' || "经手人" FROM "收款记录"
                 UNION ALL SELECT 'o' || id || ',' || "操作员" || ',' || "1" || "13" FROM "操作员" ORDER BY 1))")).toString(),
                 rowsBefore);
        QVERIFY(!schemaText(path).join(u'\n').contains(QStringLiteral("_升级")));
        // Opening again changes nothing more.
        const QByteArray once = fileHash(path);
        QVERIFY(Database::open(path).ok());
        Database::close();
        QCOMPARE(fileHash(path), once);
    }

    // Keys that only letter case told apart cannot be upgraded: the open
    // says which, and the file stays exactly of the first layout, whichever
    // table the upgrade stopped at.
    void upgradeIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("twin");
        QTest::addColumn<QStringList>("named");
        // The card table is rebuilt first, the operator table last.
        QTest::newRow("cards") << QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('a001', 0))")
                               << QStringList{"A001", "a001", "卡号"};
        QTest::newRow("operators") << QStringLiteral(R"(INSERT INTO "操作员" ("操作员") VALUES ('aB'))")
                                   << QStringList{"Ab", "aB", "操作员编号"};
    }
    void upgradeIsAllOrNothing()
    {
        QFETCH(QString, twin);
        QFETCH(QStringList, named);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        makeFirstLayout(path, {twin});
        const QStringList layoutBefore = schemaText(path);
        const QString countsBefore = rawScalar(path, QStringLiteral(
            R"(SELECT (SELECT COUNT(*) FROM "卡信息") || ',' || (SELECT COUNT(*) FROM "流水") || ',' ||
                      (SELECT COUNT(*) FROM "收款记录") || ',' || (SELECT COUNT(*) FROM "操作员"))")).toString();

        const Status opened = Database::open(path);
        QVERIFY(!opened.ok());
        QVERIFY(!Database::isOpen());
        QVERIFY2(opened.errorText().startsWith(QStringLiteral("数据库升级失败")), qPrintable(opened.errorText()));
        for (const QString &word : named)
            QVERIFY2(opened.errorText().contains(word), qPrintable(opened.errorText()));

        QCOMPARE(schemaText(path), layoutBefore);
        QCOMPARE(rawScalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 0);
        QCOMPARE(rawScalar(path, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(rawScalar(path, QStringLiteral(
                     R"(SELECT (SELECT COUNT(*) FROM "卡信息") || ',' || (SELECT COUNT(*) FROM "流水") || ',' ||
                               (SELECT COUNT(*) FROM "收款记录") || ',' || (SELECT COUNT(*) FROM "操作员"))")).toString(),
                 countsBefore);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // A database of a later layout than this program knows is left alone.
    void laterLayoutIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        makeFirstLayout(path, {QStringLiteral("PRAGMA user_version = %1").arg(schema::kVersion + 1)});
        const QByteArray before = fileHash(path);
        const Status opened = Database::open(path);
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(QStringLiteral("较新版本")), qPrintable(opened.errorText()));
        QCOMPARE(fileHash(path), before);
    }

    // The first start after the change finds the rollback journal a crash of
    // the previous version left (a save half in the file): it is rolled back,
    // then the file is upgraded and moves to the write-ahead log.
    void hotJournalOfTheFirstLayoutIsRolledBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        makeFirstLayout(path);
        const pid_t pid = fork();
        if (pid == 0) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(path);
            QSqlQuery q(db);
            const auto must = [](bool ok) {
                if (!ok)
                    _exit(2);
            };
            must(db.open());
            must(q.exec(QStringLiteral("PRAGMA synchronous=FULL")));
            must(q.exec(QStringLiteral("PRAGMA cache_size=5")));
            must(db.transaction());
            must(q.exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = 0 WHERE "卡号" = 'A001')")));
            for (int i = 0; i < 3000; ++i)
                must(q.exec(QStringLiteral(R"(INSERT INTO "流水" ("卡号", "金额", "备注") VALUES ('A001', 1, '%1'))")
                                .arg(QString(200, u'备'))));
            must(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
            raise(SIGKILL); // with the save half in the file
        }
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));

        const Status opened = Database::open(path);
        QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(CardStore::find(QStringLiteral("A001")).value()->balance, Money::fromYuan(100));
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::kVersion);
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        Database::close();
    }

    // A backup of an earlier layout restores: the restore upgrades it as a
    // start would, then builds the new database from it. Same rows and ids
    // as the start's own upgrade of that file, the layout of a new database;
    // the chosen file is only read.
    void earlierLayoutRestores_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("first layout") << 0;
        QTest::newRow("second layout") << 1;
    }
    void earlierLayoutRestores()
    {
        QFETCH(int, version);
        TestEnv env;
        const QString database = env.path(QStringLiteral("database/database.mdb"));
        const QStringList newLayout = schemaText(database);
        const QString old = env.path(QStringLiteral("old.bak"));
        makeFirstLayout(old);
        if (version == 1) {
            // The second layout: the first one upgraded, without the booking ids.
            Database::close();
            QVERIFY(Database::open(old).ok());
            Database::close();
            onFile(old, [](QSqlQuery &q) {
                exec(q, QStringLiteral(R"(DROP INDEX "流水_记账号")"));
                exec(q, QStringLiteral(R"(ALTER TABLE "流水" DROP COLUMN "记账号")"));
                exec(q, QStringLiteral("PRAGMA user_version = 1"));
            });
        }
        QCOMPARE(rawScalar(old, QStringLiteral("PRAGMA user_version")).toInt(), version);
        const QByteArray oldBefore = fileHash(old);

        // What the start's own upgrade makes of the file.
        Database::close();
        const QString reference = env.path(QStringLiteral("reference.mdb"));
        QVERIFY(QFile::copy(old, reference));
        QVERIFY(Database::open(reference).ok());
        const QStringList upgraded = TestEnv::contents();
        QCOMPARE(upgraded.size(), 9);
        Database::close();

        QVERIFY(Database::open(database).ok());
        TestEnv::addCard(QStringLiteral("NOW"), QStringLiteral("1"));
        const Result<QString> prepared = backup::prepareRestore(old, database);
        QVERIFY2(prepared.ok(), qPrintable(prepared.errorText()));
        QVERIFY(backup::replaceDatabase(prepared.value(), database).ok());
        QCOMPARE(fileHash(old), oldBefore);
        QCOMPARE(schemaText(database), newLayout);
        QVERIFY(Database::open(database).ok());
        QCOMPARE(TestEnv::contents(), upgraded);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
