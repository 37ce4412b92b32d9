// A receipt printed once more takes its figures from the journal: the
// booking's row, and the card's rows up to and including it in the order of
// their ids; never the card's balance now, nor the clock.

#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/schema.h"
#include "domain/cards/cardedit.h"
#include "domain/cards/newcardissue.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"
#include "domain/transactions/receiptcopy.h"

#include "support/testenv.h"

#include <QTest>

Q_DECLARE_METATYPE(ReceiptCopy::Kind)
Q_DECLARE_METATYPE(ReceiptCopy::Refusal)

namespace {

const QString kOperator = QStringLiteral("0001");

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, 7));
}

CardRecord card(const QString &number)
{
    return CardStore::find(number).value().value();
}

void issue(const QString &number, const QString &amount, const QString &received, const QDateTime &when)
{
    Clock::setFixedForTesting(when);
    NewCardForm form;
    form.number = number;
    form.name = QStringLiteral("持卡人") + number;
    form.firstRecharge = amount;
    form.received = received;
    QVERIFY(NewCardIssue::save(form, {}).ok());
}

QString recharge(const QString &number, qint64 amount, qint64 received, const QDateTime &when)
{
    Clock::setFixedForTesting(when);
    const auto settled = CardRecharge::book({card(number), Money::fromYuan(amount), Money::fromYuan(received), kOperator});
    if (!settled || settled->outcome != CardRecharge::Outcome::Recharged)
        qFatal("recharge");
    return settled->booked.booking;
}

QString pay(const QString &number, qint64 amount, const QDateTime &when)
{
    Clock::setFixedForTesting(when);
    const auto settled = CardPayment::book({card(number), Money::fromYuan(amount), kOperator});
    if (!settled || settled->outcome != CardPayment::Outcome::Paid)
        qFatal("payment");
    return settled->booked.booking;
}

// The journal's row ids in booking order.
QList<qint64> rowIds()
{
    QList<qint64> ids;
    const int rows = TestEnv::count(schema::kJournal);
    for (int i = 0; i < rows; ++i)
        ids << TestEnv::scalar(QStringLiteral(R"(SELECT "id" FROM "流水" ORDER BY "id" LIMIT 1 OFFSET %1)").arg(i))
                   .toLongLong();
    return ids;
}

} // namespace

class TestReceiptCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    QList<qint64> ids;
    QStringList bookings; // of the saves that return one, by the row they wrote

    // Card 8001 and, in between, another card's rows, which are no part of
    // 8001's balances. The clock of the fifth save stands before the fourth's
    // (a clock put back): the order of the journal is its ids', not its times'.
    //   row 0  8001 新卡充值 100 (received 90)      balance 0 -> 100
    //   row 1  8002 新卡充值 500
    //   row 2  8001 旧卡充值 50 (received 45)       100 -> 150   (its second booking)
    //   row 3  8002 刷卡消费 20
    //   row 4  8001 刷卡消费 30                     150 -> 120
    //   row 5  8001 旧卡充值 200 (received 200)     120 -> 320   (a later recharge, clock put back)
    //   row 6  8001 旧卡清空                        320 -> 0
    //   row 7  8001 旧卡充值 7.5 (received 7.5)     0 -> 7.5
    void book()
    {
        issue(QStringLiteral("8001"), QStringLiteral("100"), QStringLiteral("90"), at(2, 9));
        issue(QStringLiteral("8002"), QStringLiteral("500"), QStringLiteral("500"), at(2, 10));
        bookings << QString() << QString() << recharge(QStringLiteral("8001"), 50, 45, at(3, 11))
                 << pay(QStringLiteral("8002"), 20, at(3, 12)) << pay(QStringLiteral("8001"), 30, at(4, 13))
                 << recharge(QStringLiteral("8001"), 200, 200, at(4, 8));
        Clock::setFixedForTesting(at(5, 14));
        QCOMPARE(BalanceClearing::clear(card(QStringLiteral("8001")), kOperator).value(),
                 BalanceClearing::Outcome::Cleared);
        Clock::setFixedForTesting(at(6, 15));
        const auto last = CardRecharge::book({card(QStringLiteral("8001")), Money::fromUnits(75000),
                                              Money::fromUnits(75000), kOperator});
        QVERIFY(last && last->outcome == CardRecharge::Outcome::Recharged);
        bookings << QString() << last->booked.booking;
        ids = rowIds();
        QCOMPARE(ids.size(), 8);
        QCOMPARE(card(QStringLiteral("8001")).balance, Money::fromUnits(75000));
        Clock::setFixedForTesting(at(20, 18)); // the day of the copies
    }

private slots:
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        Session::logIn(kOperator, QString());
        env = std::make_unique<TestEnv>();
        ids.clear();
        bookings.clear();
        book();
    }
    void cleanup()
    {
        env.reset();
        Clock::setFixedForTesting({});
    }

    void figuresOfTheBooking_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<ReceiptCopy::Kind>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QDateTime>("moment");
        using K = ReceiptCopy::Kind;
        QTest::newRow("first recharge of a new card") << 0 << K::NewCard << "8001" << "100" << "90" << "0" << "100" << at(2, 9);
        QTest::newRow("second booking, a later recharge since") << 2 << K::Recharge << "8001" << "50" << "45" << "100" << "150" << at(3, 11);
        QTest::newRow("payment") << 4 << K::Payment << "8001" << "30" << "0" << "150" << "120" << at(4, 13);
        QTest::newRow("recharge booked under a clock put back") << 5 << K::Recharge << "8001" << "200" << "200" << "120" << "320" << at(4, 8);
        QTest::newRow("recharge after a clearing") << 7 << K::Recharge << "8001" << "7.5" << "7.5" << "0" << "7.5" << at(6, 15);
        QTest::newRow("another card's payment in between") << 3 << K::Payment << "8002" << "20" << "0" << "500" << "480" << at(3, 12);
    }
    void figuresOfTheBooking()
    {
        QFETCH(int, row);
        QFETCH(ReceiptCopy::Kind, kind);
        QFETCH(QString, number);
        QFETCH(QString, amount);
        QFETCH(QString, received);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QDateTime, moment);
        const auto byRow = ReceiptCopy::ofRow(ids[row]);
        QVERIFY2(byRow.ok(), qPrintable(byRow.errorText()));
        QCOMPARE(byRow->refusal, ReceiptCopy::Refusal::None);
        QCOMPARE(byRow->reason, QString());
        const ReceiptCopy::Figures &f = byRow->figures;
        QCOMPARE(f.kind, kind);
        QCOMPARE(f.cardNumber, number);
        QCOMPARE(f.name, QStringLiteral("持卡人") + number);
        QCOMPARE(f.amount.toString(), amount);
        if (kind != ReceiptCopy::Kind::Payment)
            QCOMPARE(f.received.toString(), received);
        QCOMPARE(f.before.toString(), before);
        QCOMPARE(f.after.toString(), after);
        QCOMPARE(f.moment, moment);

        // Found by the save's booking id, it is the same receipt.
        if (!bookings.value(row).isEmpty()) {
            const auto byBooking = ReceiptCopy::ofBooking(bookings[row]);
            QVERIFY(byBooking.ok());
            QCOMPARE(byBooking->refusal, ReceiptCopy::Refusal::None);
            QCOMPARE(byBooking->figures.after, f.after);
            QCOMPARE(byBooking->figures.moment, f.moment);
            QCOMPARE(byBooking->figures.kind, f.kind);
        }
    }

    // A renumbered card: the copy shows the new number, with the same figures.
    void renumberedCardShowsItsNewNumber()
    {
        CardEditForm form;
        form.oldNumber = QStringLiteral("8001");
        form.number = QStringLiteral("9001");
        form.name = QStringLiteral("新名字");
        QCOMPARE(CardEdit::save(form).value(), CardEdit::Outcome::Done);
        const auto copy = ReceiptCopy::ofBooking(bookings[2]);
        QVERIFY(copy.ok());
        QCOMPARE(copy->refusal, ReceiptCopy::Refusal::None);
        QCOMPARE(copy->figures.cardNumber, QStringLiteral("9001"));
        QCOMPARE(copy->figures.before.toString(), QStringLiteral("100"));
        QCOMPARE(copy->figures.after.toString(), QStringLiteral("150"));
    }

    void refusedWithTheReason_data()
    {
        QTest::addColumn<QString>("arrange"); // what happens to the database first
        QTest::addColumn<int>("row");
        QTest::addColumn<ReceiptCopy::Refusal>("refusal");
        QTest::addColumn<QString>("reason"); // part of the reason
        using R = ReceiptCopy::Refusal;
        QTest::newRow("a clearing has no receipt") << "" << 6 << R::NoReceipt << "旧卡清空";
        QTest::newRow("a row of no category") << "blank category" << 3 << R::NoReceipt << "这笔记录没有小票";
        QTest::newRow("card gone, its rows left") << "card row gone" << 2 << R::CardDeleted << "8001";
        QTest::newRow("card deleted with its rows") << "card deleted" << 2 << R::NoSuchRow << "不在流水中";
    }
    void refusedWithTheReason()
    {
        QFETCH(QString, arrange);
        QFETCH(int, row);
        QFETCH(ReceiptCopy::Refusal, refusal);
        QFETCH(QString, reason);
        if (arrange == QStringLiteral("blank category"))
            TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "操作类别" = '' WHERE "id" = ?)"), {ids[row]});
        if (arrange == QStringLiteral("card row gone"))
            TestEnv::exec(QStringLiteral(R"(DELETE FROM "卡信息" WHERE "卡号" = '8001')"));
        if (arrange == QStringLiteral("card deleted"))
            QCOMPARE(CardEdit::remove(QStringLiteral("8001"), kOperator).value(), CardEdit::Outcome::Done);
        const auto copy = ReceiptCopy::ofRow(ids[row]);
        QVERIFY2(copy.ok(), qPrintable(copy.errorText()));
        QCOMPARE(copy->refusal, refusal);
        QVERIFY2(copy->reason.contains(reason), qPrintable(copy->reason));
        if (!bookings.value(row).isEmpty())
            QCOMPARE(ReceiptCopy::ofBooking(bookings[row])->refusal, refusal);
        // The other card's rows are untouched by it.
        QCOMPARE(ReceiptCopy::ofRow(ids[3])->refusal,
                 arrange == QStringLiteral("blank category") ? ReceiptCopy::Refusal::NoReceipt
                                                             : ReceiptCopy::Refusal::None);
    }

    void unknownBooking()
    {
        QCOMPARE(ReceiptCopy::ofBooking(QStringLiteral("0123456789abcdef0123456789abcdef"))->refusal,
                 ReceiptCopy::Refusal::NoSuchRow);
        QCOMPARE(ReceiptCopy::ofBooking(QString())->refusal, ReceiptCopy::Refusal::NoSuchRow);
        QCOMPARE(ReceiptCopy::ofRow(ids.last() + 1000)->refusal, ReceiptCopy::Refusal::NoSuchRow);
    }
};

QTEST_GUILESS_MAIN(TestReceiptCopy)
#include "tst_receiptcopy.moc"
