#include "base/apppaths.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/backup.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/schema.h"
#include "domain/cards/batchissue.h"
#include "domain/cards/cardedit.h"
#include "domain/cards/newcardissue.h"
#include "domain/maintenance/datamaintenance.h"
#include "domain/operators/operatormanagement.h"
#include "domain/operators/operatorpasswordchange.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/testenv.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Each statement of each save made to fail on purpose, by a trigger that
// raises an error: the save must report that error and leave every table
// exactly as it was. A save that went on after a failed insert would leave a
// changed card without its journal row. On both engines.
class TestPlantedFaults : public QObject {
    Q_OBJECT
private:
    static QString tableOf(const QString &failing) { return failing.section(QStringLiteral(" ON "), 1); }

    // A trigger that fails the statement: "<event> ON <table>".
    static void plant(const QString &failing)
    {
        if (TestEnv::onPostgres()) {
            TestEnv::exec(QStringLiteral("CREATE OR REPLACE FUNCTION planted_fault() RETURNS trigger LANGUAGE plpgsql "
                                         "AS $$ BEGIN RAISE EXCEPTION 'planted fault'; END $$"));
            TestEnv::exec(QStringLiteral("CREATE TRIGGER planted BEFORE %1 FOR EACH ROW EXECUTE FUNCTION planted_fault()")
                              .arg(failing));
        } else {
            TestEnv::exec(QStringLiteral("CREATE TRIGGER planted BEFORE %1 BEGIN SELECT RAISE(ABORT, 'planted fault'); END")
                              .arg(failing));
        }
    }
    static void unplant(const QString &failing)
    {
        if (TestEnv::onPostgres())
            TestEnv::exec(QStringLiteral("DROP TRIGGER planted ON %1").arg(tableOf(failing)));
        else
            TestEnv::exec(QStringLiteral("DROP TRIGGER planted"));
    }

    static Status fromOutcome(const Result<std::optional<OperatorRefusal>> &outcome)
    {
        if (!outcome)
            return outcome.error();
        if (outcome.value())
            return Error{QStringLiteral("refused: ") + outcome.value()->message};
        return {};
    }

    static Status runSave(const QString &save)
    {
        const QString handler = QStringLiteral("0001");
        CardRecord holder;
        holder.number = QStringLiteral("5001");
        holder.name = QStringLiteral("新名字");
        if (save == QStringLiteral("new card")) {
            NewCardForm form;
            form.number = QStringLiteral("5002");
            form.firstRecharge = QStringLiteral("100");
            form.received = QStringLiteral("90");
            return NewCardIssue::save(form, {});
        }
        if (save == QStringLiteral("payment")) {
            const auto settled = CardPayment::book({holder, Money::fromYuan(30), handler});
            return settled ? Status() : Status(settled.error());
        }
        if (save == QStringLiteral("recharge")) {
            const auto settled = CardRecharge::book({holder, Money::fromYuan(100), Money::fromYuan(80), handler});
            return settled ? Status() : Status(settled.error());
        }
        if (save == QStringLiteral("balance clearing")) {
            const auto card = CardStore::find(QStringLiteral("5001")).value().value();
            const auto cleared = BalanceClearing::clear(card, handler);
            return cleared ? Status() : Status(cleared.error());
        }
        if (save == QStringLiteral("batch issue")) {
            BatchForm form;
            form.prefix = QStringLiteral("B");
            form.start = QStringLiteral("001");
            form.count = QStringLiteral("3");
            form.firstRecharge = QStringLiteral("100");
            form.received = QStringLiteral("80");
            const auto issued = BatchIssue::issue(form, {});
            if (issued && issued.value() != BatchIssue::Outcome::Issued)
                return Error{QStringLiteral("not issued")};
            return issued ? Status() : Status(issued.error());
        }
        if (save == QStringLiteral("card edit")) {
            CardEditForm form{QStringLiteral("5001"), QStringLiteral("5009"), QStringLiteral("新名字"),
                              QStringLiteral("女"), QStringLiteral("三车间"), QStringLiteral("改")};
            const auto saved = CardEdit::save(form);
            if (saved && saved.value() != CardEdit::Outcome::Done)
                return Error{QStringLiteral("no such card")};
            return saved ? Status() : Status(saved.error());
        }
        if (save == QStringLiteral("card delete")) {
            const auto removed = CardEdit::remove(QStringLiteral("5001"), handler);
            if (removed && removed.value() != CardEdit::Outcome::Done)
                return Error{QStringLiteral("no such card")};
            return removed ? Status() : Status(removed.error());
        }
        if (save == QStringLiteral("operator add")) {
            OperatorForm form{QStringLiteral("0003"), QStringLiteral("新人"), QStringLiteral("pw"), QStringLiteral("pw"), {}};
            form.flags[0] = true;
            return fromOutcome(OperatorManagement::add(form));
        }
        if (save == QStringLiteral("operator modify")) {
            OperatorForm form{QStringLiteral("0002"), QStringLiteral("改名"), QStringLiteral("new"), QStringLiteral("new"), {}};
            form.flags.fill(true);
            return fromOutcome(OperatorManagement::modify(QStringLiteral("0002"), form, true));
        }
        if (save == QStringLiteral("operator delete"))
            return OperatorManagement::remove(QStringLiteral("0002"));
        if (save == QStringLiteral("password change")) {
            const auto changed = OperatorPasswordChange::change(QStringLiteral("0002"), QStringLiteral("pw"),
                                                                QStringLiteral("new"), QStringLiteral("new"));
            if (changed && changed.value() != OperatorPasswordChange::Outcome::Changed)
                return Error{QStringLiteral("not changed")};
            return changed ? Status() : Status(changed.error());
        }
        if (save == QStringLiteral("initialisation")) {
            const DataMaintenance::Outcome outcome = DataMaintenance::initialise();
            if (outcome.kind != DataMaintenance::Outcome::Done)
                return Error{outcome.detail};
            return {};
        }
        qFatal("no save %s", qPrintable(save));
    }

    // Makes a database file of this system at path, with a card, its
    // journal row and its collection, and a second operator.
    static void shopFile(const QString &path)
    {
        TestEnv::addShopRows(QStringLiteral("S"), 3);
        QVERIFY(backup::write(path).ok());
    }

    // Runs statements on a database file through a connection of its own.
    static void editFile(const QString &path, const QStringList &statements)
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

    static QStringList filesBesideTheDatabase()
    {
        QStringList files = QDir(QFileInfo(AppPaths::databaseFile()).absolutePath())
                                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        files.removeAll(QStringLiteral("database.mdb-wal"));
        files.removeAll(QStringLiteral("database.mdb-shm"));
        return files;
    }

private slots:
    void initTestCase_data() { TestEnv::addEngineRows(); }

    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        Session::logIn(QStringLiteral("0001"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(10, 0, 0)));
    }
    void cleanup() { Clock::setFixedForTesting({}); }

    void statementFails_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("failing"); // the statement made to fail: "<event> ON <table>"
        QTest::newRow("new card, 1: the card") << "new card" << R"(INSERT ON "卡信息")";
        QTest::newRow("new card, 2: the collection") << "new card" << R"(INSERT ON "收款记录")";
        QTest::newRow("new card, 3: the journal row") << "new card" << R"(INSERT ON "流水")";
        QTest::newRow("payment, 1: the balance") << "payment" << R"(UPDATE ON "卡信息")";
        QTest::newRow("payment, 2: the journal row") << "payment" << R"(INSERT ON "流水")";
        QTest::newRow("recharge, 1: the card") << "recharge" << R"(UPDATE ON "卡信息")";
        QTest::newRow("recharge, 2: the collection") << "recharge" << R"(INSERT ON "收款记录")";
        QTest::newRow("recharge, 3: the journal row") << "recharge" << R"(INSERT ON "流水")";
        QTest::newRow("balance clearing, 1: the balance") << "balance clearing" << R"(UPDATE ON "卡信息")";
        QTest::newRow("balance clearing, 2: the journal row") << "balance clearing" << R"(INSERT ON "流水")";
        QTest::newRow("batch issue, 1: the cards") << "batch issue" << R"(INSERT ON "卡信息")";
        QTest::newRow("batch issue, 2: the journal rows") << "batch issue" << R"(INSERT ON "流水")";
        QTest::newRow("batch issue, 3: the collection") << "batch issue" << R"(INSERT ON "收款记录")";
        QTest::newRow("card edit, 1: the card") << "card edit" << R"(UPDATE ON "卡信息")";
        QTest::newRow("card edit, 2: its journal rows") << "card edit" << R"(UPDATE ON "流水")";
        QTest::newRow("card delete, 1: the collection") << "card delete" << R"(INSERT ON "收款记录")";
        QTest::newRow("card delete, 2: the card") << "card delete" << R"(DELETE ON "卡信息")";
        QTest::newRow("card delete, 3: its journal rows") << "card delete" << R"(DELETE ON "流水")";
        QTest::newRow("operator add") << "operator add" << R"(INSERT ON "操作员")";
        QTest::newRow("operator modify") << "operator modify" << R"(UPDATE ON "操作员")";
        QTest::newRow("operator delete") << "operator delete" << R"(DELETE ON "操作员")";
        QTest::newRow("password change") << "password change" << R"(UPDATE ON "操作员")";
        QTest::newRow("initialisation, 1: the cards") << "initialisation" << R"(DELETE ON "卡信息")";
        QTest::newRow("initialisation, 2: the journal") << "initialisation" << R"(DELETE ON "流水")";
        QTest::newRow("initialisation, 3: the collections") << "initialisation" << R"(DELETE ON "收款记录")";
        QTest::newRow("initialisation, 4: the operators") << "initialisation" << R"(DELETE ON "操作员")";
        QTest::newRow("initialisation, 5: the administrator") << "initialisation" << R"(INSERT ON "操作员")";
    }
    void statementFails()
    {
        QFETCH(QString, save);
        QFETCH(QString, failing);
        TestEnv env;
        QVERIFY(QDir().mkpath(AppPaths::backupDir())); // the initialisation's safety copy
        NewCardForm card;
        card.number = QStringLiteral("5001");
        card.name = QStringLiteral("老名字");
        card.firstRecharge = QStringLiteral("50");
        card.received = QStringLiteral("50");
        QVERIFY(NewCardIssue::save(card, {}).ok());
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银员"), QStringLiteral("pw"), {1, 8});
        const QStringList before = TestEnv::contents();
        plant(failing);

        const Status saved = runSave(save);
        QVERIFY(!saved.ok());
        QVERIFY2(saved.errorText().contains(QStringLiteral("planted fault")), qPrintable(saved.errorText()));
        QCOMPARE(TestEnv::contents(), before);

        // Without the planted fault the same save goes through: the fixture
        // did not fail for some other reason.
        unplant(failing);
        const Status again = runSave(save);
        QVERIFY2(again.ok(), qPrintable(again.errorText()));
        QVERIFY(TestEnv::contents() != before);
    }

    // The restore builds a new database from the chosen file, statement by
    // statement: the rows of each table, then the unique keys. A value of
    // the wrong type or a repeated key fails one of them; the database in use
    // stays as it was, open, and nothing of the work is left behind. (A
    // restore is made on the database file only.)
    void restoreStatementFails_data()
    {
        QTest::addColumn<QStringList>("planted"); // what the chosen file is made to hold
        QTest::addColumn<QString>("reason");
        QTest::newRow("1: the cards") << QStringList{R"(UPDATE "卡信息" SET "金额" = '101元' WHERE "卡号" = 'S1')"}
                                      << "表“卡信息”中 id 为 2 的行，列“金额”的值是文本";
        QTest::newRow("2: the journal") << QStringList{R"(UPDATE "流水" SET "金额" = 12.5 WHERE "卡号" = 'S2')"}
                                        << "表“流水”中 id 为 3 的行，列“金额”的值是小数";
        QTest::newRow("3: the collections") << QStringList{R"(UPDATE "收款记录" SET "日期" = x'00' WHERE "id" = 1)"}
                                            << "表“收款记录”中 id 为 1 的行，列“日期”的值是二进制数据";
        QTest::newRow("4: the operators") << QStringList{R"(UPDATE "操作员" SET "7" = 2 WHERE "操作员" = '0001')"}
                                          << "表“操作员”中 id 为 1 的行，列“7”的值是整数，应为0 或 1";
        QTest::newRow("5: the card numbers")
            << QStringList{R"(DROP INDEX "卡信息_卡号")", R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('S1', 0))"}
            << "表“卡信息”中有重复的卡号（字母大小写不同也算重复）：S1";
        QTest::newRow("6: the operator ids")
            << QStringList{R"(DROP INDEX "操作员_操作员")", R"(INSERT INTO "操作员" ("操作员") VALUES ('0001'))"}
            << "表“操作员”中有重复的操作员编号（字母大小写不同也算重复）：0001";
    }
    void restoreStatementFails()
    {
        if (TestEnv::onPostgres())
            QSKIP("a restore is made on the database file only");
        QFETCH(QStringList, planted);
        QFETCH(QString, reason);
        TestEnv env;
        QVERIFY(QDir().mkpath(AppPaths::backupDir()));
        const QString good = env.path(QStringLiteral("good.bak"));
        shopFile(good);
        const QString chosen = env.path(QStringLiteral("chosen.bak"));
        QVERIFY(QFile::copy(good, chosen));
        editFile(chosen, planted);
        TestEnv::addShopRows(QStringLiteral("T"), 2);
        const QStringList before = TestEnv::contents();

        const DataMaintenance::Outcome outcome = DataMaintenance::restore(chosen);
        QCOMPARE(outcome.kind, DataMaintenance::Outcome::Refused);
        QVERIFY2(outcome.detail.startsWith(reason), qPrintable(outcome.detail));
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), before);
        QCOMPARE(filesBesideTheDatabase(), QStringList{QStringLiteral("database.mdb")});
        // Refused before the safety copy.
        QCOMPARE(QDir(AppPaths::backupDir()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // The same file without the planted fault restores.
        const DataMaintenance::Outcome again = DataMaintenance::restore(good);
        QCOMPARE(again.kind, DataMaintenance::Outcome::Done);
        QCOMPARE(TestEnv::contents(again.safetyCopy), before);
    }
};

QTEST_GUILESS_MAIN(TestPlantedFaults)
#include "tst_plantedfaults.moc"
