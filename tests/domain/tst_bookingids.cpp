// Every save that writes journal rows marks them with its own booking id:
// the one key by which a save whose commit met a broken line is found again.

#include "base/clock.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/schema.h"
#include "domain/cards/batchissue.h"
#include "domain/cards/newcardissue.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/testenv.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Returns the booking id of every journal row of one category, in id order. A failing query stops
// the whole run with qFatal, so an empty list can never stand in for a broken query.
QStringList bookingsOf(const QString &category)
{
    QStringList ids;
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral(R"(SELECT "记账号" FROM "流水" WHERE "操作类别" = ? ORDER BY "id")"));
    q.addBindValue(category);
    if (!q.exec())
        qFatal("bookings");
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

} // namespace

class TestBookingIds : public QObject {
    Q_OBJECT
private slots:
    // Adds one global data row per database engine, so every test below runs once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        // An engine that can't be used here skips the test instead of failing it.
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        Session::logIn(QStringLiteral("0001"), QString());
        // A fixed moment stamps every save the same way. cleanup() clears it so later code sees
        // the real clock again.
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
    }
    void cleanup() { Clock::setFixedForTesting({}); }

    // One id per save: the rows of one batch share theirs; no two saves
    // share one; no journal row of the program is without one.
    void eachSaveMarksItsRows()
    {
        TestEnv env;
        NewCardForm card;
        card.number = QStringLiteral("8001");
        card.firstRecharge = QStringLiteral("100");
        card.received = QStringLiteral("90");
        // The single issue writes one new-card recharge row under its own id.
        QVERIFY(NewCardIssue::save(card, {}).ok());
        BatchForm batch;
        batch.start = QStringLiteral("1");
        batch.count = QStringLiteral("3");
        batch.prefix = QStringLiteral("P");
        batch.firstRecharge = QStringLiteral("50");
        batch.received = QStringLiteral("50");
        // The batch of three cards (start 1, count 3, prefix P) writes three new-card recharge
        // rows in one save, so they must share one id.
        QVERIFY(BatchIssue::issue(batch, {}).ok());
        CardRecord holder = *CardStore::find(QStringLiteral("8001")).value();
        // Two rounds of a 5-yuan payment and a 5-yuan recharge make four separate saves. The
        // balance ends where it started, 100 - 5 + 5 - 5 + 5 = 100.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(CardPayment::book({holder, Money::fromYuan(5), QStringLiteral("0001")}, {})->outcome,
                     CardPayment::Outcome::Paid);
            QCOMPARE(CardRecharge::book({holder, Money::fromYuan(5), Money::fromYuan(5), QStringLiteral("0001")}, {})
                         ->outcome,
                     CardRecharge::Outcome::Recharged);
        }
        // Re-reads the card so the clearing works from the stored row after the four bookings, not
        // from the copy taken before them.
        holder = *CardStore::find(QStringLiteral("8001")).value();
        QCOMPARE(BalanceClearing::clear(holder, QStringLiteral("0001")).value(), BalanceClearing::Outcome::Cleared);

        const QStringList issued = bookingsOf(schema::kNewCardRecharge);
        // One row from the single issue, then the batch's three, in id order.
        QCOMPARE(issued.size(), 4);
        QCOMPARE(QSet<QString>(issued.begin() + 1, issued.end()).size(), 1); // the batch's three rows
        // Taking only the first two issued ids counts the batch once. That gives 2 + 2 payments +
        // 2 recharges + 1 clearing = 7 saves.
        QStringList all = issued.mid(0, 2) + bookingsOf(schema::kPayment) + bookingsOf(schema::kRecharge)
            + bookingsOf(schema::kClearing);
        QCOMPARE(all.size(), 7);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 7);
        // A row without an id reads back as an empty string, so this length check also proves no
        // row went unmarked.
        for (const QString &id : all)
            QCOMPARE(id.size(), 32);
    }

    // A file of the layout before booking ids gets the column and its index,
    // in place; every row stays, without an id.
    void aFileOfTheEarlierLayoutGetsTheColumn()
    {
        if (TestEnv::onPostgres())
            QSKIP("a server's database is made in the current layout");
        TestEnv env;
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("10"));
        // This row is written before the column is dropped and must survive the upgrade with a
        // null id.
        TestEnv::exec(QStringLiteral(
            R"(INSERT INTO "流水" ("卡号", "金额", "操作类别") VALUES ('8001', 100000, '新卡充值'))"));
        // The index goes first because SQLite refuses to drop a column that an index still uses.
        TestEnv::exec(QStringLiteral(R"(DROP INDEX "流水_记账号")"));
        TestEnv::exec(QStringLiteral(R"(ALTER TABLE "流水" DROP COLUMN "记账号")"));
        // Version 1 together with the missing column rebuilds the earlier layout. Closing and
        // reopening from the file makes the open see it.
        TestEnv::exec(QStringLiteral("PRAGMA user_version = 1"));
        Database::close();

        QVERIFY(Database::open(AppPaths::databaseFile()).ok());
        // Opening raised the version to the current one and, in the next checks, kept the old row
        // with a null id and recreated the index.
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::kVersion);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "记账号" IS NULL)")).toInt(), 1);
        QCOMPARE(TestEnv::scalar(QStringLiteral(
                     R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '流水_记账号')")).toInt(),
                 1);
        CardRecord holder = *CardStore::find(QStringLiteral("8001")).value();
        QCOMPARE(CardPayment::book({holder, Money::fromYuan(5), QStringLiteral("0001")}, {})->outcome,
                 CardPayment::Outcome::Paid);
        // value(0) yields an empty string when no payment row exists, so this also proves the
        // payment was written with a 32-character id.
        QCOMPARE(bookingsOf(schema::kPayment).value(0).size(), 32);
    }
};

QTEST_GUILESS_MAIN(TestBookingIds)
#include "tst_bookingids.moc"
