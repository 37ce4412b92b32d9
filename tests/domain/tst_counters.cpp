// Several counters booking on the same few cards at once, each a process of
// its own with its own connection, through the same logic the windows use:
// afterwards no money is lost, made up or booked twice.
//
// The test binary is also the counter: started with --counter it books and
// prints what it booked as one line of JSON.

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

// Only four cards for three counters, so the counters often book on the same card at the same
// time.
const QStringList kCards{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003"),
                         QStringLiteral("9004")};
// 3 counters × 1000 bookings, on cards that each open with 100 yuan.
constexpr int kCounters = 3;
constexpr int kBookings = 1000;
const Money kOpeningBalance = Money::fromYuan(100);

// "SQLite" opens the given file. Any other engine is taken as PostgreSQL, with where parsed as a
// connection string.
Status openDatabase(const QString &engine, const QString &where)
{
    if (engine == QLatin1String("SQLite"))
        return Database::open(where);
    DatabaseSettings settings;
    settings.engine = DatabaseSettings::Engine::PostgreSQL;
    settings.parameters = DatabaseSettings::parseConnectionString(where).value();
    return Database::open(settings);
}

// What one counter booked, by its own account.
struct Tally {
    // Net change per card, negative for payments and clearings, positive for recharges. The parent
    // adds it to the opening balance to get the balance expected.
    QHash<QString, qint64> balanceChange; // per card, in units
    qint64 received = 0;                  // cash taken (collections)
    // changed counts clearings that didn't clear because the stored balance no longer matched the
    // one shown.
    int paid = 0, notCovered = 0, recharged = 0, cleared = 0, changed = 0;
    qint64 paidUnits = 0, rechargedUnits = 0, clearedUnits = 0;
    QStringList errors;

    // 64-bit amounts go out as decimal strings and are read back with units(). Counts stay plain
    // JSON numbers.
    QJsonObject toJson() const
    {
        QJsonObject cards;
        for (auto it = balanceChange.begin(); it != balanceChange.end(); ++it)
            cards[it.key()] = QString::number(it.value());
        QJsonObject o;
        o[QStringLiteral("cards")] = cards;
        o[QStringLiteral("received")] = QString::number(received);
        o[QStringLiteral("paid")] = paid;
        o[QStringLiteral("notCovered")] = notCovered;
        o[QStringLiteral("recharged")] = recharged;
        o[QStringLiteral("cleared")] = cleared;
        o[QStringLiteral("changed")] = changed;
        o[QStringLiteral("paidUnits")] = QString::number(paidUnits);
        o[QStringLiteral("rechargedUnits")] = QString::number(rechargedUnits);
        o[QStringLiteral("clearedUnits")] = QString::number(clearedUnits);
        o[QStringLiteral("errors")] = QJsonArray::fromStringList(errors);
        return o;
    }
};

// One counter: look a card up, pause as an operator would (another counter
// may book on it meanwhile), book a payment, a recharge or a clearing on what
// was shown, sometimes holding the transaction open a moment before the
// commit (the success message and the receipt come there).
int runCounter(const QStringList &args)
{
    // Expects engine, where, handler, seed and booking count. Exit code 2 means wrong arguments
    // and 3 means the database didn't open, with its error on stderr, which the parent shows.
    if (args.size() != 5)
        return 2;
    const QString engine = args[0], where = args[1], handler = args[2];
    // Seeded from the argument. The parent logs each seed, so a failing run can be repeated with
    // the same choices.
    QRandomGenerator random(args[3].toUInt());
    const int bookings = args[4].toInt();
    if (Status opened = openDatabase(engine, where); !opened) {
        fprintf(stderr, "%s\n", qPrintable(opened.errorText()));
        return 3;
    }
    // Sleeps 0 to 1999 microseconds.
    auto pause = [&random] { QThread::usleep(random.bounded(2000)); };
    // In one of four commits it pauses while the transaction is still open, keeping the card's row
    // locked longer. It always returns a default Status.
    auto beforeCommit = [&](const auto &) {
        if (random.bounded(4) == 0)
            pause();
        return Status();
    };

    Tally tally;
    for (int i = 0; i < bookings; ++i) {
        const QString number = kCards[random.bounded(int(kCards.size()))];
        const auto found = CardStore::find(number);
        // A failed lookup or a missing card is an error, since nothing in this test deletes cards.
        // The iteration books nothing and is left out of the five counts.
        if (!found || !found.value()) {
            tally.errors << (found ? QStringLiteral("card %1 vanished").arg(number) : found.errorText());
            continue;
        }
        CardRecord card = *found.value();
        // The pause after the lookup lets other counters change the balance, so every booking
        // below may work from a stale balance.
        pause();
        // Choice 0–4 with a positive balance clears. Otherwise 5–59, or 0–4 on an empty card, pays
        // if at least one cent (100 units) is shown. Everything else recharges.
        const int choice = random.bounded(100);
        if (choice < 5 && card.balance > Money()) {
            const auto outcome = BalanceClearing::clear(card, handler);
            if (!outcome) {
                tally.errors << outcome.errorText();
            } else if (outcome.value() == BalanceClearing::Outcome::Cleared) {
                ++tally.cleared;
                // Cleared means the stored balance equaled the shown one, so the shown balance is
                // what left the card.
                tally.clearedUnits += card.balance.units();
                tally.balanceChange[number] -= card.balance.units();
            } else {
                ++tally.changed;
            }
        } else if (choice < 60 && card.balance >= Money::fromUnits(100)) {
            // Up to 30 yuan, never more than the balance shown.
            const qint64 cents = 1 + random.bounded(qMin<qint64>(card.balance.units() / 100, 3000));
            const Money amount = Money::fromUnits(cents * 100);
            const auto outcome = CardPayment::book({card, amount, handler}, beforeCommit);
            if (!outcome) {
                tally.errors << outcome.errorText();
            } else if (outcome->outcome == CardPayment::Outcome::Paid) {
                ++tally.paid;
                tally.paidUnits += amount.units();
                tally.balanceChange[number] -= amount.units();
            } else if (outcome->outcome == CardPayment::Outcome::NotCovered) {
                ++tally.notCovered;
            } else {
                tally.errors << QStringLiteral("card %1 not found by the payment").arg(number);
            }
        } else {
            // 1 to 50 yuan, taken in full or with a fifth off.
            const Money amount = Money::fromYuan(1 + random.bounded(50));
            // With a fifth off, 50 yuan = 500000 units is received as 500000 / 5 * 4 = 400000.
            const Money received = random.bounded(2) ? amount : Money::fromUnits(amount.units() / 5 * 4);
            // handler#i is unique per recharge. The parent's last checks use it to match each
            // recharge row to its collections row.
            card.remark = QStringLiteral("%1#%2").arg(handler).arg(i);
            const auto outcome = CardRecharge::book({card, amount, received, handler}, beforeCommit);
            if (!outcome) {
                tally.errors << outcome.errorText();
            } else if (outcome->outcome == CardRecharge::Outcome::Recharged) {
                ++tally.recharged;
                tally.rechargedUnits += amount.units();
                // The collections take what was received, while the card rises by the full amount.
                tally.received += received.units();
                tally.balanceChange[number] += amount.units();
            } else {
                tally.errors << QStringLiteral("card %1 not found by the recharge").arg(number);
            }
        }
        pause();
    }
    Database::close();
    // The tally is one compact JSON line on stdout, which the parent parses after the process
    // exits.
    printf("%s\n", QJsonDocument(tally.toJson()).toJson(QJsonDocument::Compact).constData());
    return 0;
}

qint64 units(const QJsonValue &v)
{
    return v.toString().toLongLong();
}

// Each card and its matching new-card journal row go in one transaction, so the journal sum equals
// the balance from the start. The seed's handler 0001 keeps these rows out of every counter's
// counts.
void seedCards()
{
    Transaction t;
    QVERIFY(t.begin().ok());
    const QDateTime moment = Clock::now();
    for (const QString &number : kCards) {
        CardRecord card{number, kOpeningBalance, QStringLiteral("财务科"), QStringLiteral("王芳"),
                        QStringLiteral("女"), QString(), QString()};
        QVERIFY(CardStore::insert(card).ok());
        QVERIFY(JournalStore::insert(JournalRecord::onCard(card, schema::kNewCardRecharge, kOpeningBalance,
                                                           kOpeningBalance, moment, QStringLiteral("0001")))
                    .ok());
    }
    QVERIFY(t.commit().ok());
}

qint64 scalarUnits(const QString &statement, const QVariantList &values = {})
{
    return TestEnv::scalar(statement, values).toLongLong();
}

} // namespace

class TestCounters : public QObject {
    Q_OBJECT
private slots:
    // Once per engine: processes sharing one SQLite file, counters on one
    // PostgreSQL database.
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    void countersShareCards()
    {
        QFETCH_GLOBAL(QString, engine);
        TestEnv env;
        const QString where = env.where();
        seedCards();

        QList<std::shared_ptr<QProcess>> counters;
        QStringList handlers;
        for (int c = 1; c <= kCounters; ++c) {
            const QString handler = QStringLiteral("C%1").arg(c);
            const quint32 seed = QRandomGenerator::global()->generate();
            qInfo("counter %s: seed %u", qPrintable(handler), seed);
            auto process = std::make_shared<QProcess>();
            // Starts this same binary with --counter and the engine, location, handler, seed and
            // count that runCounter expects.
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--counter"), engine, where, handler, QString::number(seed),
                            QString::number(kBookings)});
            counters << process;
            handlers << handler;
        }

        QHash<QString, qint64> expectedBalance;
        for (const QString &number : kCards)
            expectedBalance[number] = kOpeningBalance.units();
        int notCovered = 0, changed = 0;
        for (int c = 0; c < kCounters; ++c) {
            QProcess &process = *counters[c];
            // Each counter gets up to 240 seconds.
            QVERIFY2(process.waitForFinished(240000), qPrintable(handlers[c]));
            const QByteArray errors = process.readAllStandardError();
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     errors.constData());
            const QJsonObject tally = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
            QVERIFY2(!tally.isEmpty(), errors.constData());
            const QStringList failures = tally[QStringLiteral("errors")].toVariant().toStringList();
            QVERIFY2(failures.isEmpty(), qPrintable(handlers[c] + QStringLiteral(": ") + failures.join(u'\n')));
            const int paid = tally[QStringLiteral("paid")].toInt();
            const int recharged = tally[QStringLiteral("recharged")].toInt();
            const int cleared = tally[QStringLiteral("cleared")].toInt();
            notCovered += tally[QStringLiteral("notCovered")].toInt();
            changed += tally[QStringLiteral("changed")].toInt();
            // Errors were already shown to be empty, so every iteration landed in exactly one of
            // the five counts, and they must add up to kBookings.
            QCOMPARE(paid + recharged + cleared + tally[QStringLiteral("notCovered")].toInt()
                         + tally[QStringLiteral("changed")].toInt(),
                     kBookings);
            const QJsonObject cards = tally[QStringLiteral("cards")].toObject();
            for (auto it = cards.begin(); it != cards.end(); ++it)
                expectedBalance[it.key()] += units(it.value());

            // What this counter says it booked is what the journal and the
            // collections hold under its name: every row, once.
            const QString h = handlers[c];
            // %1 becomes COUNT(*) or the summed amount. Payment and clearing rows are booked
            // negative, hence the negated tallies.
            const QString journal = QStringLiteral(
                R"(SELECT %1 FROM "流水" WHERE "经手人" = ? AND "操作类别" = ?)");
            auto journalCount = [&](const QString &category) {
                return TestEnv::scalar(journal.arg(QStringLiteral("COUNT(*)")), {h, category}).toInt();
            };
            auto journalSum = [&](const QString &category) {
                return scalarUnits(journal.arg(QStringLiteral(R"(COALESCE(SUM("金额"), 0))")), {h, category});
            };
            QCOMPARE(journalCount(schema::kPayment), paid);
            QCOMPARE(journalSum(schema::kPayment), -units(tally[QStringLiteral("paidUnits")]));
            QCOMPARE(journalCount(schema::kRecharge), recharged);
            QCOMPARE(journalSum(schema::kRecharge), units(tally[QStringLiteral("rechargedUnits")]));
            QCOMPARE(journalCount(schema::kClearing), cleared);
            QCOMPARE(journalSum(schema::kClearing), -units(tally[QStringLiteral("clearedUnits")]));
            QCOMPARE(scalarUnits(QStringLiteral(R"(SELECT COALESCE(SUM("金额"), 0) FROM "收款记录" WHERE "经手人" = ?)"),
                                 {h}),
                     units(tally[QStringLiteral("received")]));
        }
        qInfo("%s: %d payments refused by the balance in the database, %d clearings on a changed balance",
              qPrintable(engine), notCovered, changed);

        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息" WHERE "金额" < 0)")).toInt(), 0);
        // Nor was it below zero at any moment: the journal of a card, in the
        // order its rows were booked (the card's row is locked from its
        // update to the commit), never runs below zero.
        QCOMPARE(TestEnv::scalar(QStringLiteral(
                     R"(SELECT COUNT(*) FROM (SELECT SUM("金额") OVER (PARTITION BY "卡号" ORDER BY "id") AS "余额"
                        FROM "流水") r WHERE "余额" < 0)")).toInt(),
                 0);
        for (const QString &number : kCards) {
            const qint64 balance = scalarUnits(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = ?)"),
                                               {number});
            // The stored balance must equal the opening balance plus every counter's reported
            // change, and also the sum of the card's journal rows, seed row included.
            QCOMPARE(balance, expectedBalance[number]);
            QCOMPARE(scalarUnits(QStringLiteral(R"(SELECT SUM("金额") FROM "流水" WHERE "卡号" = ?)"), {number}),
                     balance);
        }
        // Every recharge has its one collections row, and no collections row
        // is without its recharge.
        QCOMPARE(TestEnv::scalar(QStringLiteral(
                     R"(SELECT COUNT(*) FROM "流水" j WHERE j."操作类别" = ? AND
                        (SELECT COUNT(*) FROM "收款记录" c WHERE c."备注" = j."备注" AND c."经手人" = j."经手人"
                         AND c."金额" = j."实收金额" AND c."类别" = j."操作类别") <> 1)"),
                     {schema::kRecharge}).toInt(),
                 0);
        // With equal counts and one match per recharge, no collections row can be left over.
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "收款记录" WHERE "类别" = ?)"),
                                 {schema::kRecharge}).toInt(),
                 TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "操作类别" = ?)"),
                                 {schema::kRecharge}).toInt());
    }
};

int main(int argc, char **argv)
{
    // The --counter path runs as a counter. mid(2) drops the program name and the flag.
    if (argc >= 2 && std::strcmp(argv[1], "--counter") == 0) {
        QCoreApplication app(argc, argv);
        return runCounter(QCoreApplication::arguments().mid(2));
    }
    // Without --counter, the binary runs the test class as usual.
    QCoreApplication app(argc, argv);
    TestCounters test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_counters.moc"
