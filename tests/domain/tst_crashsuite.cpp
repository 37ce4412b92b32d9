// The crash suite: a child process books random new cards, payments,
// recharges and clearings through the program's own saves, and is killed
// with SIGKILL at random moments. After each kill the database is opened as
// the program opens it and checked:
//   - the engine's integrity check is ok;
//   - every card's balance equals the sum of its journal amounts, and no
//     journal row lacks its card (the ledger check);
//   - every new card and recharge journal row has its collections row, and
//     every collections row its journal row;
//   - every save the child reported as committed before it died is there,
//     and every save it reported as failed left nothing.
// A second round fills the disk during the saves (a small tmpfs, mounted
// when the test runs as root).
//
// The test executable is also the child: `tst_crashsuite --child <database> <seed>`.

#include "base/session.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "db/sql.h"
#include "domain/cards/newcardissue.h"
#include "domain/ledger/ledgercheck.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/tmpfsmount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

constexpr char kChildOption[] = "--child";
// The child gives up after this many failed saves in a row (a full disk).
constexpr int kMostFailuresInARow = 30;
const QString kOperator = QStringLiteral("0001");

// ---------------------------------------------------------------- the child

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // Straight into the pipe: what was said is in the parent's hands even
    // if the next instant is a SIGKILL.
    if (::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())) < 0)
        _exit(5);
}

Money randomAmount(QRandomGenerator &random, qint64 mostUnits)
{
    return Money::fromUnits(random.bounded(qint64(1), mostUnits + 1));
}

QStringList cardNumbers()
{
    QStringList numbers;
    auto q = sql::run(QStringLiteral(R"(SELECT "卡号" FROM "卡信息")"));
    if (!q)
        return numbers;
    while (q.value().next())
        numbers << q.value().value(0).toString();
    return numbers;
}

int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const quint32 seed = QByteArray(argv[3]).toUInt();
    Session::logIn(kOperator, QString());
    if (Status opened = Database::open(path); !opened) {
        say(QStringLiteral("open\t") + opened.errorText().replace(u'\n', u' '));
        return 3;
    }
    QRandomGenerator random(seed);
    QStringList cards = cardNumbers();
    int failuresInARow = 0;
    for (int n = 0;; ++n) {
        const QString tag = QStringLiteral("%1-%2").arg(seed).arg(n);
        const int roll = cards.isEmpty() ? 0 : int(random.bounded(100));
        Status outcome;
        bool booked = false;
        if (roll < 20) {
            NewCardForm form;
            form.number = QStringLiteral("N") + tag;
            form.name = QStringLiteral("张三");
            form.sex = QStringLiteral("男");
            form.organisation = QStringLiteral("一车间");
            const Money credited = randomAmount(random, 5'000'000);
            form.firstRecharge = credited.toString();
            form.received = randomAmount(random, credited.units()).toString();
            form.remark = tag;
            outcome = NewCardIssue::save(form, {});
            booked = outcome.ok();
            if (booked)
                cards << form.number;
        } else {
            const QString number = cards[int(random.bounded(qsizetype(cards.size())))];
            const auto found = CardStore::find(number);
            if (!found || !found.value()) {
                outcome = found ? Status(Error{QStringLiteral("card %1 vanished").arg(number)}) : Status(found.error());
            } else {
                CardRecord card = *found.value();
                card.remark = tag;
                if (roll < 60) {
                    if (card.balance.units() <= 0)
                        continue;
                    const auto paid = CardPayment::book({card, randomAmount(random, card.balance.units()), kOperator}, {});
                    outcome = paid ? Status() : Status(paid.error());
                    booked = paid && paid.value().outcome == CardPayment::Outcome::Paid;
                } else if (roll < 92) {
                    const Money amount = randomAmount(random, 2'000'000);
                    const auto recharged =
                        CardRecharge::book({card, amount, randomAmount(random, amount.units()), kOperator}, {});
                    outcome = recharged ? Status() : Status(recharged.error());
                    booked = recharged && recharged.value().outcome == CardRecharge::Outcome::Recharged;
                } else {
                    if (card.balance.isZero())
                        continue;
                    const auto cleared = BalanceClearing::clear(card, kOperator);
                    outcome = cleared ? Status() : Status(cleared.error());
                    booked = cleared && cleared.value() == BalanceClearing::Outcome::Cleared;
                }
            }
        }
        if (outcome.ok()) {
            failuresInARow = 0;
            if (booked)
                say(QStringLiteral("ok\t") + tag);
        } else {
            say(QStringLiteral("fail\t") + tag + u'\t' + outcome.errorText().replace(u'\n', u' '));
            if (++failuresInARow >= kMostFailuresInARow) {
                Database::close();
                return 0;
            }
        }
    }
}

// --------------------------------------------------------------- the parent

struct Reports {
    QSet<QString> committed;
    QSet<QString> failed;
    QStringList failures; // their texts
    int openFailures = 0;
};

// When a life of the child ends: once it has reported `commits` saves
// booked, `thenMs` later (a random moment of the saves going on, or of its
// start when commits is 0); with commits below 0, when it ends by itself.
// Counted in saves, not in time: on a busy machine the child may take a
// long while to get going, and each life must still book something.
struct Death {
    int commits = -1;
    int thenMs = 0;
};

// A child that reports nothing for this long is stuck: the test fails.
constexpr int kStuckMs = 120000;

// One life of the child: started, killed as death says (or ended by
// itself), its complete report lines collected.
void runChild(const QString &path, quint32 seed, Death death, Reports &reports, bool *endedByItself = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildOption), path, QString::number(seed)});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    const auto booked = [&] { return int(out.count("\nok\t") + (out.startsWith("ok\t") ? 1 : 0)); };
    bool ended = false;
    while (!(death.commits >= 0 && booked() >= death.commits)) {
        if (!child.waitForReadyRead(kStuckMs) && child.state() != QProcess::NotRunning)
            QFAIL("the child reported nothing for two minutes");
        out += child.readAllStandardOutput();
        if (child.state() == QProcess::NotRunning) {
            ended = true;
            break;
        }
    }
    if (!ended && !child.waitForFinished(death.thenMs)) {
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(kStuckMs));
    } else {
        ended = true;
    }
    if (endedByItself)
        *endedByItself = ended;
    out += child.readAllStandardOutput();
    // A line cut short by the kill was never fully said.
    const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray &raw : lines) {
        const QStringList fields = QString::fromUtf8(raw).split(u'\t');
        if (fields[0] == QStringLiteral("ok")) {
            reports.committed.insert(fields.value(1));
        } else if (fields[0] == QStringLiteral("fail")) {
            reports.failed.insert(fields.value(1));
            reports.failures << fields.value(2);
        } else if (fields[0] == QStringLiteral("open")) {
            ++reports.openFailures;
            reports.failures << fields.value(1);
        }
    }
}

QSet<QString> column(const QString &statement)
{
    QSet<QString> values;
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    if (!q.exec(statement))
        qFatal("%s", qPrintable(statement));
    while (q.next())
        values.insert(q.value(0).toString());
    return values;
}

qint64 number(const QString &statement)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(statement) || !q.next())
        qFatal("%s", qPrintable(statement));
    return q.value(0).toLongLong();
}

// The four checks, on the database as the program opens it.
void checkAfterKill(const QString &path, const Reports &reports, int round)
{
    const QString where = QStringLiteral(" (round %1)").arg(round);
    const Status opened = Database::open(path);
    QVERIFY2(opened.ok(), qPrintable(opened.errorText() + where));
    struct CloseAtEnd {
        ~CloseAtEnd() { Database::close(); }
    } closeAtEnd;

    QSqlDatabase db = Database::connection();
    const Result<QStringList> problems = dialect::integrityProblems(db);
    QVERIFY2(problems.ok() && problems->isEmpty(), qPrintable(problems.errorText() + problems.value().join(u'\n') + where));

    const Result<LedgerReport> ledger = LedgerCheck::run();
    QVERIFY2(ledger.ok(), qPrintable(ledger.errorText() + where));
    QVERIFY2(ledger->balanced(), qPrintable(ledger->lines().join(u'\n') + where));

    QCOMPARE(number(QStringLiteral(
                 R"(SELECT COUNT(*) FROM "流水" j WHERE j."操作类别" IN ('新卡充值', '旧卡充值') AND NOT EXISTS (
                        SELECT 1 FROM "收款记录" k WHERE k."备注" = j."备注" AND k."类别" = j."操作类别"
                                                     AND k."金额" = j."实收金额"))")),
             0);
    QCOMPARE(number(QStringLiteral(
                 R"(SELECT COUNT(*) FROM "收款记录" k WHERE NOT EXISTS (
                        SELECT 1 FROM "流水" j WHERE j."备注" = k."备注" AND j."操作类别" = k."类别"))")),
             0);

    const QSet<QString> journal = column(QStringLiteral(R"(SELECT "备注" FROM "流水")"));
    for (const QString &tag : reports.committed)
        QVERIFY2(journal.contains(tag), qPrintable(QStringLiteral("committed save %1 is missing").arg(tag) + where));
    const QSet<QString> anywhere = journal + column(QStringLiteral(R"(SELECT "备注" FROM "收款记录")"))
                                 + column(QStringLiteral(R"(SELECT "卡号" FROM "卡信息")"));
    for (const QString &tag : reports.failed) {
        QVERIFY2(!anywhere.contains(tag) && !anywhere.contains(QStringLiteral("N") + tag),
                 qPrintable(QStringLiteral("failed save %1 left rows").arg(tag) + where));
    }
}

} // namespace

class TestCrashSuite : public QObject {
    Q_OBJECT
private slots:
    // Killed at random moments, at least 50 times: during its start, or
    // after a few saves, a few milliseconds into the next.
    void killedAtRandomMoments()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database/database.mdb"));
        QVERIFY(Database::open(path).ok());
        Database::close();

        const quint32 seed = QRandomGenerator::global()->generate() % 100000;
        qInfo("seed %u (kill moments and bookings follow from it)", seed);
        QRandomGenerator random(seed);
        constexpr int kRounds = 60;
        Reports reports;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < kRounds; ++round) {
            runChild(path, seed * 1000 + quint32(round), {int(random.bounded(0, 6)), int(random.bounded(0, 60))}, reports);
            checkAfterKill(path, reports, round);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d kills in %.1f s, %lld saves reported committed, %lld failed",
              kRounds, timer.elapsed() / 1000.0, qint64(reports.committed.size()), qint64(reports.failed.size()));
        QVERIFY2(reports.committed.size() > kRounds, "the child booked too little to test anything");
        QVERIFY2(reports.failed.isEmpty(), qPrintable(reports.failures.join(u'\n')));
        QCOMPARE(reports.openFailures, 0);
    }

    // The disk fills up during the saves: each save completes or leaves
    // nothing, the operator reads why in Chinese, and once there is room
    // again the saves go on with nothing lost.
    void diskFillsUpDuringSaves()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("database"));
        TmpfsMount disk(folder, 512 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("disk-full round skipped: ") + disk.why()));
        const QString path = folder + QStringLiteral("/database.mdb");
        QVERIFY(Database::open(path).ok());
        Database::close();

        const quint32 seed = QRandomGenerator::global()->generate() % 100000;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        Reports reports;
        int round = 0;
        for (; round < 8; ++round) {
            bool ended = false;
            // Some lives end by themselves on the full disk, some are killed.
            const Death death = round % 2 ? Death{int(random.bounded(0, 10)), int(random.bounded(0, 60))} : Death{};
            runChild(path, seed * 1000 + quint32(round), death, reports, &ended);
            checkAfterKill(path, reports, round);
            if (QTest::currentTestFailed())
                return;
        }
        const qsizetype committedWhileFull = reports.committed.size();
        qInfo("full disk: %lld saves committed, %lld failed", qint64(committedWhileFull), qint64(reports.failed.size()));
        QVERIFY2(!reports.failed.isEmpty(), "the disk never filled up");
        QVERIFY(committedWhileFull > 0);
        const QString fullDisk = dialect::failureMessage(dialect::Failure::DiskFull);
        const bool toldWhy = std::any_of(reports.failures.begin(), reports.failures.end(),
                                         [&](const QString &text) { return text.startsWith(fullDisk); });
        QVERIFY2(toldWhy, qPrintable(reports.failures.mid(0, 5).join(u'\n')));

        // Room again: the next saves are booked, everything before is kept.
        QVERIFY(disk.resize(16 << 20));
        runChild(path, seed * 1000 + quint32(round), {1, 0}, reports);
        checkAfterKill(path, reports, round);
        QVERIFY(reports.committed.size() > committedWhileFull);
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], kChildOption) == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashSuite test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsuite.moc"
