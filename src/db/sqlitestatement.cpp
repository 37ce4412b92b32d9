#include "db/sqlitestatement.h"

#include "db/dialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringEncoder>

#include <sqlite3.h>

namespace {

QString engineText(sqlite3 *db, int rc)
{
    if (db) {
        const char *message = sqlite3_errmsg(db);
        if (message && *message && sqlite3_errcode(db) != SQLITE_OK)
            return QString::fromUtf8(message);
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement)
{
    const int count = sqlite3_bind_parameter_count(m_statement);
    for (int i = 1; i <= count; ++i) {
        if (const char *name = sqlite3_bind_parameter_name(m_statement, i))
            m_indexes.emplace_back(QString::fromUtf8(name), i);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

sqlite3 *SqliteStatement::handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

Result<std::unique_ptr<SqliteStatement>> SqliteStatement::prepare(sqlite3 *db, const QString &statement)
{
    sqlite3_stmt *prepared = nullptr;
    const QByteArray text = statement.toUtf8();
    if (const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                          &prepared, nullptr);
        rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return failureOf(db, rc);
    }
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(db, prepared));
}

int SqliteStatement::indexOf(const QString &name, qsizetype place) const
{
    if (place < qsizetype(m_indexes.size()) && m_indexes[size_t(place)].first == name)
        return m_indexes[size_t(place)].second;
    for (const auto &[known, index] : m_indexes) {
        if (known == name)
            return index;
    }
    return 0;
}

std::optional<int> SqliteStatement::bindUnlessText(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    default:
        return std::nullopt;
    }
}

int SqliteStatement::bind(int index, const QVariant &value, const char *utf8, qsizetype bytes)
{
    if (const std::optional<int> bound = bindUnlessText(m_statement, index, value))
        return *bound;
    if (value.typeId() == QMetaType::QString)
        return sqlite3_bind_text(m_statement, index, utf8, int(bytes), SQLITE_STATIC);
    const QByteArray text = value.toString().toUtf8();
    return sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

Result<bool> SqliteStatement::run(const Value *values, qsizetype count)
{
    release();
    // The texts in UTF-8 first, all in one buffer that then stays put.
    qsizetype room = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant &value = values[i].second;
        if (value.typeId() == QMetaType::QString)
            room += static_cast<const QString *>(value.constData())->size() * 3;
    }
    if (m_texts.size() < room + 1)
        m_texts.resize(room + 1);
    m_textAt.assign(size_t(count), {0, 0});
    char *out = m_texts.data();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant &value = values[i].second;
        if (value.typeId() != QMetaType::QString || value.isNull())
            continue;
        char *end = encoder.appendToBuffer(out, *static_cast<const QString *>(value.constData()));
        m_textAt[size_t(i)] = {out - m_texts.constData(), end - out};
        out = end;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const auto &[name, value] = values[i];
        const int index = indexOf(name, i);
        if (index == 0)
            continue;
        const auto [at, bytes] = m_textAt[size_t(i)];
        if (const int rc = bind(index, value, m_texts.constData() + at, bytes); rc != SQLITE_OK) {
            m_lastError = engineError(m_db, rc);
            return Error{dialect::errorText(m_lastError)};
        }
    }
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        m_lastError = engineError(m_db, rc);
        release();
        return Error{dialect::errorText(m_lastError)};
    }
    m_changed = rc == SQLITE_DONE ? sqlite3_changes(m_db) : 0;
    m_hasRow = rc == SQLITE_ROW;
    m_first = true;
    return m_hasRow;
}

void SqliteStatement::release()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_first = false;
    m_hasRow = false;
}

Result<bool> SqliteStatement::next()
{
    if (m_first) {
        m_first = false;
        return m_hasRow;
    }
    if (!m_hasRow)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_hasRow = false;
    if (rc == SQLITE_DONE)
        return false;
    return failureOf(m_db, rc);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

Error SqliteStatement::failureOf(sqlite3 *db, int rc)
{
    return Error{dialect::errorText(engineError(db, rc))};
}

QSqlError SqliteStatement::engineError(sqlite3 *db, int rc)
{
    return QSqlError(QString(), engineText(db, rc), QSqlError::StatementError,
                     QString::number(db ? sqlite3_extended_errcode(db) : rc));
}
