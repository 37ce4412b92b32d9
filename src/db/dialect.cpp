#include "db/dialect.h"

#include "db/rowcursor.h"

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

QString containsText(const QString &text, const QString &parameter)
{
    return QStringLiteral("instr(%1, %2) > 0").arg(text, parameter);
}

QString startsWithText(const QString &text, const QString &parameter)
{
    return QStringLiteral("substr(%1, 1, length(%2)) = %2").arg(text, parameter);
}

QString likeIgnoringAsciiCase(const QString &text, const QString &parameter)
{
    // SQLite's LIKE ignores the case of ASCII letters, and only theirs.
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(text, parameter);
}

QString integerText(const QString &integer)
{
    return QStringLiteral("CAST(%1 AS TEXT)").arg(integer);
}

QString createTemporaryTextTable(const QString &table, const QString &idColumn, const QString &textColumn)
{
    return QStringLiteral("CREATE TEMP TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT)").arg(table, idColumn, textColumn);
}

QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace dialect

// Reading connections and the native cursor: SQLite's own interface, on the
// handle of a Qt SQL connection.

namespace dialect {

namespace {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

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

} // namespace

QString readingConnectOptions()
{
    return connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY");
}

Status prepareReadingConnection(QSqlDatabase &db)
{
    // A name in double quotes that names no column is an error, not a text.
    if (sqlite3 *handle = sqliteHandle(db))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    return {};
}

bool inTransaction(const QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    return handle && sqlite3_get_autocommit(handle) == 0;
}

std::function<void()> interrupter(const QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        return {};
    return [handle] { sqlite3_interrupt(handle); };
}

Result<std::unique_ptr<RowCursor>> nativeCursor(const QSqlDatabase &db, const QString &statement,
                                                const QList<std::pair<QString, QVariant>> &bindings)
{
    sqlite3 *handle = sqliteHandle(db);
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
        if (value.isNull()) {
            rc = sqlite3_bind_null(prepared, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(prepared, index, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(prepared, index, value.toDouble());
                break;
            default: {
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text(prepared, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return Error{QString::fromUtf8(sqlite3_errmsg(handle))};
    }
    return std::unique_ptr<RowCursor>(std::move(cursor));
}

} // namespace dialect
