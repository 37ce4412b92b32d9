// Payments on a local PostgreSQL server: the program's own payment (lookup,
// checks, password, one transaction with the guarded debit and the journal
// row, commit) beside a raw libpq client running the same statements at the
// same synchronous_commit, with 1, 2, 4, 8, 16 and 32 counters at once. Each
// counter is a process of its own with its own connection, as at a real
// shop; the counters start together and the figure is all their payments
// over the time from the start to the last one done, with the 50th and 99th
// percentile of a save's time (from the save key to the commit: the
// password read again and the transaction), so that a chain knows how many
// counters one server carries.
//
//   bench_pg [payments per counter] [--busy N] [--rounds N] [--counters 1,2,4]
//   bench_pg lists [cards] [journal rows]
//
// --busy N runs N busy loops per core beside the counters, as on a loaded
// counter PC (the server shares the machine here). Each figure is the
// median of --rounds rounds (3), the raw client and the program in turn.
//
// The second form fills a database with 1,000,000 cards and 5,000,000
// journal rows (by default) and times the program's card list and journal
// on it (first rows with the footer sums, scrolling, a search, sorting in
// pinyin order) beside raw libpq running the same kind of statements.
//
// The server is the one VADAZORED_BENCH_PG names (a libpq connection string
// to a role that may create databases), else VADAZORED_TEST_PG; for example
//   VADAZORED_TEST_PG_FSYNC=on scripts/with-postgres.sh build/bench/bench_pg
// and with a synchronous standby beside the server:
//   VADAZORED_TEST_PG_FSYNC=on scripts/with-postgres-pair.sh build/bench/bench_pg
// A database of its own is created for the run and dropped afterwards.

#include "base/money.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "domain/transactions/cardpayment.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kCards = 10'000;
constexpr qint64 kCardBalance = 1'000'000LL * Money::kUnitsPerYuan;
constexpr qint64 kPayment = 125'000; // 12.5 yuan

[[noreturn]] void fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail);
    std::exit(1);
}

PGconn *connect(const QByteArray &conninfo)
{
    PGconn *c = PQconnectdb(conninfo.constData());
    if (PQstatus(c) != CONNECTION_OK)
        fail("connect", PQerrorMessage(c));
    return c;
}

void exec(PGconn *c, const char *statement)
{
    PGresult *r = PQexec(c, statement);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        fail(statement, PQerrorMessage(c));
    PQclear(r);
}

QByteArray scalar(PGconn *c, const char *statement)
{
    PGresult *r = PQexec(c, statement);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
        fail(statement, PQerrorMessage(c));
    const QByteArray v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

QByteArray cardNumber(int i)
{
    return QByteArray::number(10'000'000 + i);
}

QByteArray withDatabase(const QByteArray &server, const QByteArray &name)
{
    return server + " dbname='" + name + "'";
}

DatabaseSettings settingsOf(const QByteArray &conninfo)
{
    DatabaseSettings settings;
    settings.engine = DatabaseSettings::Engine::PostgreSQL;
    settings.parameters = DatabaseSettings::parseConnectionString(QString::fromUtf8(conninfo)).value();
    return settings;
}

// The tables come from the program itself (its first start on an empty
// database); the cards are filled in by the server.
void createTables(const QByteArray &conninfo, int cards)
{
    if (Status opened = Database::open(settingsOf(conninfo)); !opened)
        fail("vadazored", qPrintable(opened.errorText()));
    Database::close();
    PGconn *c = connect(conninfo);
    const QByteArray fill = QByteArrayLiteral(
        R"(INSERT INTO "卡信息" ("卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注")
           SELECT (10000000 + i)::text, )") + QByteArray::number(kCardBalance) + QByteArrayLiteral(
        R"(, (ARRAY['一车间','二车间','财务科','销售部'])[1 + i % 4],
              (ARRAY['王','李','张','刘','陈','杨','赵','黄'])[1 + i % 8] || (ARRAY['伟','芳','娜','敏','静','强','磊','军'])[1 + (i / 8) % 8],
              (ARRAY['男','女'])[1 + i % 2], '', '' FROM generate_series(0, )") + QByteArray::number(cards - 1) + ") AS i";
    exec(c, fill.constData());
    exec(c, "ANALYZE");
    PQfinish(c);
}

// One raw counter: the payment's statements, prepared once.
class RawCounter {
public:
    RawCounter(const QByteArray &conninfo, const QByteArray &synchronousCommit) : m_c(connect(conninfo))
    {
        exec(m_c, ("SET synchronous_commit = " + synchronousCommit).constData());
        prepare("select", R"(SELECT "卡号","金额","使用单位","姓名","性别","密码","备注" FROM "卡信息" WHERE "卡号" = $1)");
        prepare("password", R"(SELECT "密码" FROM "卡信息" WHERE "卡号" = $1)");
        prepare("debit", R"(UPDATE "卡信息" SET "金额" = "金额" - $1 WHERE "卡号" = $2 AND "金额" >= $3)");
        prepare("journal", R"(INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人","记账号") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12))");
    }
    ~RawCounter() { PQfinish(m_c); }

    void lookUp(const QByteArray &number) { run("select", {number}, 1); }
    void save(const QByteArray &number)
    {
        const QByteArray amount = QByteArray::number(kPayment), negative = QByteArray::number(-kPayment);
        run("password", {number}, 1);
        exec(m_c, "BEGIN");
        run("debit", {amount, number, amount}, 1);
        const QByteArray date = QDate::currentDate().toString(Qt::ISODate).toUtf8();
        const QByteArray time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
        const QByteArray booking = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        run("journal", {negative, "张三", "男", "午餐", number, "测试单位", "刷卡消费", negative, date, time, "0001", booking}, 1);
        exec(m_c, "COMMIT");
    }

private:
    void prepare(const char *name, const char *statement)
    {
        PGresult *r = PQprepare(m_c, name, statement, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(statement, PQerrorMessage(m_c));
        PQclear(r);
    }
    void run(const char *name, std::initializer_list<QByteArray> values, int rows)
    {
        std::vector<const char *> params;
        for (const QByteArray &v : values)
            params.push_back(v.constData());
        PGresult *r = PQexecPrepared(m_c, name, int(params.size()), params.data(), nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        const int got = s == PGRES_TUPLES_OK ? PQntuples(r) : std::atoi(PQcmdTuples(r));
        if ((s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) || got != rows)
            fail(name, PQerrorMessage(m_c));
        PQclear(r);
    }

    PGconn *m_c;
};

// The program's payment, as the payment window makes it: the lookup when the
// card is swiped, then at the save key the checks, the password and the
// booking.
std::optional<CardRecord> programLookUp(const QString &number)
{
    const auto card = CardStore::find(number);
    if (!card || !card.value())
        fail("lookup", qPrintable(card.errorText()));
    return *card.value();
}

void programSave(CardRecord holder)
{
    const auto checked = CardPayment::checkSave(holder.balance, QStringLiteral("12.5"));
    const auto password = CardPayment::passwordMatches(holder.number, QString());
    if (!checked || checked->kind != CardPayment::Check::Kind::Ok || !password || !password.value().value_or(false))
        fail("checks", qPrintable(checked.errorText() + password.errorText()));
    holder.remark = QStringLiteral("午餐");
    const auto booked = CardPayment::book(CardPayment::Booking{holder, checked->amount, QStringLiteral("0001")}, {});
    if (!booked || booked->outcome != CardPayment::Outcome::Paid)
        fail("payment", qPrintable(booked.errorText()));
}

// A counter process: connects, says "ready", waits for "go" on its input,
// makes its payments, says "done" and then each save's time in microseconds.
int runCounter(const QStringList &args)
{
    const QString side = args.value(0);
    const QByteArray conninfo = args.value(1).toUtf8();
    const QByteArray synchronousCommit = args.value(2).toUtf8();
    const int payments = args.value(3).toInt();
    QRandomGenerator random(args.value(4).toUInt());

    std::unique_ptr<RawCounter> raw;
    if (side == QLatin1String("raw")) {
        raw = std::make_unique<RawCounter>(conninfo, synchronousCommit);
    } else if (Status opened = Database::open(settingsOf(conninfo)); !opened) {
        fail("vadazored", qPrintable(opened.errorText()));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "go", 2) != 0)
        return 1;
    std::vector<qint64> saves;
    saves.reserve(size_t(payments));
    QElapsedTimer t;
    for (int i = 0; i < payments; ++i) {
        const QByteArray number = cardNumber(int(random.bounded(kCards)));
        if (raw) {
            raw->lookUp(number);
            t.start();
            raw->save(number);
        } else {
            const std::optional<CardRecord> card = programLookUp(QString::fromLatin1(number));
            t.start();
            programSave(*card);
        }
        saves.push_back(t.nsecsElapsed() / 1000);
    }
    std::printf("done\n");
    for (qint64 us : saves)
        std::printf("%lld\n", static_cast<long long>(us));
    std::fflush(stdout);
    return 0;
}

struct Figures {
    double perSecond = 0;
    double p50Ms = 0, p99Ms = 0; // a save's time
};

// Starts the counters, lets them go together, answers payments per second
// and the save times; nullopt when a counter failed (its message is printed).
std::optional<Figures> paymentsPerSecond(const QString &side, const QByteArray &conninfo,
                                         const QByteArray &synchronousCommit, int counters, int payments)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < counters; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--counter"), side, QString::fromUtf8(conninfo), QString::fromUtf8(synchronousCommit),
                  QString::number(payments), QString::number(1000 * counters + i)});
        processes.push_back(std::move(p));
    }
    bool ok = true;
    for (auto &p : processes) {
        while (ok && !p->canReadLine())
            ok = p->waitForReadyRead(60'000);
        ok = ok && p->readLine().startsWith("ready");
    }
    if (!ok) {
        for (auto &p : processes) {
            p->kill();
            p->waitForFinished();
        }
        return std::nullopt;
    }
    QElapsedTimer t;
    t.start();
    // (A QProcess writes only while it is waited on: each "go" is sent now,
    // not while the counters before it are waited for.)
    for (auto &p : processes) {
        p->write("go\n");
        p->waitForBytesWritten(-1);
    }
    for (auto &p : processes)
        p->closeWriteChannel();
    // The counters' output is read while they run (QProcess buffers it), so
    // that none waits on a full pipe.
    std::vector<qint64> saves;
    for (auto &p : processes) {
        ok = p->waitForFinished(1'800'000) && p->exitCode() == 0 && ok;
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        bool done = false;
        for (const QByteArray &line : lines) {
            if (line == "done")
                done = true;
            else if (done && !line.isEmpty())
                saves.push_back(line.toLongLong());
        }
        ok = ok && done;
    }
    if (!ok || saves.empty())
        return std::nullopt;
    std::sort(saves.begin(), saves.end());
    auto percentile = [&](double q) { return saves[std::min(saves.size() - 1, size_t(q * double(saves.size())))] / 1000.0; };
    return Figures{counters * payments / (t.nsecsElapsed() / 1e9), percentile(0.50), percentile(0.99)};
}

// Busy loops beside the counters, as on a loaded counter PC.
class BusyLoops {
public:
    explicit BusyLoops(int perCore)
    {
        const int n = perCore * int(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Raw libpq: a statement's rows read into nothing, in ms.
double rawMs(PGconn *c, const QByteArray &statement)
{
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(c, statement.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(statement.constData(), PQerrorMessage(c));
    PQclear(r);
    return msSince(t);
}

// The program's time is taken before the raw side runs: an argument list
// may be worked out in any order.
void listFigure(const char *what, double program, double raw)
{
    std::printf("  %-52s program %9.1f ms   raw libpq %9.1f ms\n", what, program, raw);
    std::fflush(stdout);
}

int runLists(const QByteArray &server, int cards, qint64 journalRows)
{
    const QByteArray name = "vadazored_bench_lists_" + QByteArray::number(QCoreApplication::applicationPid());
    PGconn *admin = connect(server);
    exec(admin, ("CREATE DATABASE \"" + name + "\" TEMPLATE template0 ENCODING 'UTF8'").constData());
    const QByteArray conninfo = withDatabase(server, name);
    QElapsedTimer t;
    t.start();
    createTables(conninfo, cards);
    PGconn *c = connect(conninfo);
    const QByteArray journal = QByteArrayLiteral(
        R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人")
           SELECT -125000, '张三', '男', '午餐', (10000000 + j % )") + QByteArray::number(cards) + QByteArrayLiteral(
        R"()::text, '测试单位', (ARRAY['刷卡消费','旧卡充值','新卡充值'])[1 + j % 3], -125000,
              to_char(DATE '2020-01-01' + (j % 2000), 'YYYY-MM-DD'),
              to_char(TIME '08:00' + (j % 36000) * INTERVAL '1 second', 'HH24:MI:SS'), '0001'
           FROM generate_series(0, )") + QByteArray::number(journalRows - 1) + ") AS j";
    exec(c, journal.constData());
    exec(c, "ANALYZE");
    std::printf("%d cards and %lld journal rows generated in %.0f s\n", cards, journalRows, msSince(t) / 1000);

    if (Status opened = Database::open(settingsOf(conninfo)); !opened)
        fail("vadazored", qPrintable(opened.errorText()));
    TDM1 dm;
    SqlListModel *cardList = dm.ADOQuery5;
    SqlListModel *journalList = dm.ADOQuery8;

    std::printf("card list (卡信息, %d rows)\n", cards);
    t.restart();
    if (!cardList->open(cardlists::all()))
        fail("card list", "open");
    const QString firstCard = cardList->text(0, 0);
    const QString sum = cardList->footerText(4);
    const double cardsOpened = msSince(t);
    listFigure("first rows and footer sums", cardsOpened,
               rawMs(c, R"(SELECT COUNT(*), COUNT("姓名"), SUM("金额") FROM "卡信息")")
                   + rawMs(c, R"(SELECT * FROM "卡信息" ORDER BY "id" LIMIT 256)"));
    for (int target : {cards / 2, cards - 1}) {
        t.restart();
        const QString shown = cardList->text(target, 0);
        const double program = msSince(t);
        const QByteArray page = R"(SELECT * FROM "卡信息" ORDER BY "id" LIMIT 256 OFFSET )"
            + QByteArray::number(target / SqlListModel::kPageSize * SqlListModel::kPageSize);
        listFigure(qPrintable(QStringLiteral("scroll to row %1 (%2)").arg(target).arg(shown)), program, rawMs(c, page));
    }
    t.restart();
    if (!cardList->open(cardlists::contains(QStringLiteral("姓名"), QStringLiteral("王伟"))))
        fail("card list", "search");
    const int found = cardList->rowCount();
    const double searched = msSince(t);
    listFigure(qPrintable(QStringLiteral("姓名 contains 王伟 (%1 cards)").arg(found)), searched,
               rawMs(c, R"(SELECT * FROM "卡信息" WHERE "姓名" ILIKE '%王伟%' ORDER BY "id" LIMIT 256)"));
    if (!cardList->open(cardlists::all()))
        fail("card list", "open");
    const QList<std::pair<QList<SqlListModel::SortKey>, QByteArray>> sorts{
        {{{1, Qt::AscendingOrder}}, R"("姓名" COLLATE "zh-x-icu")"},
        {{{0, Qt::DescendingOrder}}, R"("卡号" DESC)"},
        {{{4, Qt::AscendingOrder}}, R"("金额")"},
    };
    for (const auto &[keys, rawOrder] : sorts) {
        t.restart();
        if (!cardList->setSortKeys(keys))
            fail("card list", "sort");
        const QString first = cardList->text(0, keys.first().column);
        const double program = msSince(t);
        listFigure(qPrintable(QStringLiteral("sort by %1 (first: %2)")
                                  .arg(cardList->columns()[keys.first().column].field, first)),
                   program, rawMs(c, R"(SELECT "id" FROM "卡信息" ORDER BY )" + rawOrder + R"(, "id")"));
    }

    std::printf("journal (流水, %lld rows)\n", journalRows);
    // Each side reads the table and its key's index once before, so that the
    // side timed first does not read the pages the other then finds cached.
    const QByteArray lastPage = R"(SELECT * FROM "流水" ORDER BY "id" LIMIT 256 OFFSET )"
        + QByteArray::number((journalRows - 1) / SqlListModel::kPageSize * SqlListModel::kPageSize);
    rawMs(c, R"(SELECT COUNT(*), MAX("id"), SUM("金额"), SUM("实收金额") FROM "流水")");
    rawMs(c, lastPage);
    t.restart();
    if (!journalList->open(ListFilter::all()))
        fail("journal", "open");
    const QString firstRow = journalList->text(0, 0);
    const double journalOpened = msSince(t);
    listFigure("first rows and footer sums", journalOpened,
               rawMs(c, R"(SELECT COUNT(*), SUM("金额"), SUM("实收金额") FROM "流水")")
                   + rawMs(c, R"(SELECT * FROM "流水" ORDER BY "id" LIMIT 256)"));
    t.restart();
    const QString lastRow = journalList->text(int(journalRows - 1), 0);
    const double scrolled = msSince(t);
    listFigure("scroll to the last row", scrolled, rawMs(c, lastPage));
    const int dateColumn = int(std::find_if(journalList->columns().begin(), journalList->columns().end(),
                                            [](const auto &col) { return col.field == QStringLiteral("日期"); })
                               - journalList->columns().begin());
    t.restart();
    if (!journalList->setSortKeys({{dateColumn, Qt::DescendingOrder}}))
        fail("journal", "sort");
    const QString latest = journalList->text(0, dateColumn);
    const double sorted = msSince(t);
    listFigure(qPrintable(QStringLiteral("sort by 日期, latest first (%1)").arg(latest)), sorted,
               rawMs(c, R"(SELECT "id" FROM "流水" ORDER BY "日期" DESC, "id" DESC)"));
    Q_UNUSED(firstCard);
    Q_UNUSED(sum);
    Q_UNUSED(firstRow);
    Q_UNUSED(lastRow);

    Database::close();
    PQfinish(c);
    exec(admin, ("DROP DATABASE \"" + name + "\" WITH (FORCE)").constData());
    PQfinish(admin);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--counter") == 0) {
        QCoreApplication app(argc, argv);
        return runCounter(QCoreApplication::arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    QByteArray server = qgetenv("VADAZORED_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("VADAZORED_TEST_PG");
    if (server.isEmpty()) {
        std::fprintf(stderr, "Set VADAZORED_BENCH_PG to a libpq connection string (a role that may create\n"
                             "databases), or run: scripts/with-postgres.sh build/bench/bench_pg\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "lists") == 0)
        return runLists(server, argc > 2 ? std::atoi(argv[2]) : 1'000'000, argc > 3 ? std::atoll(argv[3]) : 5'000'000);
    int payments = 1'000, busyPerCore = 0, rounds = 3;
    QList<int> counterCounts{1, 2, 4, 8, 16, 32};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            busyPerCore = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--counters") == 0 && i + 1 < argc) {
            counterCounts.clear();
            for (const QByteArray &n : QByteArray(argv[++i]).split(','))
                counterCounts << n.toInt();
        } else {
            payments = std::atoi(argv[i]);
        }
    }

    const QByteArray name = "vadazored_bench_" + QByteArray::number(QCoreApplication::applicationPid());
    PGconn *admin = connect(server);
    exec(admin, ("CREATE DATABASE \"" + name + "\" TEMPLATE template0 ENCODING 'UTF8'").constData());
    const QByteArray conninfo = withDatabase(server, name);
    createTables(conninfo, kCards);

    // The program's connection keeps the server's synchronous_commit; the raw
    // client is set to the same.
    PGconn *probe = connect(conninfo);
    const QByteArray synchronousCommit = scalar(probe, "SHOW synchronous_commit");
    const QByteArray fsync = scalar(probe, "SHOW fsync");
    const QByteArray version = scalar(probe, "SHOW server_version");
    const QByteArray standbys = scalar(probe, "SELECT COALESCE(string_agg(application_name || ' (' || sync_state || ')', ', '), 'none') "
                                              "FROM pg_stat_replication");
    PQfinish(probe);

    std::printf("PostgreSQL %s, synchronous_commit=%s, fsync=%s, standby: %s; %d cards; %d payments per counter; "
                "%d busy loop(s) per core; the median of %d rounds, raw and program in turn\n",
                version.constData(), synchronousCommit.constData(), fsync.constData(), standbys.constData(), kCards,
                payments, busyPerCore, rounds);
    std::printf("  counters | raw libpq: pay/s  save p50  save p99 | vadazored: pay/s  save p50  save p99 | ratio\n");
    std::unique_ptr<BusyLoops> busy;
    if (busyPerCore > 0)
        busy = std::make_unique<BusyLoops>(busyPerCore);
    // The round of the median payments per second (a busy machine makes
    // single rounds scatter).
    auto median = [](std::vector<Figures> &all) -> std::optional<Figures> {
        if (all.empty())
            return std::nullopt;
        std::sort(all.begin(), all.end(), [](const Figures &a, const Figures &b) { return a.perSecond < b.perSecond; });
        return all[all.size() / 2];
    };
    for (int counters : counterCounts) {
        std::vector<Figures> raws, programs;
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            const auto r = paymentsPerSecond(QStringLiteral("raw"), conninfo, synchronousCommit, counters, payments);
            const auto p = paymentsPerSecond(QStringLiteral("program"), conninfo, synchronousCommit, counters, payments);
            failed = !r || !p;
            if (r)
                raws.push_back(*r);
            if (p)
                programs.push_back(*p);
        }
        const auto raw = failed ? std::nullopt : median(raws);
        const auto program = failed ? std::nullopt : median(programs);
        auto figures = [](const std::optional<Figures> &f) {
            if (!f)
                return QByteArray("           failed                ");
            return QByteArray::number(f->perSecond, 'f', 0).rightJustified(16) + " "
                + (QByteArray::number(f->p50Ms, 'f', 2) + " ms").rightJustified(9) + " "
                + (QByteArray::number(f->p99Ms, 'f', 2) + " ms").rightJustified(9);
        };
        std::printf("  %8d | %s | %s | %s%s\n", counters, figures(raw).constData(), figures(program).constData(),
                    raw && program ? QByteArray::number(program->perSecond / raw->perSecond, 'f', 2).constData() : "-",
                    counters <= 8 ? "  (target >= 0.80)" : "");
        std::fflush(stdout);
    }
    busy.reset();
    exec(admin, ("DROP DATABASE \"" + name + "\" WITH (FORCE)").constData());
    PQfinish(admin);
    return 0;
}
