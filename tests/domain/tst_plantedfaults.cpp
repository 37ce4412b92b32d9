#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "domain/cards/newcardissue.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/testenv.h"

#include <QTest>

// Each statement of each save made to fail on purpose, by a trigger that
// raises an error: the save must report that error and leave the card, the
// journal and the collections exactly as they were. A save that went on
// after a failed insert would leave a changed card without its journal row.
class TestPlantedFaults : public QObject {
    Q_OBJECT
private:
    // Every row of the three tables a save writes to, in one text.
    static QString books()
    {
        return TestEnv::scalar(QStringLiteral(
                   R"(SELECT (SELECT group_concat("卡号" || ':' || "金额" || ':' || "姓名", ',') FROM "卡信息") || '/' ||
                             IFNULL((SELECT group_concat("卡号" || ':' || "金额" || ':' || "实收金额", ',') FROM "流水"), '') || '/' ||
                             IFNULL((SELECT group_concat("金额" || ':' || "类别", ',') FROM "收款记录"), ''))"))
            .toString();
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
        qFatal("no save %s", qPrintable(save));
    }

private slots:
    void init()
    {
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
    }
    void statementFails()
    {
        QFETCH(QString, save);
        QFETCH(QString, failing);
        TestEnv env;
        TestEnv::addCard(QStringLiteral("5001"), QStringLiteral("50"), QStringLiteral("老名字"));
        const QString before = books();
        TestEnv::exec(QStringLiteral("CREATE TRIGGER planted BEFORE %1 BEGIN SELECT RAISE(ABORT, 'planted fault'); END")
                          .arg(failing));

        const Status saved = runSave(save);
        QVERIFY(!saved.ok());
        QVERIFY2(saved.errorText().contains(QStringLiteral("planted fault")), qPrintable(saved.errorText()));
        QCOMPARE(books(), before);

        // Without the planted fault the same save goes through: the fixture
        // did not fail for some other reason.
        TestEnv::exec(QStringLiteral("DROP TRIGGER planted"));
        const Status again = runSave(save);
        QVERIFY2(again.ok(), qPrintable(again.errorText()));
        QVERIFY(books() != before);
    }
};

QTEST_GUILESS_MAIN(TestPlantedFaults)
#include "tst_plantedfaults.moc"
