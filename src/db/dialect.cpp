#include "db/dialect.h"

#include <QFile>
#include <QFileInfo>
#include "db/pgcursor.h"
#include "db/pgstreamcursor.h"
#include "db/rowcursor.h"
#include "db/sqlitestatement.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVarLengthArray>

#include <memory>
#include <string_view>

#include <poll.h>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace dialect {

namespace {

// Durability. With a write-ahead log a commit appends the save's pages to the
// log beside the file and syncs the log once (synchronous=FULL): a committed
// save survives a crash or a power cut, an interrupted one is not in the log
// and is gone at the next open. The log is folded back into the file as it
// grows and when the program closes. A file the log cannot work on (a
// folder without shared memory, say) keeps the rollback journal, which is as
// safe and only slower.
const QString kWriteAheadLog = QStringLiteral("PRAGMA journal_mode=WAL");
const QString kRollbackJournal = QStringLiteral("PRAGMA journal_mode=DELETE");
const QString kSynchronous = QStringLiteral("PRAGMA synchronous=FULL");
const QString kCheckpoint = QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");
const QString kJournalModeNow = QStringLiteral("PRAGMA journal_mode");
const QString kTakeWriteLock = QStringLiteral("BEGIN IMMEDIATE");
const QString kLetGoWriteLock = QStringLiteral("ROLLBACK");
const QString kSchemaVersion = QStringLiteral("PRAGMA user_version");
const QString kIntegrityCheck = QStringLiteral("PRAGMA integrity_check");
const QString kQuickCheck = QStringLiteral("PRAGMA quick_check");

// The sort key function of the lists' text order.
const char kTextOrderFunction[] = "vadazored_pinyin_key";
// Chinese collation of the Unicode standard's data: pinyin order for Chinese
// characters, then Latin letters and digits as a Chinese reader expects.
const char kTextOrderLocale[] = "zh";

// The engine's own words of an error.
QString engineWords(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString queryError(const QSqlQuery &q, const QString &fallback)
{
    return q.lastError().isValid() ? errorText(q.lastError()) : fallback;
}

// The engine's handle behind Qt's connection.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The collation's sort key of UTF-8 text, without its terminating zero (a
// shorter key that is a prefix of a longer one sorts first either way),
// appended to key; false when the text cannot be sorted.
bool appendPinyinKey(UCollator *collator, const char *utf8, int bytes, QByteArray &key)
{
    QVarLengthArray<UChar, 256> text(bytes + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8Lenient(text.data(), int32_t(text.size()), &length, utf8, bytes, &status);
    if (U_FAILURE(status))
        return false;
    const qsizetype start = key.size();
    constexpr int32_t kRoom = 64;
    key.resize(start + kRoom);
    int32_t needed = ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t *>(key.data() + start),
                                     kRoom);
    if (needed > kRoom) {
        key.resize(start + needed);
        needed = ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t *>(key.data() + start),
                                 needed);
    }
    if (needed <= 0) {
        key.resize(start);
        return false;
    }
    key.resize(start + needed - 1);
    return true;
}

// vadazored_pinyin_key(text): the collation's sort key of the text, as a blob
// whose byte order is the text order; no value gives no value. Computed once
// per row when a list is sorted, then the engine compares bytes only.
void pinyinKey(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char *utf8 = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    auto *collator = static_cast<UCollator *>(sqlite3_user_data(context));
    thread_local QByteArray key;
    key.resize(0);
    if (!appendPinyinKey(collator, utf8, bytes, key)) {
        sqlite3_result_error(context, "cannot sort the text", -1);
        return;
    }
    sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// The same order worked out in the program, with the very keys of the
// function above.
class PinyinKeys final : public dialect::TextOrderKeys {
public:
    explicit PinyinKeys(UCollator *collator) : m_collator(collator) {}
    ~PinyinKeys() override { ucol_close(m_collator); }
    bool append(QByteArrayView utf8, QByteArray &key) override
    {
        return appendPinyinKey(m_collator, utf8.data(), int(utf8.size()), key);
    }
    std::optional<int> compare(QByteArrayView a, QByteArrayView b) override
    {
        // Texts of digits alone (card numbers) are in the order of their
        // bytes: the digits' own order, a shorter text before a longer one
        // that begins with it.
        if (digitsOnly(a) && digitsOnly(b)) {
            const int compared = std::string_view(a.data(), size_t(a.size()))
                                     .compare(std::string_view(b.data(), size_t(b.size())));
            return compared < 0 ? -1 : compared > 0 ? 1 : 0;
        }
        // Read as the key function reads them.
        const auto units = [](QByteArrayView utf8, QVarLengthArray<UChar, 128> &text) -> std::optional<int32_t> {
            text.resize(utf8.size() + 1);
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8Lenient(text.data(), int32_t(text.size()), &length, utf8.data(), int32_t(utf8.size()),
                                 &status);
            if (U_FAILURE(status))
                return std::nullopt;
            return length;
        };
        const std::optional<int32_t> lengthA = units(a, m_a);
        const std::optional<int32_t> lengthB = units(b, m_b);
        if (!lengthA || !lengthB)
            return std::nullopt;
        return int(ucol_strcoll(m_collator, m_a.data(), *lengthA, m_b.data(), *lengthB));
    }

private:
    static bool digitsOnly(QByteArrayView text)
    {
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    }

    UCollator *m_collator;
    QVarLengthArray<UChar, 128> m_a, m_b;
};

void closeCollator(void *collator)
{
    ucol_close(static_cast<UCollator *>(collator));
}

Status registerTextOrder(QSqlDatabase &db)
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return Error{QStringLiteral("数据库连接不是 SQLite 连接")};
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(kTextOrderLocale, &status);
    if (U_FAILURE(status) || !collator)
        return Error{QStringLiteral("无法载入中文排序规则：%1").arg(QString::fromLatin1(u_errorName(status)))};
    const int rc = sqlite3_create_function_v2(handle, kTextOrderFunction, 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, collator,
                                              pinyinKey, nullptr, nullptr, closeCollator);
    if (rc != SQLITE_OK)
        return Error{QString::fromUtf8(sqlite3_errmsg(handle))};
    return {};
}

Status setJournal(QSqlDatabase &db, const QString &statement, const QString &expected)
{
    QSqlQuery q(db);
    if (!q.exec(statement) || !q.next())
        return Error{queryError(q, QStringLiteral("无法设置数据库日志模式"))};
    if (q.value(0).toString().compare(expected, Qt::CaseInsensitive) != 0)
        return Error{QStringLiteral("无法设置数据库日志模式")};
    return {};
}

Status exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        return Error{errorText(q.lastError())};
    return {};
}

struct KnownText {
    const char *text;
    Failure failure;
};
// The engine's own texts of the failures, for errors that come without the
// engine's code (a failed commit, as Qt reports it).
const KnownText kKnownTexts[] = {
    {"readonly database", Failure::ReadOnly},
    {"access permission denied", Failure::ReadOnly},
    {"database or disk is full", Failure::DiskFull},
    {"database is locked", Failure::Busy},
    {"database table is locked", Failure::Busy},
    {"disk i/o error", Failure::IoError},
    {"unable to open database file", Failure::CannotOpen},
    {"database disk image is malformed", Failure::Corrupt},
    {"file is not a database", Failure::Corrupt},
};

// A copy or a restored file is left in rollback-journal mode: whole in its one
// file, whatever mode the database it came from was in.
const char *const kOneFileMode = "PRAGMA journal_mode=DELETE";
// The full check reads every index against its table: with room for the
// pages in memory it takes about two thirds as long on a large database
// (256 MB at most, given back afterwards). The quick check, the copy of rows
// and the sorts that make indexes run slower with it: they keep the
// connection's own cache.
const QString kCheckCache = QStringLiteral("PRAGMA cache_size=-262144");
const QString kCacheSizeNow = QStringLiteral("PRAGMA cache_size");

// The cache of a transaction that writes a whole database: 128 MB at most,
// taken only as pages fill it.
const QString kCacheSize = QStringLiteral("PRAGMA cache_size");
constexpr qint64 kBulkWriteCache = -131072;

// Every database file of the engine begins with these 16 bytes.
const QByteArray kFileHeader("SQLite format 3\0", 16);

// How long a copy waits, in all, for another writer to let the database be
// read (the connection's own busy timeout).
constexpr int kCopyRetryMs = 100;
constexpr int kCopyRetries = 50;

// The engine's handle of a Qt connection over it.
QString engineText(sqlite3 *db, int code)
{
    if (db) {
        const char *message = sqlite3_errmsg(db);
        if (message && *message)
            return QString::fromUtf8(message);
    }
    return QString::fromUtf8(sqlite3_errstr(code));
}

// PostgreSQL.
//
// Card numbers and operator ids compare without regard to letter case through
// a collation of their columns, as SQLite's NOCASE does: equality, unique
// indexes and grouping alike, with the statements unchanged.
const QString kCaselessCollation = QStringLiteral("vadazored_caseless");
const QString kCreateCaselessCollation = QStringLiteral(
    R"(CREATE COLLATION IF NOT EXISTS "vadazored_caseless" (provider = icu, locale = 'und-u-ks-level2', deterministic = false))");
// Pinyin order: ICU's Chinese collation, which every PostgreSQL built with
// ICU (Debian's is) has.
const QString kPinyinCollation = QStringLiteral("zh-x-icu");
const QString kCheckCollations = QStringLiteral(
    R"(SELECT COUNT(*) FROM pg_collation WHERE collname = 'zh-x-icu')");
// The layout version rides on the card table's comment: no table of its own.
const QString kServerSchemaVersion = QStringLiteral(
    R"(SELECT obj_description(to_regclass('"卡信息"'), 'pg_class'))");
const QString kServerSchemaVersionMark = QStringLiteral("vadazored layout ");
const QString kServerSetSchemaVersion = QStringLiteral(R"(COMMENT ON TABLE "卡信息" IS 'vadazored layout %1')");
const QString kServerLockTimeout = QStringLiteral("SET lock_timeout = '%1s'");
// The server's notices (a table dropped "IF EXISTS" that was not there) are
// not the operator's business; warnings and errors still come.
const QString kServerQuietNotices = QStringLiteral("SET client_min_messages = warning");
const QString kServerTables = QStringLiteral(
    "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() ORDER BY table_name");
const QString kServerColumns = QStringLiteral(
    "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
    "AND table_name = :table ORDER BY ordinal_position");
// A standby server only reads; the user may lack the rights to write.
const QString kServerInRecovery = QStringLiteral("SELECT pg_is_in_recovery()");
const QString kServerMayWrite = QStringLiteral(
    R"(SELECT bool_and(has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')) FROM pg_class c
       WHERE c.oid IN (to_regclass('"卡信息"'), to_regclass('"流水"'), to_regclass('"收款记录"'), to_regclass('"操作员"')))");
// Serialises the making of a new database's tables between counters that
// start at once (an arbitrary key of this program's own).
const QString kServerCreationLock = QStringLiteral("SELECT pg_advisory_xact_lock(7304105513)");

// A session whose line broke: is it still there, end it. Waited for up to
// kSessionEndChecks × kSessionEndCheckMs, ended after kSessionEndPolitely checks.
const QString kServerStarted = QStringLiteral("SELECT pg_postmaster_start_time()::text");
const QString kSessionAlive = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :session");
const QString kEndSession = QStringLiteral("SELECT pg_terminate_backend(:session)");
constexpr int kSessionEndChecks = 100;
constexpr int kSessionEndPolitely = 10;
constexpr int kSessionEndCheckMs = 100;

Engine &currentEngine()
{
    static Engine e = Engine::SQLite;
    return e;
}

bool isServer()
{
    return currentEngine() == Engine::PostgreSQL;
}

PGconn *serverHandleOf(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

Status serverPrepare(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(kCheckCollations) || !q.next())
        return Error{queryError(q, QStringLiteral("无法读取数据库服务器的排序规则"))};
    if (q.value(0).toInt() == 0)
        return Error{QStringLiteral("数据库服务器没有中文排序规则“zh-x-icu”：需要用 ICU 编译的 PostgreSQL（Debian 的 postgresql 软件包即是）。")};
    if (!q.exec(kServerLockTimeout.arg(kLockTimeoutSeconds)))
        return Error{errorText(q.lastError())};
    if (!q.exec(kServerQuietNotices))
        return Error{errorText(q.lastError())};
    return {};
}

// SQLSTATE classes and codes (PostgreSQL's appendix "Error Codes").
Failure serverFailureOf(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("55P03"))
        return Failure::LockTimeout; // lock_not_available
    if (code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return Failure::LockTimeout; // deadlock, serialization failure: try again
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return Failure::ConnectionLost;
    if (code == QLatin1String("53100"))
        return Failure::DiskFull;
    if (code == QLatin1String("25006") || code == QLatin1String("42501"))
        return Failure::ReadOnly; // read-only transaction (a standby), no right to write
    if (code == QLatin1String("28P01") || code == QLatin1String("28000") || code == QLatin1String("3D000"))
        return Failure::CannotOpen; // login refused, no such database
    if (code.startsWith(QLatin1String("XX")))
        return Failure::Corrupt;
    if (!code.isEmpty())
        return Failure::Other;
    // Without a code (libpq's own errors, a refused login): its words.
    const QString text = (error.databaseText() + u' ' + error.driverText()).toLower();
    if (text.contains(QLatin1String("password authentication failed"))
        || text.contains(QLatin1String("no password supplied")) || text.contains(QLatin1String("does not exist"))
        || text.contains(QLatin1String("no pg_hba.conf entry")))
        return Failure::CannotOpen;
    if (text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server"))
        || text.contains(QLatin1String("terminating connection"))
        || text.contains(QLatin1String("connection to server")) || text.contains(QLatin1String("could not send data"))
        || text.contains(QLatin1String("could not receive data")))
        return Failure::ConnectionLost;
    return Failure::Other;
}

} // namespace

void setEngine(Engine engine)
{
    currentEngine() = engine;
}

Engine engine()
{
    return currentEngine();
}

bool connectionLost(const QSqlDatabase &db)
{
    if (!isServer() || !db.isOpen())
        return false;
    PGconn *handle = serverHandleOf(db);
    return !handle || PQstatus(handle) == CONNECTION_BAD;
}

void takeIdleInput(const QSqlDatabase &db)
{
    if (!isServer() || !db.isOpen())
        return;
    PGconn *handle = serverHandleOf(db);
    // Nothing came (the usual case, asked before every action): one look at
    // the line instead of two reads that find nothing.
    if (!handle || PQstatus(handle) != CONNECTION_OK)
        return;
    pollfd line{PQsocket(handle), POLLIN, 0};
    if (line.fd >= 0 && ::poll(&line, 1, 0) == 0)
        return;
    // A server that ends the session says why, then closes the line: the
    // second read finds the close when the first found only the message.
    // (The rows of a query not read to its end yet are only kept for it.)
    for (int read = 0; read < 2; ++read) {
        if (!handle || PQstatus(handle) != CONNECTION_OK)
            return;
        PQconsumeInput(handle);
    }
}

qint64 sessionId(const QSqlDatabase &db)
{
    if (!isServer())
        return 0;
    PGconn *handle = serverHandleOf(db);
    return handle ? PQbackendPID(handle) : 0;
}

QString serverInstance(const QSqlDatabase &db)
{
    if (!isServer() || !db.isOpen())
        return {};
    QSqlQuery q(db);
    if (!q.exec(kServerStarted) || !q.next())
        return {};
    return q.value(0).toString();
}

bool onStandby(const QSqlDatabase &db)
{
    if (!isServer())
        return false;
    // Reported by the server itself at the start of the session and whenever
    // it changes (a promotion): no question asked.
    PGconn *handle = serverHandleOf(db);
    const char *standby = handle ? PQparameterStatus(handle, "in_hot_standby") : nullptr;
    return standby && qstrcmp(standby, "on") == 0;
}

Status endSession(QSqlDatabase &db, qint64 session)
{
    if (!isServer() || session == 0)
        return {};
    QSqlQuery q(db);
    for (int attempt = 0; attempt < kSessionEndChecks; ++attempt) {
        q.prepare(kSessionAlive);
        q.bindValue(QStringLiteral(":session"), session);
        if (!q.exec() || !q.next())
            return Error{queryError(q, QStringLiteral("无法询问数据库服务器"))};
        if (q.value(0).toInt() == 0)
            return {};
        if (attempt == kSessionEndPolitely) {
            q.prepare(kEndSession);
            q.bindValue(QStringLiteral(":session"), session);
            q.exec(); // may be refused: then it is waited for
        }
        QThread::msleep(kSessionEndCheckMs);
    }
    return Error{QStringLiteral("数据库服务器上原来的会话还没有结束")};
}

BulkWriteCache::BulkWriteCache(const QSqlDatabase &db)
    : m_db(db)
{
    if (engine() != Engine::SQLite)
        return;
    QSqlQuery q(m_db);
    if (!q.exec(kCacheSize) || !q.next())
        return;
    const QVariant usual = q.value(0);
    q.finish();
    if (q.exec(kCacheSize + u'=' + QString::number(kBulkWriteCache)))
        m_usual = usual;
}

BulkWriteCache::~BulkWriteCache()
{
    if (!m_usual.isValid() || !m_db.isOpen())
        return;
    QSqlQuery q(m_db);
    q.exec(kCacheSize + u'=' + QString::number(m_usual.toLongLong()));
}

QByteArray caselessKey(const QString &text)
{
    if (engine() == Engine::SQLite) {
        // NOCASE folds A-Z only.
        QString folded = text;
        for (QChar &c : folded) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        return folded.toUtf8();
    }
    // The server's "vadazored_caseless": ICU, root locale, strength secondary.
    struct Collator {
        UCollator *collator = nullptr;
        Collator()
        {
            UErrorCode status = U_ZERO_ERROR;
            collator = ucol_open("und", &status);
            if (U_FAILURE(status)) {
                collator = nullptr;
                return;
            }
            ucol_setStrength(collator, UCOL_SECONDARY);
        }
        ~Collator() { ucol_close(collator); }
    };
    static const Collator icu;
    if (!icu.collator)
        return text.toCaseFolded().toUtf8();
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(text.size());
    QByteArray key(64, Qt::Uninitialized);
    int32_t needed = ucol_getSortKey(icu.collator, units, length, reinterpret_cast<uint8_t *>(key.data()),
                                     int32_t(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(icu.collator, units, length, reinterpret_cast<uint8_t *>(key.data()),
                                 int32_t(key.size()));
    }
    key.resize(needed);
    return key;
}

QString containsCondition(const QString &subject, const QString &pattern)
{
    // SQLite's LIKE already ignores the case of Latin letters; PostgreSQL's
    // ILIKE does in the C collation (a caseless collation allows no LIKE).
    if (isServer())
        return QStringLiteral("(%1) COLLATE \"C\" ILIKE %2 ESCAPE '\\'").arg(subject, pattern);
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(subject, pattern);
}

Result<QStringList> tablesOf(QSqlDatabase &db)
{
    if (!isServer()) {
        const QStringList tables = db.tables(QSql::Tables);
        if (db.lastError().isValid())
            return Error{errorText(db.lastError())};
        return tables;
    }
    QSqlQuery q(db);
    if (!q.exec(kServerTables))
        return Error{errorText(q.lastError())};
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

Result<QStringList> columnsOf(QSqlDatabase &db, const QString &table)
{
    QStringList columns;
    if (!isServer()) {
        const QSqlRecord record = db.record(table);
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i);
        return columns;
    }
    QSqlQuery q(db);
    q.prepare(kServerColumns);
    q.bindValue(QStringLiteral(":table"), table);
    if (!q.exec())
        return Error{errorText(q.lastError())};
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

QStringList preparationStatements()
{
    if (isServer())
        return {kCreateCaselessCollation};
    return {};
}

Status holdCreationLock(QSqlDatabase &db)
{
    if (!isServer())
        return {}; // the file is made under a name of its own
    QSqlQuery q(db);
    if (!q.exec(kServerCreationLock))
        return Error{errorText(q.lastError())};
    return {};
}

QString driverName()
{
    return isServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

QString connectOptions()
{
    return isServer() ? QString() : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
}

Status prepareConnection(QSqlDatabase &db)
{
    if (isServer())
        return serverPrepare(db);
    if (Status s = exec(db, kSynchronous); !s)
        return s;
    if (!setJournal(db, kWriteAheadLog, QStringLiteral("wal")).ok()) {
        if (Status s = setJournal(db, kRollbackJournal, QStringLiteral("delete")); !s)
            return s;
    }
    return registerTextOrder(db);
}

Status prepareNewFile(QSqlDatabase &db)
{
    if (isServer())
        return {};
    if (Status s = setJournal(db, kRollbackJournal, QStringLiteral("delete")); !s)
        return s;
    return exec(db, kSynchronous);
}

Status prepareReader(QSqlDatabase &db)
{
    if (isServer())
        return serverPrepare(db);
    return registerTextOrder(db);
}

Status probeWritable(QSqlDatabase &db, Failure *failure, QString *engineText)
{
    if (isServer()) {
        QSqlQuery q(db);
        QString refusal;
        if (!q.exec(kServerInRecovery) || !q.next())
            return Error{queryError(q, QStringLiteral("无法询问数据库服务器"))};
        if (q.value(0).toBool())
            refusal = QStringLiteral("这台数据库服务器是只读的备用服务器");
        else if (!q.exec(kServerMayWrite) || !q.next())
            return Error{queryError(q, QStringLiteral("无法询问数据库服务器"))};
        else if (!q.value(0).toBool())
            refusal = QStringLiteral("数据库用户没有读写本系统各表的权限");
        if (refusal.isEmpty())
            return {};
        if (failure)
            *failure = Failure::ReadOnly;
        if (engineText)
            *engineText = refusal;
        return Error{failureMessage(Failure::ReadOnly) + QStringLiteral("\n数据库的信息：") + refusal};
    }
    QSqlQuery q(db);
    if (!q.exec(kTakeWriteLock)) {
        const QSqlError error = q.lastError();
        if (failure)
            *failure = failureOf(error);
        if (engineText)
            *engineText = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return Error{errorText(error)};
    }
    q.exec(kLetGoWriteLock);
    return {};
}

Status checkpoint(QSqlDatabase &db)
{
    if (isServer())
        return {}; // the server keeps its own log
    QSqlQuery q(db);
    if (!q.exec(kJournalModeNow) || !q.next())
        return Error{queryError(q, QStringLiteral("无法读取数据库日志模式"))};
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return {};
    // Answers (busy, log frames, frames folded back): busy when another
    // connection kept a part of the log in use.
    if (!q.exec(kCheckpoint) || !q.next())
        return Error{queryError(q, QStringLiteral("无法把预写日志写回数据库文件"))};
    if (q.value(0).toInt() != 0)
        return Error{QStringLiteral("数据库正被另一个程序使用，预写日志没有全部写回数据库文件")};
    return {};
}

QStringList companionFiles(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

QString columnType(ColumnType type)
{
    if (isServer()) {
        switch (type) {
        case ColumnType::Key:
            return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case ColumnType::Money:
            return QStringLiteral("BIGINT");
        case ColumnType::Text:
            return QStringLiteral("TEXT");
        case ColumnType::CaselessText:
            return QStringLiteral("TEXT COLLATE ") + u'"' + kCaselessCollation + u'"';
        case ColumnType::Flag:
            return QStringLiteral("BOOLEAN NOT NULL DEFAULT FALSE");
        }
        return QStringLiteral("TEXT");
    }
    switch (type) {
    case ColumnType::Key:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case ColumnType::Money:
        return QStringLiteral("INTEGER");
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::CaselessText:
        // Letters A to Z compared without regard to case, in comparisons,
        // unique indexes and grouping alike.
        return QStringLiteral("TEXT COLLATE NOCASE");
    case ColumnType::Flag:
        return QStringLiteral("BOOLEAN NOT NULL DEFAULT 0");
    }
    return QStringLiteral("TEXT");
}

Result<int> schemaVersion(QSqlDatabase &db)
{
    if (isServer()) {
        QSqlQuery q(db);
        if (!q.exec(kServerSchemaVersion) || !q.next())
            return Error{queryError(q, QStringLiteral("无法读取数据库的版本"))};
        const QString comment = q.value(0).toString();
        if (!comment.startsWith(kServerSchemaVersionMark))
            return 0;
        bool number = false;
        const int version = comment.mid(kServerSchemaVersionMark.size()).toInt(&number);
        return number ? version : 0;
    }
    QSqlQuery q(db);
    if (!q.exec(kSchemaVersion) || !q.next())
        return Error{queryError(q, QStringLiteral("无法读取数据库的版本"))};
    return q.value(0).toInt();
}

QString setSchemaVersionStatement(int version)
{
    if (isServer())
        return kServerSetSchemaVersion.arg(version);
    return kSchemaVersion + QStringLiteral(" = ") + QString::number(version);
}

QString textOrder(const QString &quotedColumn)
{
    // No value sorts with the empty text: first going up, last going down,
    // as on SQLite.
    if (isServer())
        return QStringLiteral("COALESCE(%1, '') COLLATE \"%2\"").arg(quotedColumn, kPinyinCollation);
    return QString::fromLatin1(kTextOrderFunction) + u'(' + quotedColumn + u')';
}

bool textOrderTiesNoValueWithEmpty()
{
    return isServer();
}

std::unique_ptr<TextOrderKeys> textOrderKeys()
{
    if (isServer())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(kTextOrderLocale, &status);
    if (U_FAILURE(status) || !collator)
        return nullptr;
    return std::make_unique<PinyinKeys>(collator);
}

Result<QStringList> integrityProblems(QSqlDatabase &db, Check check)
{
    if (isServer())
        return QStringList(); // the server checks its own pages
    // The full check with room for the pages in memory while it runs; the
    // connection's own cache size again afterwards, which gives the room back.
    QString cacheBefore;
    if (check == Check::Full) {
        QSqlQuery size(db);
        if (size.exec(kCacheSizeNow) && size.next())
            cacheBefore = size.value(0).toString();
        size.exec(kCheckCache);
    }
    const auto restoreCache = qScopeGuard([&db, &cacheBefore] {
        bool number = false;
        const qlonglong pages = cacheBefore.toLongLong(&number);
        if (number)
            QSqlQuery(db).exec(kCacheSizeNow + QStringLiteral(" = ") + QString::number(pages));
    });
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(check == Check::Full ? kIntegrityCheck : kQuickCheck)) {
        if (failureOf(q.lastError()) == Failure::Corrupt)
            return QStringList{engineWords(q.lastError())};
        return Error{errorText(q.lastError())};
    }
    QStringList problems;
    bool answered = false;
    while (q.next()) {
        answered = true;
        const QString line = q.value(0).toString();
        if (line != QStringLiteral("ok"))
            problems << line;
    }
    // A check that stops half-way, or says nothing, has not found the file
    // sound; one that stops on a damaged page has found what it looks for.
    if (q.lastError().isValid()) {
        if (failureOf(q.lastError()) == Failure::Corrupt)
            return problems << engineWords(q.lastError());
        return Error{errorText(q.lastError())};
    }
    if (!answered)
        return Error{QStringLiteral("数据库检查没有结果")};
    return problems;
}

namespace {

// The rows of a table, and those each index holds, counted. The table's
// own pages (NOT INDEXED), once, with the rows each partial index covers;
// each index's pages alone (INDEXED BY, with a condition on the row id,
// which keeps SQLite from counting through the smallest index instead).
const QString kCountTableRows = QStringLiteral("SELECT COUNT(*)%2 FROM %1 NOT INDEXED");
const QString kCountCovered = QStringLiteral(", COUNT(CASE WHEN %1 THEN 1 END)");
const QString kCountIndexEntries = QStringLiteral("SELECT COUNT(*) FROM %1 INDEXED BY %2 WHERE %3rowid IS NOT NULL");
const QString kIndexesHeld = QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index'");
const QString kIndexCountsDiffer = QStringLiteral("索引“%1”有 %2 项，表“%3”有 %4 行");

QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

Result<QStringList> indexProblems(QSqlDatabase &db, const QList<TableIndex> &indexes)
{
    if (isServer())
        return QStringList(); // the server checks its own pages
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QStringList problems;
    // A count stopped by a damaged page has found what it looks for: no
    // figures then.
    auto counted = [&](const QString &statement) -> Result<std::optional<QList<qint64>>> {
        if (q.exec(statement) && q.next()) {
            QList<qint64> figures;
            for (int i = 0; i < q.record().count(); ++i)
                figures << q.value(i).toLongLong();
            q.finish();
            return std::optional<QList<qint64>>(figures);
        }
        if (failureOf(q.lastError()) == Failure::Corrupt) {
            problems << engineWords(q.lastError());
            return std::optional<QList<qint64>>();
        }
        return Error{queryError(q, QStringLiteral("数据库检查没有结果"))};
    };
    if (!q.exec(kIndexesHeld)) {
        if (failureOf(q.lastError()) == Failure::Corrupt)
            return QStringList{engineWords(q.lastError())};
        return Error{errorText(q.lastError())};
    }
    QStringList held;
    while (q.next())
        held << q.value(0).toString();
    // An earlier layout may have been made without some of them.
    QList<TableIndex> present;
    QStringList tables;
    for (const TableIndex &index : indexes) {
        if (!held.contains(index.name))
            continue;
        present << index;
        if (!tables.contains(index.table))
            tables << index.table;
    }
    for (const QString &table : tables) {
        QString covered;
        QList<qsizetype> coveredBy; // each index's figure among the table's: 0 for every row
        qsizetype partial = 0;
        for (const TableIndex &index : std::as_const(present)) {
            if (index.table != table)
                continue;
            if (index.condition.isEmpty()) {
                coveredBy << 0;
            } else {
                covered += kCountCovered.arg(u'(' + index.condition + u')');
                coveredBy << ++partial;
            }
        }
        const auto rows = counted(kCountTableRows.arg(quotedName(table), covered));
        if (!rows)
            return rows.error();
        qsizetype figure = 0;
        for (const TableIndex &index : std::as_const(present)) {
            if (index.table != table)
                continue;
            const qsizetype column = coveredBy[figure++];
            const QString where = index.condition.isEmpty() ? QString() : u'(' + index.condition + QStringLiteral(") AND ");
            const auto entries = counted(kCountIndexEntries.arg(quotedName(table), quotedName(index.name), where));
            if (!entries)
                return entries.error();
            if (!rows.value() || !entries.value())
                continue;
            const qint64 expected = rows.value()->value(column);
            const qint64 found = entries.value()->value(0);
            if (expected != found)
                problems << kIndexCountsDiffer.arg(index.name).arg(found).arg(table).arg(expected);
        }
    }
    return problems;
}

QString moneyText(const QString &quotedColumn)
{
    if (isServer()) {
        QString expression = QStringLiteral(
            "(CASE WHEN $c < 0 THEN '-' ELSE '' END || (abs($c) / 10000)::text || "
            "CASE WHEN abs($c) % 10000 = 0 THEN '' "
            "ELSE rtrim('.' || lpad((abs($c) % 10000)::text, 4, '0'), '0') END)");
        return expression.replace(QStringLiteral("$c"), quotedColumn);
    }
    QString expression = QStringLiteral(
        "(CASE WHEN $c < 0 THEN '-' ELSE '' END || (abs($c) / 10000) || "
        "CASE WHEN abs($c) % 10000 = 0 THEN '' "
        "ELSE rtrim(printf('.%04d', abs($c) % 10000), '0') END)");
    return expression.replace(QStringLiteral("$c"), quotedColumn);
}

Failure failureOf(const QSqlError &error)
{
    if (!error.isValid())
        return Failure::Other;
    if (isServer())
        return serverFailureOf(error);
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff; // primary code of an extended one
    if (numeric) {
        switch (code) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return Failure::ReadOnly;
        case SQLITE_FULL:
            return Failure::DiskFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Failure::Busy;
        case SQLITE_IOERR:
            return Failure::IoError;
        case SQLITE_CANTOPEN:
            return Failure::CannotOpen;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Failure::Corrupt;
        default:
            break;
        }
    }
    const QString text = (error.databaseText() + u' ' + error.driverText()).toLower();
    for (const KnownText &known : kKnownTexts) {
        if (text.contains(QLatin1String(known.text)))
            return known.failure;
    }
    return Failure::Other;
}

QString failureMessage(Failure failure)
{
    switch (failure) {
    case Failure::Other:
        return {};
    case Failure::ReadOnly:
        if (isServer())
            return QStringLiteral("数据库服务器不允许写入：数据库用户没有写入的权限，或服务器是只读的。本次操作没有完成。");
        return QStringLiteral("数据库不能写入：数据库文件或它所在的文件夹是只读的，或磁盘有写保护。本次操作没有完成。");
    case Failure::DiskFull:
        if (isServer())
            return QStringLiteral("数据库服务器的磁盘空间已满。本次操作没有完成，请通知管理员清理服务器的磁盘空间。");
        return QStringLiteral("磁盘空间已满，不能写入数据库。本次操作没有完成，请清理磁盘空间后重试。");
    case Failure::Busy:
        return QStringLiteral("数据库正被另一个程序使用，请稍后重试。本次操作没有完成。");
    case Failure::IoError:
        return QStringLiteral("读写数据库文件时发生磁盘错误。本次操作没有完成，请检查磁盘和数据库文件。");
    case Failure::CannotOpen:
        if (isServer())
            return QStringLiteral("无法登录数据库服务器：请检查 myini.ini 的[数据库]设置中的用户名和数据库名，"
                                  "以及 ~/.pgpass 或 PGPASSWORD 中的密码。");
        return QStringLiteral("无法打开数据库文件，请检查数据库文件和它所在的文件夹是否存在、能否写入。");
    case Failure::Corrupt:
        if (isServer())
            return QStringLiteral("数据库服务器报告了内部错误，请通知管理员检查服务器。本次操作没有完成。");
        return QStringLiteral("数据库文件已损坏，请用备份恢复数据。");
    case Failure::LockTimeout:
        return QStringLiteral("要修改的数据正被另一台收银机使用，等了 %1 秒仍未空出。本次操作没有完成，请稍后重试。")
            .arg(kLockTimeoutSeconds);
    case Failure::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接断开了，本次操作没有完成。下次操作时程序会重新连接。");
    }
    return {};
}

QString containsText(const QString &text, const QString &parameter)
{
    // A server's caseless columns allow no substring search: the C collation
    // compares code points, as SQLite's instr does.
    if (isServer())
        return QStringLiteral("strpos((%1) COLLATE \"C\", %2) > 0").arg(text, parameter);
    return QStringLiteral("instr(%1, %2) > 0").arg(text, parameter);
}

QString startsWithText(const QString &text, const QString &parameter)
{
    if (isServer())
        return QStringLiteral("left((%1) COLLATE \"C\", length(%2)) = %2").arg(text, parameter);
    return QStringLiteral("substr(%1, 1, length(%2)) = %2").arg(text, parameter);
}

QString likeIgnoringAsciiCase(const QString &text, const QString &parameter)
{
    if (isServer())
        return containsCondition(text, parameter);
    // SQLite's LIKE ignores the case of ASCII letters, and only theirs.
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(text, parameter);
}

QString integerText(const QString &integer)
{
    return QStringLiteral("CAST(%1 AS TEXT)").arg(integer);
}

QString createTemporaryTextTable(const QString &table, const QString &idColumn, const QString &textColumn)
{
    if (isServer())
        return QStringLiteral("CREATE TEMP TABLE %1 (%2 BIGINT PRIMARY KEY, %3 TEXT)").arg(table, idColumn, textColumn);
    return QStringLiteral("CREATE TEMP TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT)").arg(table, idColumn, textColumn);
}

QString errorText(const QSqlError &error)
{
    const QString own = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const Failure failure = failureOf(error);
    if (failure == Failure::Other)
        return own;
    return failureMessage(failure) + QStringLiteral("\n数据库的信息：") + own;
}

bool hasDatabaseHeader(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(kFileHeader.size()) == kFileHeader;
}

Status copyDatabase(QSqlDatabase &db, const QString &path)
{
    sqlite3 *source = handleOf(db);
    if (!source)
        return Error{QStringLiteral("数据库没有打开")};
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failure;
    if (rc != SQLITE_OK) {
        failure = engineText(target, rc);
    } else if (sqlite3_backup *copy = sqlite3_backup_init(target, "main", source, "main"); !copy) {
        failure = engineText(target, sqlite3_errcode(target));
    } else {
        // The whole database in one step, so the copy is one consistent
        // state; retried while another program holds the database locked.
        for (int tries = 0;; ++tries) {
            rc = sqlite3_backup_step(copy, -1);
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries >= kCopyRetries)
                break;
            sqlite3_sleep(kCopyRetryMs);
        }
        const int finished = sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE)
            failure = QString::fromUtf8(sqlite3_errstr(rc));
        else if (finished != SQLITE_OK)
            failure = engineText(target, finished);
        // The pages were copied as they are, journal mode included: a copy of
        // a write-ahead-logged database would want a log beside it.
        else if (char *message = nullptr;
                 (rc = sqlite3_exec(target, kOneFileMode, nullptr, nullptr, &message)) != SQLITE_OK) {
            failure = message ? QString::fromUtf8(message) : engineText(target, rc);
            sqlite3_free(message);
        }
    }
    if (target && (rc = sqlite3_close(target)) != SQLITE_OK && failure.isEmpty())
        failure = QString::fromUtf8(sqlite3_errstr(rc));
    if (!failure.isEmpty())
        return Error{failure};
    return {};
}

Status distrustSchema(QSqlDatabase &db)
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return Error{QStringLiteral("数据库连接不是 SQLite 连接")};
    const int settings[] = {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, SQLITE_DBCONFIG_ENABLE_VIEW, 0,
                            SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, SQLITE_DBCONFIG_DEFENSIVE, 1};
    for (size_t i = 0; i < std::size(settings); i += 2) {
        int now = -1;
        if (sqlite3_db_config(handle, settings[i], settings[i + 1], &now) != SQLITE_OK || now != settings[i + 1])
            return Error{QStringLiteral("无法设置数据库连接：%1").arg(QString::fromUtf8(sqlite3_errmsg(handle)))};
    }
    return {};
}

namespace {

int tickStatement(void *tick)
{
    return (*static_cast<const std::function<bool()> *>(tick))() ? 0 : 1;
}

// Steps of the engine between two ticks: a few hundred microseconds.
constexpr int kStepsPerTick = 20000;

const char kCheckedValueFunction[] = "vadazored_wrong_value";

QString sqlText(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

QString storedAs(const QString &engineType)
{
    if (engineType == QLatin1String("integer"))
        return QStringLiteral("整数");
    if (engineType == QLatin1String("real"))
        return QStringLiteral("小数");
    if (engineType == QLatin1String("text"))
        return QStringLiteral("文本");
    if (engineType == QLatin1String("blob"))
        return QStringLiteral("二进制数据");
    return QStringLiteral("空值");
}

// vadazored_wrong_value(table, column, id, typeof(value), expected): fails
// the statement with a sentence that names the value.
void wrongValue(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto text = [&](int i) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(argv[i])) : QString();
    };
    const QString message = QStringLiteral("表“%1”中 id 为 %2 的行，列“%3”的值是%4，应为%5")
                                .arg(text(0), sqlite3_value_type(argv[2]) == SQLITE_NULL ? QStringLiteral("空值") : text(2),
                                     text(1), storedAs(text(3)), text(4));
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(context, utf8.constData(), int(utf8.size()));
}

} // namespace

void watchStatements(QSqlDatabase &db, const std::function<bool()> *tick)
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return;
    if (tick)
        sqlite3_progress_handler(handle, kStepsPerTick, tickStatement,
                                 const_cast<void *>(static_cast<const void *>(tick)));
    else
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

QString checkedValue(const QString &table, const QString &column, ColumnType type, bool required,
                     const QString &quotedIdColumn)
{
    const QString value = u'"' + QString(column).replace(u'"', QStringLiteral("\"\"")) + u'"';
    QString holds;
    QString expected;
    switch (type) {
    case ColumnType::Key:
        holds = QStringLiteral("typeof(%1) = 'integer'").arg(value);
        expected = QStringLiteral("整数编号");
        break;
    case ColumnType::Money:
        holds = QStringLiteral("typeof(%1) = 'integer'").arg(value);
        expected = QStringLiteral("整数金额（以万分之一元计）");
        break;
    case ColumnType::Text:
    case ColumnType::CaselessText:
        holds = QStringLiteral("typeof(%1) = 'text'").arg(value);
        expected = QStringLiteral("文本");
        break;
    case ColumnType::Flag:
        holds = QStringLiteral("(typeof(%1) = 'integer' AND %1 IN (0, 1))").arg(value);
        expected = QStringLiteral("0 或 1");
        break;
    }
    if (!required && type != ColumnType::Flag && type != ColumnType::Key)
        holds = QStringLiteral("(%1 OR %2 IS NULL)").arg(holds, value);
    return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3(%4, %5, %6, typeof(%2), %7) END")
        .arg(holds, value, QString::fromLatin1(kCheckedValueFunction), sqlText(table), sqlText(column),
             quotedIdColumn, sqlText(expected));
}

Status registerCheckedValues(QSqlDatabase &db)
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return Error{QStringLiteral("数据库连接不是 SQLite 连接")};
    if (sqlite3_create_function_v2(handle, kCheckedValueFunction, 5, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                   wrongValue, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return Error{QString::fromUtf8(sqlite3_errmsg(handle))};
    return {};
}

Status keepInOneFile(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(kOneFileMode)) || !q.next())
        return Error{q.lastError().isValid() ? errorText(q.lastError()) : QStringLiteral("无法设置数据库日志模式")};
    if (q.value(0).toString().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        return Error{QStringLiteral("无法设置数据库日志模式")};
    return {};
}

} // namespace dialect

// Reading connections and the native cursor: SQLite's own interface, on the
// handle of a Qt SQL connection.

namespace dialect {

namespace {

class SqliteCursor final : public RowCursor {
public:
    SqliteCursor(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }

    Result<bool> next() override
    {
        switch (sqlite3_step(m_statement)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            return Error{QString::fromUtf8(sqlite3_errmsg(m_db))};
        }
    }
    bool isNull(int column) const override { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const override
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        if (!bytes)
            return {};
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }
    QByteArrayView utf8(int column) const override
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};

class SqliteBulkStatement final : public BulkStatement {
public:
    SqliteBulkStatement(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}
    ~SqliteBulkStatement() override { sqlite3_finalize(m_statement); }

    Result<int> run(const QVariantList &values) override
    {
        // The texts stay in values until the statement has run: bound
        // without a copy.
        for (int i = 0; i < int(values.size()); ++i) {
            if (const int rc = bind(i + 1, values[i]); rc != SQLITE_OK)
                return failure(rc);
        }
        const int rc = sqlite3_step(m_statement);
        const int changed = sqlite3_changes(m_db);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            return failure(rc);
        return changed;
    }

private:
    int bind(int index, const QVariant &value)
    {
        if (const std::optional<int> bound = SqliteStatement::bindUnlessText(m_statement, index, value))
            return *bound;
        if (value.typeId() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(value.constData());
            // An empty text is a text, never no value.
            const void *units = text.isEmpty() ? static_cast<const void *>(u"") : text.utf16();
            return sqlite3_bind_text16(m_statement, index, units, int(text.size() * 2), SQLITE_STATIC);
        }
        const QString text = value.toString();
        return sqlite3_bind_text16(m_statement, index, text.isEmpty() ? static_cast<const void *>(u"") : text.utf16(),
                                   int(text.size() * 2), SQLITE_TRANSIENT);
    }
    // The engine's error as Qt SQL would give it, so that it reads the same.
    Error failure(int rc) const
    {
        const QSqlError error(QString(), engineText(m_db, rc), QSqlError::StatementError,
                              QString::number(sqlite3_extended_errcode(m_db)));
        return Error{errorText(error)};
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};

} // namespace

Result<std::unique_ptr<BulkStatement>> bulkStatement(const QSqlDatabase &db, const QString &statement)
{
    if (isServer())
        return std::unique_ptr<BulkStatement>(); // Qt SQL's query serves
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return std::unique_ptr<BulkStatement>();
    sqlite3_stmt *prepared = nullptr;
    const QByteArray text = statement.toUtf8();
    if (const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &prepared, nullptr);
        rc != SQLITE_OK) {
        const QSqlError error(QString(), engineText(handle, rc), QSqlError::StatementError,
                              QString::number(sqlite3_extended_errcode(handle)));
        sqlite3_finalize(prepared);
        return Error{errorText(error)};
    }
    return std::unique_ptr<BulkStatement>(std::make_unique<SqliteBulkStatement>(handle, prepared));
}

QString readingConnectOptions()
{
    if (isServer())
        return QString(); // the server's parameters come with the target
    return connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY");
}

Status prepareReadingConnection(QSqlDatabase &db)
{
    // On a server the session is not made read-only: a text sort ranks its
    // values in a temporary table, which a read-only transaction refuses.
    if (isServer())
        return serverPrepare(db);
    // A name in double quotes that names no column is an error, not a text.
    if (sqlite3 *handle = handleOf(db))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Lists read here sort their texts as the program's connection does.
    return registerTextOrder(db);
}

bool inTransaction(const QSqlDatabase &db)
{
    if (isServer()) {
        PGconn *handle = serverHandleOf(db);
        return handle && PQtransactionStatus(handle) != PQTRANS_IDLE && PQtransactionStatus(handle) != PQTRANS_UNKNOWN;
    }
    sqlite3 *handle = handleOf(db);
    return handle && sqlite3_get_autocommit(handle) == 0;
}

std::function<void()> interrupter(const QSqlDatabase &db)
{
    if (isServer()) {
        PGconn *handle = serverHandleOf(db);
        PGcancel *cancel = handle ? PQgetCancel(handle) : nullptr;
        if (!cancel)
            return {};
        std::shared_ptr<PGcancel> owned(cancel, PQfreeCancel);
        return [owned] {
            char reason[256];
            PQcancel(owned.get(), reason, sizeof reason);
        };
    }
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return {};
    return [handle] { sqlite3_interrupt(handle); };
}

Result<std::unique_ptr<RowCursor>> nativeCursor(const QSqlDatabase &db, const QString &statement,
                                                const QList<std::pair<QString, QVariant>> &bindings)
{
    if (isServer())
        return PgCursor::open(serverHandleOf(db), statement, bindings); // a query only
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return std::unique_ptr<RowCursor>();
    sqlite3_stmt *prepared = nullptr;
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &prepared, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(prepared);
        return Error{error};
    }
    auto cursor = std::make_unique<SqliteCursor>(handle, prepared);
    for (const auto &[name, value] : bindings) {
        const int index = sqlite3_bind_parameter_index(prepared, name.toUtf8().constData());
        if (index == 0)
            continue;
        int rc = SQLITE_OK;
        if (const std::optional<int> bound = SqliteStatement::bindUnlessText(prepared, index, value)) {
            rc = *bound;
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(prepared, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return Error{QString::fromUtf8(sqlite3_errmsg(handle))};
    }
    return std::unique_ptr<RowCursor>(std::move(cursor));
}

Result<std::unique_ptr<RowCursor>> streamingCursor(const QSqlDatabase &db, const QString &statement,
                                                   const QList<std::pair<QString, QVariant>> &bindings)
{
    if (!isServer())
        return std::unique_ptr<RowCursor>();
    return PgStreamCursor::open(serverHandleOf(db), statement, bindings);
}

void settleStreams(const QSqlDatabase &db)
{
    if (isServer())
        PgStreamCursor::settle(serverHandleOf(db));
}

} // namespace dialect
