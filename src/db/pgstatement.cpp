#include "db/pgstatement.h"

#include "db/dialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringEncoder>

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace {

// The server's type of true and false (pg_type's oid of boolean).
constexpr Oid kBooleanType = 16;

// The error of a failed step as Qt SQL's driver reports it: the server's
// words, followed by the SQLSTATE in brackets when there was an answer, and
// the SQLSTATE as the native code.
QSqlError errorOf(PGconn *conn, const QString &driverText, QSqlError::ErrorType type, const PGresult *result)
{
    QString words = QString::fromUtf8(PQerrorMessage(conn));
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        words += u'(' + code + u')';
    }
    return QSqlError(QStringLiteral("QPSQL: ") + driverText, words, type, code);
}

// The statement with its named placeholders (":name" outside quotes, not a
// cast "::type") made $1, $2, ...; a name used twice is one parameter.
QByteArray numbered(const QString &statement, QStringList *names)
{
    QString out;
    out.reserve(statement.size() + 8);
    QChar quote;
    const qsizetype size = statement.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == u':' && i + 1 < size && statement[i + 1] == u':') {
            out += QLatin1String("::");
            ++i;
            continue;
        }
        const bool starts = c == u':' && i + 1 < size && (statement[i + 1].isLetterOrNumber() || statement[i + 1] == u'_');
        if (!starts) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && (statement[end].isLetterOrNumber() || statement[end] == u'_'))
            ++end;
        const QString name = statement.mid(i, end - i);
        qsizetype index = names->indexOf(name);
        if (index < 0) {
            names->append(name);
            index = names->size() - 1;
        }
        out += u'$' + QString::number(index + 1);
        i = end - 1;
    }
    return out.toUtf8();
}

// No value, as Qt SQL's driver judges it: a null variant, or a null text.
bool noValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return static_cast<const QString *>(value.constData())->isNull();
    return false;
}

bool isWhole(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

PgStatement::PgStatement(PGconn *conn, QByteArray name, QStringList placeholders)
    : m_conn(conn), m_name(std::move(name)), m_placeholders(std::move(placeholders))
{
}

PgStatement::~PgStatement()
{
    release();
}

PGconn *PgStatement::handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

bool PgStatement::lineFree(PGconn *conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType state = PQtransactionStatus(conn);
    return state != PQTRANS_ACTIVE && state != PQTRANS_UNKNOWN && !PQisBusy(conn);
}

bool PgStatement::sendable(const QVariant &value)
{
    if (noValue(value))
        return true;
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::Bool || isWhole(type);
}

std::unique_ptr<PgStatement> PgStatement::prepare(PGconn *conn, const QString &statement, QSqlError *failure)
{
    // Qt SQL's driver names its statements qpsqlpstmt_<n>: ours stay apart.
    static quint64 made = 0;
    QByteArray name = "vadazored_" + QByteArray::number(++made);
    QStringList placeholders;
    const QByteArray text = numbered(statement, &placeholders);
    PGresult *result = PQprepare(conn, name.constData(), text.constData(), int(placeholders.size()), nullptr);
    const bool done = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!done)
        *failure = errorOf(conn, QStringLiteral("Unable to prepare statement"), QSqlError::StatementError, result);
    PQclear(result);
    if (!done)
        return nullptr;
    return std::unique_ptr<PgStatement>(new PgStatement(conn, std::move(name), std::move(placeholders)));
}

bool PgStatement::command(PGconn *conn, const char *statement, const QString &driverText, QSqlError *failure)
{
    PGresult *result = PQexec(conn, statement);
    bool done = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    // A failed transaction's COMMIT is answered as a ROLLBACK.
    if (done && std::strcmp(statement, "COMMIT") == 0 && std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0)
        done = false;
    if (!done)
        *failure = errorOf(conn, driverText, QSqlError::TransactionError, result);
    PQclear(result);
    return done;
}

Result<bool> PgStatement::run(const Value *values, qsizetype count)
{
    release();
    const qsizetype parameters = m_placeholders.size();
    m_textAt.assign(size_t(parameters), -1);
    m_texts.resize(0);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (qsizetype i = 0; i < count; ++i) {
        const auto &[placeholder, value] = values[i];
        qsizetype index = i < parameters && m_placeholders[i] == placeholder ? i : m_placeholders.indexOf(placeholder);
        if (index < 0)
            continue;
        if (noValue(value)) {
            m_textAt[size_t(index)] = -1;
            continue;
        }
        const qsizetype at = m_texts.size();
        m_textAt[size_t(index)] = at;
        const int type = value.typeId();
        if (type == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(value.constData());
            m_texts.resize(at + text.size() * 3 + 1);
            char *end = encoder.appendToBuffer(m_texts.data() + at, text);
            m_texts.resize(end - m_texts.constData());
        } else if (type == QMetaType::Bool) {
            m_texts.append(value.toBool() ? "true" : "false");
        } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            m_texts.append(QByteArray::number(value.toULongLong()));
        } else {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, value.toLongLong());
            m_texts.append(digits, written.ptr - digits);
        }
        m_texts.append('\0');
    }
    m_params.resize(size_t(parameters));
    for (qsizetype i = 0; i < parameters; ++i) {
        const qsizetype at = m_textAt[size_t(i)];
        m_params[size_t(i)] = at < 0 ? nullptr : m_texts.constData() + at;
    }
    m_result = PQexecPrepared(m_conn, m_name.constData(), int(parameters), m_params.data(), nullptr, nullptr, 0);
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        m_lastError = errorOf(m_conn, QStringLiteral("Unable to create query"), QSqlError::StatementError, m_result);
        release();
        return Error{dialect::errorText(m_lastError)};
    }
    m_rows = PQntuples(m_result);
    m_row = -1;
    const char *changed = PQcmdTuples(m_result);
    m_changed = changed && *changed ? std::atoi(changed) : 0;
    return m_rows > 0;
}

void PgStatement::release()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_rows = 0;
    m_row = -1;
}

Result<bool> PgStatement::next()
{
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

bool PgStatement::isNull(int column) const
{
    return PQgetisnull(m_result, m_row, column) != 0;
}

qint64 PgStatement::integer(int column) const
{
    const char *value = PQgetvalue(m_result, m_row, column);
    if (PQftype(m_result, column) == kBooleanType)
        return value[0] == 't' ? 1 : 0;
    qint64 whole = 0;
    std::from_chars(value, value + PQgetlength(m_result, m_row, column), whole);
    return whole;
}

QString PgStatement::text(int column) const
{
    if (isNull(column))
        return QString();
    if (PQftype(m_result, column) == kBooleanType)
        return PQgetvalue(m_result, m_row, column)[0] == 't' ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArrayView PgStatement::utf8(int column) const
{
    if (PQftype(m_result, column) == kBooleanType && !isNull(column))
        return PQgetvalue(m_result, m_row, column)[0] == 't' ? QByteArrayView("true") : QByteArrayView("false");
    return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}
