// 10,000 payments and 10,000 recharges through the code the windows call
// (lookup, checks, password, one transaction with update and journal insert,
// commit), side by side with raw SQLite running the same statements in the
// same durability (write-ahead log, synchronous=FULL), and with the physical
// limit of one disk sync per save: a raw pwrite + fdatasync loop on the same
// filesystem. The three run in alternating chunks, so that all meet the same
// disk. Then the ledger check over the whole database, on the program's copy.
//
//   bench_transactions [folder] [operations]
//
// The database (1,000,000 cards and 5,000,000 journal rows whose sums agree
// with the balances) is generated once into <folder> (default
// /tmp/vadazored-bench) and reused; each run copies it so the sides start
// from the same file.

#include "db/cardstore.h"
#include "db/database.h"
#include "base/money.h"
#include "domain/ledger/ledgercheck.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCards = 1'000'000;
constexpr int kJournalRows = 5'000'000; // one new card row per card, the rest payments
constexpr int kChunk = 50;
constexpr qint64 kFirstRecharge = 1'000'000'000; // 100,000 yuan: enough for every payment
constexpr qint64 kGeneratedPayment = 100'000;    // 10 yuan

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray cardNumber(int i)
{
    return QByteArray::number(10'000'000 + i);
}

// The tables come from the program itself; the rows are filled in raw SQLite.
// Every card gets its new card row and collection, then payments at random;
// each balance is its first recharge less its payments, so the ledger agrees.
void generate(const QString &path)
{
    std::printf("generating %d cards and %d journal rows in %s ...\n", kCards, kJournalRows, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    if (!Database::open(path).ok()) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    Database::close();
    QRandomGenerator random(42);
    std::vector<int> paidBy(kJournalRows - kCards);
    std::vector<int> payments(kCards, 0);
    for (int &card : paidBy) {
        card = int(random.bounded(kCards));
        ++payments[size_t(card)];
    }

    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr),
          db, "begin");
    sqlite3_stmt *card = nullptr;
    check(sqlite3_prepare_v2(db,
                             R"(INSERT INTO "卡信息" ("卡号","金额","使用单位","姓名","性别","密码","备注") VALUES (?,?,?,?,?,?,?))",
                             -1, &card, nullptr),
          db, "prepare card");
    sqlite3_stmt *journal = nullptr;
    check(sqlite3_prepare_v2(db,
                             R"(INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人") VALUES (?,?,?,?,?,?,?,?,?,?,?))",
                             -1, &journal, nullptr),
          db, "prepare journal");
    sqlite3_stmt *collection = nullptr;
    check(sqlite3_prepare_v2(db,
                             R"(INSERT INTO "收款记录" ("备注","金额","日期","时间","类别","经手人") VALUES (?,?,?,?,?,?))",
                             -1, &collection, nullptr),
          db, "prepare collection");
    const auto addJournal = [&](const QByteArray &number, qint64 amount, const char *category, const QByteArray &date) {
        sqlite3_bind_int64(journal, 1, amount);
        sqlite3_bind_text(journal, 2, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 3, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 4, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 5, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 6, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 7, category, -1, SQLITE_STATIC);
        sqlite3_bind_int64(journal, 8, amount);
        sqlite3_bind_text(journal, 9, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 10, "12:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 11, "0001", -1, SQLITE_STATIC);
        check(sqlite3_step(journal), db, "insert journal");
        sqlite3_reset(journal);
    };
    const QByteArray firstDay = QDate(2020, 1, 1).toString(Qt::ISODate).toUtf8();
    for (int i = 0; i < kCards; ++i) {
        const QByteArray number = cardNumber(i);
        sqlite3_bind_text(card, 1, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(card, 2, kFirstRecharge - kGeneratedPayment * payments[size_t(i)]);
        sqlite3_bind_text(card, 3, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 4, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 5, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 6, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 7, "", -1, SQLITE_STATIC);
        check(sqlite3_step(card), db, "insert card");
        sqlite3_reset(card);
        addJournal(number, kFirstRecharge, "新卡充值", firstDay);
        sqlite3_bind_text(collection, 1, "", -1, SQLITE_STATIC);
        sqlite3_bind_int64(collection, 2, kFirstRecharge);
        sqlite3_bind_text(collection, 3, firstDay.constData(), int(firstDay.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(collection, 4, "12:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 5, "新卡充值", -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 6, "0001", -1, SQLITE_STATIC);
        check(sqlite3_step(collection), db, "insert collection");
        sqlite3_reset(collection);
    }
    for (size_t i = 0; i < paidBy.size(); ++i) {
        const QByteArray date = QDate(2020, 1, 2).addDays(qint64(i / 3000)).toString(Qt::ISODate).toUtf8();
        addJournal(cardNumber(paidBy[i]), -kGeneratedPayment, "刷卡消费", date);
    }
    sqlite3_finalize(card);
    sqlite3_finalize(journal);
    sqlite3_finalize(collection);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    std::printf("generated in %.1f s\n", t.elapsed() / 1000.0);
}

// The physical limit: one 4 KiB write and one fdatasync per save, on a file
// beside the databases, rewriting the same few blocks as a write-ahead log
// does once it is in use.
class SyncLoop {
public:
    explicit SyncLoop(const QString &path)
        : m_path(path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (m_fd < 0) {
            std::perror("sync loop file");
            std::exit(1);
        }
        m_page.fill('x', 4096);
        for (int i = 0; i < kBlocks; ++i)
            save();
    }
    ~SyncLoop()
    {
        ::close(m_fd);
        QFile::remove(m_path);
    }
    void save()
    {
        const off_t offset = off_t(m_next % kBlocks) * off_t(m_page.size());
        if (::pwrite(m_fd, m_page.constData(), size_t(m_page.size()), offset) != m_page.size()
            || ::fdatasync(m_fd) != 0) {
            std::perror("sync loop");
            std::exit(1);
        }
        ++m_next;
    }

private:
    static constexpr int kBlocks = 64;
    QString m_path;
    int m_fd = -1;
    QByteArray m_page;
    qint64 m_next = 0;
};

// The program's side: the code the payment and recharge windows call.
class ProgramSide {
public:
    explicit ProgramSide(const QString &path)
    {
        if (!Database::open(path).ok())
            std::exit(1);
    }
    ~ProgramSide() { Database::close(); }

    void pay(const QString &number)
    {
        const auto card = CardStore::find(number);
        if (!card || !card.value())
            std::exit(2);
        const auto checked = CardPayment::checkSave(card.value()->balance, QStringLiteral("12.5"));
        const auto password = CardPayment::passwordMatches(number, QString());
        if (!checked || checked->kind != CardPayment::Check::Kind::Ok || !password || !password.value().value_or(false))
            std::exit(3);
        CardRecord holder = *card.value();
        holder.remark = QStringLiteral("午餐");
        const auto booked = CardPayment::book({holder, checked->amount, QStringLiteral("0001")}, {});
        if (!booked || booked->outcome != CardPayment::Outcome::Paid)
            std::exit(4);
    }

    void recharge(const QString &number)
    {
        const auto card = CardStore::find(number);
        if (!card || !card.value())
            std::exit(2);
        const auto newBalance = CardRecharge::newBalance(card.value()->balance, QStringLiteral("100"));
        const auto amount = Money::parse(QStringLiteral("100"));
        const auto received = Money::parse(QStringLiteral("80"));
        if (!newBalance || !amount || !received)
            std::exit(3);
        CardRecord holder = *card.value();
        holder.remark = QStringLiteral("充值");
        const auto booked = CardRecharge::book({holder, amount.value(), received.value(), QStringLiteral("0001")}, {});
        if (!booked || booked->outcome != CardRecharge::Outcome::Recharged)
            std::exit(4);
    }
};

// Raw SQLite: the same logical saves, prepared once, on a second copy of the
// file: the program's statements word for word (the lookup, the password,
// the guarded update answering the balance it leaves, the journal row with
// its booking id, the collection), in the same transactions, on the same
// tables and indexes, in the same journal mode and durability.
class RawSide {
public:
    explicit RawSide(const QString &path)
    {
        check(sqlite3_open(path.toUtf8().constData(), &m_db), m_db, "open");
        check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
              m_db, "pragma");
        m_select = prepare(R"(SELECT "卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注" FROM "卡信息" WHERE "卡号" = :number)");
        m_password = prepare(R"(SELECT "密码" FROM "卡信息" WHERE "卡号" = :number)");
        m_begin = prepare("BEGIN");
        m_commit = prepare("COMMIT");
        m_debit = prepare(R"(UPDATE "卡信息" SET "金额" = "金额" - :amount WHERE "卡号" = :number AND "金额" >= :covered
       RETURNING "金额")");
        m_credit = prepare(R"(UPDATE "卡信息" SET "金额" = "金额" + :amount, "使用单位" = :organisation, "姓名" = :name,
       "性别" = :sex, "备注" = :remark
       WHERE "卡号" = :number AND "金额" + :added BETWEEN :lowest AND :highest
       RETURNING "金额")");
        m_journal = prepare(R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人", "记账号")
       VALUES (:received, :name, :sex, :remark, :number, :organisation, :category, :amount, :date, :time, :handler, :booking))");
        m_collection = prepare(R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人")
       VALUES (:remark, :amount, :date, :time, :category, :handler))");
    }
    ~RawSide()
    {
        for (sqlite3_stmt *s : {m_select, m_password, m_begin, m_commit, m_debit, m_credit, m_journal, m_collection})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    sqlite3 *handle() const { return m_db; }

    void pay(const QByteArray &number)
    {
        lookup(number);
        bindText(m_password, 1, number);
        run(m_password);
        run(m_begin);
        sqlite3_bind_int64(m_debit, 1, 125000);
        bindText(m_debit, 2, number);
        sqlite3_bind_int64(m_debit, 3, 125000);
        if (step(m_debit) != SQLITE_ROW)
            std::exit(4);
        sqlite3_reset(m_debit);
        insertJournal(number, -125000, -125000, "刷卡消费");
        run(m_commit);
    }

    void recharge(const QByteArray &number)
    {
        lookup(number);
        run(m_begin);
        sqlite3_bind_int64(m_credit, 1, 1000000);
        sqlite3_bind_text(m_credit, 2, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_credit, 3, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_credit, 4, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_credit, 5, "充值", -1, SQLITE_STATIC);
        bindText(m_credit, 6, number);
        sqlite3_bind_int64(m_credit, 7, 1000000);
        sqlite3_bind_int64(m_credit, 8, -Money::kMaxUnits);
        sqlite3_bind_int64(m_credit, 9, Money::kMaxUnits);
        if (step(m_credit) != SQLITE_ROW)
            std::exit(4);
        sqlite3_reset(m_credit);
        const Moment now = moment();
        sqlite3_bind_text(m_collection, 1, "充值", -1, SQLITE_STATIC);
        sqlite3_bind_int64(m_collection, 2, 800000);
        bindText(m_collection, 3, now.date);
        bindText(m_collection, 4, now.time);
        sqlite3_bind_text(m_collection, 5, "旧卡充值", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_collection, 6, "0001", -1, SQLITE_STATIC);
        run(m_collection);
        insertJournal(number, 800000, 1000000, "旧卡充值", "充值", now);
        run(m_commit);
    }

private:
    struct Moment {
        QByteArray date, time;
    };
    static Moment moment()
    {
        const QDateTime now = QDateTime::currentDateTime();
        return {now.date().toString(Qt::ISODate).toUtf8(), now.time().toString(QStringLiteral("HH:mm:ss")).toUtf8()};
    }
    // A booking id of the program's form: 128 random bits as 32 hex digits.
    static QByteArray bookingId()
    {
        quint64 bits[2];
        QRandomGenerator::system()->fillRange(bits);
        return QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toHex();
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        check(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), m_db, sql);
        return s;
    }
    static void bindText(sqlite3_stmt *s, int index, const QByteArray &text)
    {
        sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int step(sqlite3_stmt *s)
    {
        const int rc = sqlite3_step(s);
        check(rc, m_db, sqlite3_sql(s));
        return rc;
    }
    void run(sqlite3_stmt *s)
    {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        check(rc, m_db, sqlite3_sql(s));
        sqlite3_reset(s);
    }
    void lookup(const QByteArray &number)
    {
        bindText(m_select, 1, number);
        if (sqlite3_step(m_select) != SQLITE_ROW)
            std::exit(2);
        sqlite3_reset(m_select);
    }
    void insertJournal(const QByteArray &number, qint64 received, qint64 amount, const char *category,
                       const char *remark = "午餐", const Moment &now = moment())
    {
        const QByteArray booking = bookingId();
        sqlite3_bind_int64(m_journal, 1, received);
        sqlite3_bind_text(m_journal, 2, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_journal, 3, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_journal, 4, remark, -1, SQLITE_STATIC);
        bindText(m_journal, 5, number);
        sqlite3_bind_text(m_journal, 6, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_journal, 7, category, -1, SQLITE_STATIC);
        sqlite3_bind_int64(m_journal, 8, amount);
        bindText(m_journal, 9, now.date);
        bindText(m_journal, 10, now.time);
        sqlite3_bind_text(m_journal, 11, "0001", -1, SQLITE_STATIC);
        bindText(m_journal, 12, booking);
        run(m_journal);
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_select = nullptr, *m_password = nullptr, *m_begin = nullptr, *m_commit = nullptr,
                 *m_debit = nullptr, *m_credit = nullptr, *m_journal = nullptr, *m_collection = nullptr;
};

// Pages a connection has written (to the write-ahead log: the pages of its
// commits) since its opening.
long long pagesWritten(sqlite3 *db)
{
    int now = 0, highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &now, &highest, 0);
    return now;
}

sqlite3 *programHandle()
{
    const QVariant v = Database::connection().driver()->handle();
    return *static_cast<sqlite3 *const *>(v.constData());
}

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// What a side booked beyond the master's rows, for checking that both sides
// did the same logical work.
struct SideTotals {
    qint64 journalRows = 0, journalSum = 0, receivedSum = 0, bookings = 0, distinctBookings = 0;
    qint64 collections = 0, collectionSum = 0, balances = 0;
    bool operator==(const SideTotals &) const = default;
};

SideTotals bookedIn(const QString &path, qint64 journalTop, qint64 collectionTop)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    SideTotals b;
    const auto read = [&](const QByteArray &sql, std::initializer_list<qint64 *> into) {
        sqlite3_stmt *s = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db, sql.constData());
        if (sqlite3_step(s) != SQLITE_ROW)
            check(SQLITE_ERROR, db, sql.constData());
        int i = 0;
        for (qint64 *v : into)
            *v = sqlite3_column_int64(s, i++);
        sqlite3_finalize(s);
    };
    read(R"(SELECT COUNT(*), COALESCE(SUM("金额"), 0), COALESCE(SUM("实收金额"), 0), COUNT("记账号"), COUNT(DISTINCT "记账号") FROM "流水" WHERE "id" > )"
             + QByteArray::number(journalTop),
         {&b.journalRows, &b.journalSum, &b.receivedSum, &b.bookings, &b.distinctBookings});
    read(R"(SELECT COUNT(*), COALESCE(SUM("金额"), 0) FROM "收款记录" WHERE "id" > )" + QByteArray::number(collectionTop),
         {&b.collections, &b.collectionSum});
    read(R"(SELECT SUM("金额") FROM "卡信息")", {&b.balances});
    sqlite3_close(db);
    return b;
}

qint64 topId(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = QByteArray(R"(SELECT MAX("id") FROM ")") + table + '"';
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db, "max id");
    sqlite3_step(s);
    const qint64 top = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return top;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vadazored-bench");
    const int operations = argc > 2 ? std::atoi(argv[2]) : 10'000;
    QDir().mkpath(folder);
    // The layout's version is in the name: a master of an earlier layout is
    // not reused (its copies would be upgraded at every run).
    const QString master = folder + QStringLiteral("/transactions-master-v1.mdb");
    if (!QFile::exists(master))
        generate(master);

    const QString programCopy = folder + QStringLiteral("/transactions-program.mdb");
    const QString rawCopy = folder + QStringLiteral("/transactions-raw.mdb");
    for (const QString &copy : {programCopy, rawCopy}) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(copy + suffix);
        if (!QFile::copy(master, copy))
            return 1;
    }
    const qint64 journalTop = topId(master, "流水");
    const qint64 collectionTop = topId(master, "收款记录");
    std::printf("%d payments and %d recharges, %d cards, %d journal rows, write-ahead log, synchronous=FULL\n",
                operations, operations, kCards, kJournalRows);
    std::printf("(the sides run in alternating chunks of %d, each side first in turn, so that all meet the same disk)\n", kChunk);
    std::printf("raw SQLite: the program's statements word for word, prepared once: the card looked up, its password "
                "read, then in one transaction the guarded update answering the balance (RETURNING), the collection "
                "(recharge) and the journal row with a booking id of the program's form\n");
    struct Side {
        double wallNs = 0, cpuNs = 0;
        long long pages = 0;
    };
    Side syncPay, syncRecharge, rawPay, rawRecharge, programPay, programRecharge;
    {
        SyncLoop sync(folder + QStringLiteral("/sync-loop.bin"));
        RawSide raw(rawCopy);
        ProgramSide program(programCopy);
        sqlite3 *programDb = programHandle();
        QRandomGenerator rawRandom(7), programRandom(7);
        const auto measure = [](Side &side, sqlite3 *db, const auto &work) {
            QElapsedTimer t;
            const long long pagesBefore = db ? pagesWritten(db) : 0;
            const double cpuBefore = threadCpuNs();
            t.start();
            work();
            side.wallNs += double(t.nsecsElapsed());
            side.cpuNs += threadCpuNs() - cpuBefore;
            side.pages += db ? pagesWritten(db) - pagesBefore : 0;
        };
        for (int kind = 0; kind < 2; ++kind) {
            const bool paying = kind == 0;
            for (int done = 0, chunk = 0; done < operations; done += kChunk, ++chunk) {
                const int n = std::min(kChunk, operations - done);
                const auto syncs = [&] {
                    measure(paying ? syncPay : syncRecharge, nullptr, [&] {
                        for (int i = 0; i < n; ++i)
                            sync.save();
                    });
                };
                const auto raws = [&] {
                    measure(paying ? rawPay : rawRecharge, raw.handle(), [&] {
                        for (int i = 0; i < n; ++i) {
                            const QByteArray number = cardNumber(int(rawRandom.bounded(kCards)));
                            paying ? raw.pay(number) : raw.recharge(number);
                        }
                    });
                };
                const auto programs = [&] {
                    measure(paying ? programPay : programRecharge, programDb, [&] {
                        for (int i = 0; i < n; ++i) {
                            const QString number = QString::fromLatin1(cardNumber(int(programRandom.bounded(kCards))));
                            paying ? program.pay(number) : program.recharge(number);
                        }
                    });
                };
                // Each side first in every third chunk, so that none always
                // meets the disk (and the processor) after the same other.
                switch (chunk % 3) {
                case 0: syncs(); raws(); programs(); break;
                case 1: raws(); programs(); syncs(); break;
                default: programs(); syncs(); raws(); break;
                }
            }
        }
    }
    const auto perSecond = [operations](const Side &side) { return operations / (side.wallNs / 1e9); };
    std::printf("                 sync loop    raw SQLite    vadazored    to raw SQLite    to the sync loop\n");
    std::printf("  payments/s   %10.1f   %10.1f   %10.1f    %.2f (>= 0.95)    %.2f (>= 0.80)\n", perSecond(syncPay),
                perSecond(rawPay), perSecond(programPay), perSecond(programPay) / perSecond(rawPay),
                perSecond(programPay) / perSecond(syncPay));
    std::printf("  recharges/s  %10.1f   %10.1f   %10.1f    %.2f (>= 0.95)    %.2f (>= 0.80)\n", perSecond(syncRecharge),
                perSecond(rawRecharge), perSecond(programRecharge), perSecond(programRecharge) / perSecond(rawRecharge),
                perSecond(programRecharge) / perSecond(syncRecharge));
    std::printf("  (sync loop: one 4 KiB pwrite and one fdatasync per save, in the same chunks: the physical limit)\n");
    const auto perSave = [operations](const Side &side) { return side.wallNs / operations / 1000.0; };
    const auto cpuPerSave = [operations](const Side &side) { return side.cpuNs / operations / 1000.0; };
    const auto pagesPerSave = [operations](const Side &side) { return double(side.pages) / operations; };
    std::printf("  per save (us wall / us CPU / pages written to the log):\n");
    std::printf("    payment    sync loop %7.1f / %6.1f        raw %7.1f / %6.1f / %.2f    vadazored %7.1f / %6.1f / %.2f\n",
                perSave(syncPay), cpuPerSave(syncPay), perSave(rawPay), cpuPerSave(rawPay), pagesPerSave(rawPay),
                perSave(programPay), cpuPerSave(programPay), pagesPerSave(programPay));
    std::printf("    recharge   sync loop %7.1f / %6.1f        raw %7.1f / %6.1f / %.2f    vadazored %7.1f / %6.1f / %.2f\n",
                perSave(syncRecharge), cpuPerSave(syncRecharge), perSave(rawRecharge), cpuPerSave(rawRecharge),
                pagesPerSave(rawRecharge), perSave(programRecharge), cpuPerSave(programRecharge),
                pagesPerSave(programRecharge));
    const SideTotals rawTotals = bookedIn(rawCopy, journalTop, collectionTop);
    const SideTotals programTotals = bookedIn(programCopy, journalTop, collectionTop);
    std::printf("  booked by each side: %lld journal rows (amounts %lld, received %lld, %lld booking ids, %lld distinct), "
                "%lld collections (%lld), balances total %lld: %s\n",
                programTotals.journalRows, programTotals.journalSum, programTotals.receivedSum, programTotals.bookings,
                programTotals.distinctBookings, programTotals.collections, programTotals.collectionSum,
                programTotals.balances, rawTotals == programTotals ? "the same on both sides" : "THE SIDES DIFFER");
    if (!(rawTotals == programTotals) || programTotals.journalRows != 2 * operations
        || programTotals.distinctBookings != 2 * operations) {
        std::fprintf(stderr, "raw: %lld rows, %lld, %lld, %lld bookings, %lld collections, %lld, balances %lld\n",
                     rawTotals.journalRows, rawTotals.journalSum, rawTotals.receivedSum, rawTotals.distinctBookings,
                     rawTotals.collections, rawTotals.collectionSum, rawTotals.balances);
        return 1;
    }
    std::fflush(stdout);

    // The ledger check over the whole database (target < 5 s), on the
    // program's copy after its saves: it agrees; then with three planted
    // differences, which it finds.
    if (!Database::open(programCopy).ok())
        return 1;
    for (int pass = 0; pass < 2; ++pass) {
        QElapsedTimer t;
        t.start();
        const double cpuBefore = cpuSeconds();
        const Result<LedgerReport> report = LedgerCheck::run();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        if (!report) {
            std::fprintf(stderr, "ledger check: %s\n", qPrintable(report.errorText()));
            return 1;
        }
        std::printf("  ledger check%s: %lld cards, %lld journal rows in %.2f s (%.2f s of CPU; target < 5 s): "
                    "%lld cards out of balance, %lld journal rows without their card, balances total %s yuan\n",
                    pass ? " with three planted differences" : "", report->cardCount, report->journalRowCount, seconds, cpu,
                    qint64(report->differences.size()), report->journalRowsWithoutCard(),
                    qPrintable(report->totalBalance.toString()));
        if (pass == 0) {
            QSqlQuery q(Database::connection());
            const bool planted =
                q.exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = "金额" + 1 WHERE "卡号" = '10000007')"))
                && q.exec(QStringLiteral(R"(DELETE FROM "卡信息" WHERE "卡号" = '10000008')"))
                && q.exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('X1', 10000))"));
            if (!planted)
                return 1;
        }
    }
    Database::close();
    for (const QString &copy : {programCopy, rawCopy})
        QFile::remove(copy);
    return 0;
}
