// A primary server and its standby; three counters booking payments and
// recharges on shared cards; the primary's machine dies in the middle of the
// bookings (every process of it killed at once), the standby is promoted,
// the counters go on. Afterwards, on the new primary: every booking a
// counter was told was done is there, once; nothing is there twice; every
// booking whose commit was in doubt was reported as it turned out; the
// books add up.
//
// To catch commits in doubt for certain, the line of the log between the two
// servers is stopped first (the standby's receiving end or the primary's
// sending end, by the seed): with a synchronous standby every commit then
// waits for the standby, and the primary dies while at least one does.
//
// With VADAZORED_TEST_PG_STANDBY=async the standby is asynchronous: then the
// primary answers commits the standby never got, and the test shows which
// bookings are lost with the primary (it is run so by hand; the README's
// warning comes from it).
//
// The test binary is also the counter: started with --counter it books until
// told to stop, one line of JSON per booking it tried.

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/pgpair.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

const QStringList kCards{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003"),
                         QStringLiteral("9004")};
constexpr int kCounters = 3;
// Bookings done by every counter before the primary dies, and after the
// standby took over.
constexpr int kDoneBefore = 15;
constexpr int kDoneAfter = 15;
const Money kOpeningBalance = Money::fromYuan(1000);
const QString kDatabase = QStringLiteral("vadazored_failover");
// Long enough for any step on a busy machine; the test waits for what it
// needs, never for a time.
constexpr int kMostWaitMs = 120'000;

// How a booking a counter tried turned out, by what the program told it.
const QString kDone = QStringLiteral("done");
const QString kNotBooked = QStringLiteral("notBooked"); // in doubt, found not booked
const QString kUnchecked = QStringLiteral("unchecked"); // in doubt, could not be looked up
const QString kFailed = QStringLiteral("failed");       // an error: nothing booked
const QString kNotCovered = QStringLiteral("notCovered");

DatabaseSettings settingsOf(const QString &connectionString)
{
    DatabaseSettings settings;
    settings.engine = DatabaseSettings::Engine::PostgreSQL;
    settings.parameters = DatabaseSettings::parseConnectionString(connectionString).value();
    return settings;
}

QString onDatabase(const QString &server)
{
    return server + QStringLiteral(" dbname=") + kDatabase;
}

QString outcomeOf(const QString &error)
{
    if (error.contains(Transaction::kNotBooked))
        return kNotBooked;
    if (error.contains(Transaction::kBookingUnchecked.section(QStringLiteral("%1"), 0, 0)))
        return kUnchecked;
    return kFailed;
}

// One counter: look a card up, pay from it or recharge it, with a remark no
// other booking has; print what came of it; until "stop" comes on its input.
int runCounter(const QStringList &args)
{
    if (args.size() != 3)
        return 2;
    const QString where = args[0], handler = args[1];
    QRandomGenerator random(args[2].toUInt());
    if (Status opened = Database::open(settingsOf(where)); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.errorText()));
        return 3;
    }
    std::atomic<bool> stop{false};
    std::thread listener([&stop] {
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) {
            if (std::strncmp(line, "stop", 4) == 0)
                break;
        }
        stop = true;
    });
    auto report = [](const QJsonObject &o) {
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    };
    for (int i = 0; !stop; ++i) {
        const QString number = kCards[random.bounded(int(kCards.size()))];
        QJsonObject o{{QStringLiteral("remark"), QStringLiteral("%1#%2").arg(handler).arg(i)},
                      {QStringLiteral("card"), number}};
        const auto found = CardStore::find(number);
        if (!found || !found.value()) {
            o[QStringLiteral("kind")] = QStringLiteral("lookup");
            o[QStringLiteral("outcome")] = kFailed;
            o[QStringLiteral("error")] = found ? QStringLiteral("no card") : found.errorText();
            report(o);
            continue;
        }
        CardRecord card = *found.value();
        card.remark = o[QStringLiteral("remark")].toString();
        // Sometimes the transaction stays open a moment before its commit
        // (the receipt is printed there).
        auto beforeCommit = [&random](const Booked &) {
            if (random.bounded(3) == 0)
                QThread::usleep(random.bounded(3000));
            return Status();
        };
        QString error;
        std::optional<Booked> booked;
        bool covered = true;
        if (random.bounded(2) == 0 && card.balance >= Money::fromYuan(1)) {
            const Money amount = Money::fromUnits((1 + random.bounded(qMin<qint64>(card.balance.units() / 100, 3000))) * 100);
            o[QStringLiteral("kind")] = QStringLiteral("payment");
            o[QStringLiteral("amount")] = QString::number(amount.units());
            const auto paid = CardPayment::book({card, amount, handler}, beforeCommit);
            if (!paid)
                error = paid.errorText();
            else if (paid->outcome == CardPayment::Outcome::Paid)
                booked = paid->booked;
            else
                covered = false;
        } else {
            const Money amount = Money::fromYuan(1 + random.bounded(50));
            const Money received = random.bounded(2) ? amount : Money::fromUnits(amount.units() / 5 * 4);
            o[QStringLiteral("kind")] = QStringLiteral("recharge");
            o[QStringLiteral("amount")] = QString::number(amount.units());
            o[QStringLiteral("received")] = QString::number(received.units());
            const auto recharged = CardRecharge::book({card, amount, received, handler}, beforeCommit);
            if (!recharged)
                error = recharged.errorText();
            else if (recharged->outcome == CardRecharge::Outcome::Recharged)
                booked = recharged->booked;
            else
                o[QStringLiteral("error")] = QStringLiteral("card not found by the recharge");
        }
        if (booked) {
            o[QStringLiteral("outcome")] = kDone;
            o[QStringLiteral("inDoubt")] = booked->confirmedAfterReconnect;
        } else if (!covered) {
            o[QStringLiteral("outcome")] = kNotCovered;
        } else {
            o[QStringLiteral("outcome")] = error.isEmpty() ? kFailed : outcomeOf(error);
            o[QStringLiteral("error")] = error;
        }
        report(o);
    }
    listener.join();
    Database::close();
    return 0;
}

// A counter process and the lines it printed so far.
struct Counter {
    QString handler;
    std::unique_ptr<QProcess> process;
    QList<QJsonObject> tried;
    QByteArray pending;
    qsizetype resumedAt = -1; // tried.size() when it was let go on after the failover

    void read()
    {
        pending += process->readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            tried << QJsonDocument::fromJson(pending.left(end)).object();
    }
    int done(qsizetype from = 0) const
    {
        int n = 0;
        for (qsizetype i = from; i < tried.size(); ++i)
            n += tried[i][QStringLiteral("outcome")].toString() == kDone;
        return n;
    }
    void signal(int sig) const { ::kill(pid_t(process->processId()), sig); }
};

// A second connection to the new primary, for the checks.
class Checker {
public:
    explicit Checker(const QString &conninfo)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kName);
        db.setConnectOptions(conninfo);
        if (!db.open())
            qFatal("checker: %s", qPrintable(db.lastError().text()));
    }
    ~Checker()
    {
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    QList<QVariantList> rows(const QString &statement, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(kName, false));
        q.prepare(statement);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        QList<QVariantList> all;
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c);
            all << row;
        }
        return all;
    }
    qint64 number(const QString &statement, const QVariantList &values = {}) const
    {
        return rows(statement, values).value(0).value(0).toLongLong();
    }

private:
    static inline const QString kName = QStringLiteral("failover-checker");
};

} // namespace

class TestFailover : public QObject {
    Q_OBJECT
private slots:
    void primaryDiesWhileCountersBook()
    {
        if (!PgPair::installed())
            QSKIP("PostgreSQL is not installed (apt-get install postgresql)");
        PgPair pair;
        QVERIFY2(pair.ok(), qPrintable(pair.error()));
        QString error;
        PgPair::scalar(pair.primary(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(kDatabase),
                       &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // VADAZORED_TEST_SEED runs a seed again.
        bool given = false;
        quint32 seed = qEnvironmentVariable("VADAZORED_TEST_SEED").toUInt(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate();
        // Where the log stops: at the standby's end, the commits in doubt
        // are on its disk when the primary dies; at the primary's, they
        // never left it.
        // (What an asynchronous standby loses shows when the log never left
        // the primary: a standby lagging behind.)
        const bool stopReceiver = pair.synchronous() && seed % 2 == 0;
        qInfo("seed %u: %s standby; the log stopped at the %s", seed, pair.synchronous() ? "synchronous" : "asynchronous",
              stopReceiver ? "standby's receiving end" : "primary's sending end");

        // This process is a fourth counter, on the pair as the counters are.
        const DatabaseSettings both = settingsOf(onDatabase(pair.both()));
        QCOMPARE(both.serverCount(), 2);
        QVERIFY2(Database::open(both).ok(), "the program on the pair");
        {
            Transaction t;
            QVERIFY(t.begin().ok());
            for (const QString &number : kCards) {
                const CardRecord card{number, kOpeningBalance, QStringLiteral("财务科"), QStringLiteral("王芳"),
                                      QStringLiteral("女"), QString(), QString()};
                QVERIFY(CardStore::insert(card).ok());
                QVERIFY(JournalStore::insert(JournalRecord::onCard(card, schema::kNewCardRecharge, kOpeningBalance,
                                                                   kOpeningBalance, Clock::now(),
                                                                   QStringLiteral("0001")))
                            .ok());
            }
            QVERIFY(t.commit().ok());
        }

        QList<std::shared_ptr<Counter>> counters;
        for (int c = 1; c <= kCounters; ++c) {
            auto counter = std::make_shared<Counter>();
            counter->handler = QStringLiteral("C%1").arg(c);
            counter->process = std::make_unique<QProcess>();
            counter->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            connect(counter->process.get(), &QProcess::readyReadStandardOutput, this, [counter] { counter->read(); });
            counter->process->start(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--counter"), onDatabase(pair.both()), counter->handler,
                                     QString::number(seed + c)});
            counters << counter;
        }
        auto allDone = [&](int atLeast, bool sinceResumed) {
            for (const auto &c : counters) {
                if (c->done(sinceResumed ? c->resumedAt : 0) < atLeast)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allDone(kDoneBefore, false), kMostWaitMs);

        // The log stops on its way to the standby. A synchronous standby:
        // every commit now waits, and the primary dies while one does. An
        // asynchronous one: the counters are told their bookings are done
        // while the standby gets none of them.
        const qint64 frozen = stopReceiver ? pair.walReceiver() : pair.walSender();
        QVERIFY(frozen > 0);
        QVERIFY(::kill(pid_t(frozen), SIGSTOP) == 0);
        // What the counters said before the log stopped (and a little after).
        QList<qsizetype> triedAtFreeze;
        for (const auto &c : counters) {
            c->process->waitForReadyRead(0);
            c->read();
            triedAtFreeze << c->tried.size();
        }
        if (pair.synchronous()) {
            QTRY_VERIFY_WITH_TIMEOUT(PgPair::scalar(pair.primary(), QStringLiteral(
                                         "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'"))
                                             .toInt()
                                         > 0,
                                     kMostWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (int c = 0; c < kCounters; ++c) {
                        if (counters[c]->done(triedAtFreeze[c]) < kDoneAfter)
                            return false;
                    }
                    return true;
                }(),
                kMostWaitMs);
        }
        CardRecord card = *CardStore::find(kCards[0]).value();
        for (const auto &c : counters)
            c->signal(SIGSTOP);
        QVERIFY(pair.killPrimary());
        if (stopReceiver)
            ::kill(pid_t(frozen), SIGCONT);

        // Until the standby is promoted no server takes writes: the operator
        // is told so, and nothing is booked.
        card.remark = QStringLiteral("T#switching");
        const auto refused = CardPayment::book({card, Money::fromYuan(1), QStringLiteral("T")});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.errorText().startsWith(Database::kServerSwitching), qPrintable(refused.errorText()));

        QVERIFY2(pair.promoteStandby(&error), qPrintable(error));
        for (const auto &c : counters) {
            c->resumedAt = c->tried.size();
            c->signal(SIGCONT);
        }
        // The next action works, on the new primary.
        card.remark = QStringLiteral("T#after");
        const auto paid = CardPayment::book({card, Money::fromYuan(1), QStringLiteral("T")});
        QVERIFY2(paid.ok(), qPrintable(paid.errorText()));
        QCOMPARE(paid->outcome, CardPayment::Outcome::Paid);
        QVERIFY(!dialect::onStandby(Database::connection()));

        QTRY_VERIFY_WITH_TIMEOUT(allDone(kDoneAfter, true), kMostWaitMs);
        for (const auto &c : counters) {
            c->process->write("stop\n");
            c->process->closeWriteChannel();
        }
        for (const auto &c : counters) {
            QVERIFY2(c->process->waitForFinished(kMostWaitMs), qPrintable(c->handler));
            c->read();
            QCOMPARE(c->process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(c->process->exitCode(), 0);
        }
        Database::close();

        // On the new primary.
        const Checker db(onDatabase(pair.standby()));
        QHash<QString, int> rowsOf;
        for (const QVariantList &row :
             db.rows(QStringLiteral(R"(SELECT "备注", COUNT(*) FROM "流水" WHERE "经手人" <> '0001' GROUP BY "备注")")))
            rowsOf[row[0].toString()] = row[1].toInt();
        QCOMPARE(rowsOf.value(QStringLiteral("T#switching")), 0);
        QCOMPARE(rowsOf.value(QStringLiteral("T#after")), 1);

        QStringList wrong, lost;
        QHash<QString, int> outcomes;
        int inDoubt = 0;
        QSet<QString> tried{QStringLiteral("T#after")};
        for (int c = 0; c < kCounters; ++c) {
            const Counter &counter = *counters[c];
            for (qsizetype i = 0; i < counter.tried.size(); ++i) {
                const QJsonObject &o = counter.tried[i];
                const QString remark = o[QStringLiteral("remark")].toString();
                const QString outcome = o[QStringLiteral("outcome")].toString();
                const int rows = rowsOf.value(remark);
                tried << remark;
                ++outcomes[outcome];
                const bool doubted = outcome == kNotBooked || outcome == kUnchecked
                    || o[QStringLiteral("inDoubt")].toBool();
                inDoubt += doubted;
                const QString line = QStringLiteral("%1 %2 %3: %4 row(s)%5")
                                         .arg(remark, o[QStringLiteral("kind")].toString(), outcome)
                                         .arg(rows)
                                         .arg(doubted ? QStringLiteral(" (in doubt)") : QString());
                if (rows > 1)
                    wrong << line;
                else if (outcome == kDone && rows != 1)
                    lost << line; // gone with the primary
                else if ((outcome == kNotBooked || outcome == kFailed || outcome == kNotCovered) && rows != 0)
                    wrong << line;
            }
        }
        // Nothing is in the journal that no counter tried.
        for (auto it = rowsOf.begin(); it != rowsOf.end(); ++it) {
            if (!tried.contains(it.key()))
                wrong << QStringLiteral("%1: %2 row(s), never tried").arg(it.key()).arg(it.value());
        }
        qInfo("outcomes: %d done, %d not covered, %d failed, %d in doubt (%d found not booked, %d unchecked)",
              outcomes.value(kDone), outcomes.value(kNotCovered), outcomes.value(kFailed), inDoubt,
              outcomes.value(kNotBooked), outcomes.value(kUnchecked));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        if (pair.synchronous()) {
            // The primary died while commits waited for the standby; no
            // booking a counter was told was done is lost.
            QVERIFY(inDoubt > 0);
            QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
        } else {
            // What an asynchronous standby costs: bookings the counters were
            // told were done, gone with the primary.
            qWarning("an asynchronous standby lost %lld booking(s) the counters were told were done:\n%s",
                     qlonglong(lost.size()), qPrintable(lost.join(u'\n')));
            QVERIFY(!lost.isEmpty());
        }

        // The books add up: every balance is the sum of its journal, every
        // recharge has its one collection and no collection is without its
        // recharge.
        for (const QString &number : kCards) {
            QCOMPARE(db.number(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = ?)"), {number}),
                     db.number(QStringLiteral(R"(SELECT SUM("金额") FROM "流水" WHERE "卡号" = ?)"), {number}));
        }
        QCOMPARE(db.number(QStringLiteral(
                     R"(SELECT COUNT(*) FROM "流水" j WHERE j."操作类别" = ? AND
                        (SELECT COUNT(*) FROM "收款记录" c WHERE c."备注" = j."备注" AND c."经手人" = j."经手人"
                         AND c."金额" = j."实收金额" AND c."类别" = j."操作类别") <> 1)"),
                           {schema::kRecharge}),
                 0);
        QCOMPARE(db.number(QStringLiteral(R"(SELECT COUNT(*) FROM "收款记录" WHERE "类别" = ?)"), {schema::kRecharge}),
                 db.number(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "操作类别" = ?)"), {schema::kRecharge}));
        QCOMPARE(db.number(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息" WHERE "金额" < 0)")), 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--counter") == 0)
        return runCounter(QCoreApplication::arguments().mid(2));
    TestFailover test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failover.moc"
