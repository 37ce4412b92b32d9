#include "db/dialect.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace dialect {

namespace {

// Durability: a rollback journal keeps every committed save in the one
// database file, which backups copy whole; synchronous=FULL makes each commit
// wait until the journal and the file are on disk, so a committed save
// survives a crash or a power cut and an interrupted one is rolled back at
// the next open.
const QString kJournalMode = QStringLiteral("PRAGMA journal_mode=DELETE");
const QString kSynchronous = QStringLiteral("PRAGMA synchronous=FULL");

// A copy or a restored file is left in rollback-journal mode: whole in its one
// file, whatever mode the database it came from was in.
const char *const kOneFileMode = "PRAGMA journal_mode=DELETE";
const QString kIntegrityCheck = QStringLiteral("PRAGMA integrity_check");
// The check reads every index against its table; with room for the pages in
// memory it takes about half as long on a large database (256 MB at most,
// given back when the checking connection closes).
const QString kCheckCache = QStringLiteral("PRAGMA cache_size=-262144");

// Every database file of the engine begins with these 16 bytes.
const QByteArray kFileHeader("SQLite format 3\0", 16);

// How long a copy waits, in all, for another writer to let the database be
// read (the connection's own busy timeout).
constexpr int kCopyRetryMs = 100;
constexpr int kCopyRetries = 50;

// The engine's handle of a Qt connection over it.
sqlite3 *handleOf(QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString engineText(sqlite3 *db, int code)
{
    if (db) {
        const char *message = sqlite3_errmsg(db);
        if (message && *message)
            return QString::fromUtf8(message);
    }
    return QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

QString driverName()
{
    return QStringLiteral("QSQLITE");
}

QString connectOptions()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
}

Status prepareConnection(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(kJournalMode) || !q.next()
        || q.value(0).toString().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0
        || !q.exec(kSynchronous)) {
        const QString text = q.lastError().isValid() ? errorText(q.lastError())
                                                     : QStringLiteral("无法设置数据库日志模式");
        return Error{text};
    }
    return {};
}

QString moneyText(const QString &quotedColumn)
{
    QString expression = QStringLiteral(
        "(CASE WHEN $c < 0 THEN '-' ELSE '' END || (abs($c) / 10000) || "
        "CASE WHEN abs($c) % 10000 = 0 THEN '' "
        "ELSE rtrim(printf('.%04d', abs($c) % 10000), '0') END)");
    return expression.replace(QStringLiteral("$c"), quotedColumn);
}

QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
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

Status checkIntegrity(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(kCheckCache) || !q.exec(kIntegrityCheck))
        return Error{errorText(q.lastError())};
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (q.lastError().isValid())
        return Error{errorText(q.lastError())};
    if (problems != QStringList{QStringLiteral("ok")})
        return Error{problems.isEmpty() ? QStringLiteral("数据库检查没有结果") : problems.join(u'\n')};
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

QStringList sideFiles(const QString &databasePath)
{
    return {databasePath + QStringLiteral("-journal"), databasePath + QStringLiteral("-wal"),
            databasePath + QStringLiteral("-shm")};
}

} // namespace dialect
