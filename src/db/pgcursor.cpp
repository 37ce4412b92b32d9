#include "db/pgcursor.h"

#include "db/dialect.h"
#include "db/pgstreamcursor.h"

#include <QSqlError>

#include <atomic>
#include <charconv>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <libpq-fe.h>

namespace {

// Rows fetched at a time: a few megabytes of a list's rows.
constexpr int kBatchRows = 20000;

const char kBegin[] = "BEGIN";
const char kEnd[] = "ROLLBACK"; // the cursors' own transaction wrote nothing
const QByteArray kDeclare = QByteArrayLiteral("DECLARE %1 NO SCROLL CURSOR FOR ");
const QByteArray kFetch = QByteArrayLiteral("FETCH FORWARD %2 FROM %1");
const QByteArray kClose = QByteArrayLiteral("CLOSE %1");

// The cursors open on each connection, and whether their transaction is
// theirs (begun for them, ended when the last closes).
struct Cursors {
    int open = 0;
    bool ownTransaction = false;
};
std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}
std::unordered_map<PGconn *, Cursors> &registry()
{
    static std::unordered_map<PGconn *, Cursors> cursors;
    return cursors;
}

QByteArray cursorName()
{
    static std::atomic<quint64> next{0};
    return "vadazored_rows_" + QByteArray::number(++next);
}

// Runs a command; an error when the server refused it.
Status command(PGconn *connection, const char *statement)
{
    return PgCursor::outcome(connection, PQexec(connection, statement));
}

} // namespace

bool PgCursor::isQuery(const QString &statement)
{
    const QString start = statement.trimmed().left(7);
    return start.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        && (start.size() == 6 || start.at(6).isSpace());
}

QByteArray PgCursor::valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        return value.toString().toUtf8();
    }
}

Error PgCursor::failure(PGconn *connection, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = QString::fromUtf8(primary ? primary : PQerrorMessage(connection)).trimmed();
    const QSqlError error(QString(), message, QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
    return Error{dialect::errorText(error)};
}

Status PgCursor::outcome(PGconn *connection, PGresult *result)
{
    const ExecStatusType status = PQresultStatus(result);
    Status answered;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        answered = failure(connection, result);
    PQclear(result);
    return answered;
}

qint64 PgCursor::integerOf(const char *text, int length)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error == std::errc() && end == text + length)
        return value;
    // Not a whole number as the server writes it (a boolean, a decimal).
    if (length > 0 && (text[0] == 't' || text[0] == 'f'))
        return text[0] == 't' ? 1 : 0;
    return qint64(QByteArray(text, length).toDouble());
}

QByteArray PgCursor::numberedPlaceholders(const QString &statement, QStringList *names)
{
    return spelledPlaceholders(statement, names, [](qsizetype number) { return u'$' + QString::number(number + 1); });
}

QByteArray PgCursor::spelledPlaceholders(const QString &statement, QStringList *names,
                                         const std::function<QString(qsizetype number)> &spell)
{
    QString out;
    out.reserve(statement.size() + 16);
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = statement.at(i);
        if (c == u'\'' || c == u'"') {
            // A text or a name in quotes, doubled quotes inside included.
            const qsizetype end = statement.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(statement).mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        const bool placeholder = c == u':' && i + 1 < n
            && (statement.at(i + 1).isLetter() || statement.at(i + 1) == u'_')
            && (i == 0 || statement.at(i - 1) != u':');
        if (!placeholder) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && (statement.at(end).isLetterOrNumber() || statement.at(end) == u'_'))
            ++end;
        const QString name = statement.mid(i, end - i);
        qsizetype number = names->indexOf(name);
        if (number < 0) {
            names->append(name);
            number = names->size() - 1;
        }
        out += spell(number);
        i = end - 1;
    }
    return out.toUtf8();
}

PgCursor::PgCursor(PGconn *connection, QByteArray name) : m_connection(connection), m_name(std::move(name)) {}

Result<std::unique_ptr<RowCursor>> PgCursor::open(PGconn *connection, const QString &statement,
                                                  const QList<std::pair<QString, QVariant>> &bindings)
{
    if (!connection || !PgCursor::isQuery(statement))
        return std::unique_ptr<RowCursor>();
    PgStreamCursor::settle(connection);
    QStringList names;
    const QByteArray numbered = numberedPlaceholders(statement, &names);
    std::vector<QByteArray> texts(size_t(names.size()));
    std::vector<const char *> values(size_t(names.size()), nullptr);
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const auto &[name, value] : bindings) {
            if (name != names[i])
                continue;
            if (!value.isNull()) {
                texts[size_t(i)] = PgCursor::valueText(value);
                values[size_t(i)] = texts[size_t(i)].constData();
            }
            break;
        }
    }
    // Qt SQL's driver reads a query's last (empty) result only at its next
    // statement: what is left of the one before is done with.
    if (PQtransactionStatus(connection) == PQTRANS_ACTIVE) {
        while (PGresult *left = PQgetResult(connection))
            PQclear(left);
    }
    {
        const std::lock_guard guard(registryLock());
        Cursors &cursors = registry()[connection];
        if (cursors.open == 0 && PQtransactionStatus(connection) == PQTRANS_IDLE) {
            if (Status begun = command(connection, kBegin); !begun) {
                registry().erase(connection);
                return begun.error();
            }
            cursors.ownTransaction = true;
        }
        ++cursors.open;
    }
    // From here the cursor's destructor closes it and ends its transaction.
    std::unique_ptr<PgCursor> cursor(new PgCursor(connection, cursorName()));
    const QByteArray declare = QByteArray(kDeclare).replace("%1", cursor->m_name) + numbered;

    PGresult *result = PQexecParams(connection, declare.constData(), int(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const bool declared = PQresultStatus(result) == PGRES_COMMAND_OK;
    const Error error = declared ? Error{} : PgCursor::failure(connection, result);
    PQclear(result);
    if (!declared) {
        cursor->m_name.clear(); // nothing to close
        return error;
    }
    return std::unique_ptr<RowCursor>(std::move(cursor));
}

PgCursor::~PgCursor()
{
    PQclear(m_batch);
    PgStreamCursor::settle(m_connection);
    const std::lock_guard guard(registryLock());
    Cursors &cursors = registry()[m_connection];
    // A transaction ended meanwhile (a read ended by its owner) took the
    // cursor with it; a failed one holds it no longer usable: either way
    // there is nothing to close.
    const bool inTransaction = PQtransactionStatus(m_connection) == PQTRANS_INTRANS;
    if (!m_name.isEmpty() && inTransaction)
        (void)command(m_connection, QByteArray(kClose).replace("%1", m_name).constData());
    if (--cursors.open <= 0) {
        if (cursors.ownTransaction && PQtransactionStatus(m_connection) != PQTRANS_IDLE)
            (void)command(m_connection, kEnd);
        registry().erase(m_connection);
    }
}

Status PgCursor::fetch()
{
    PQclear(m_batch);
    m_batch = nullptr;
    PgStreamCursor::settle(m_connection);
    const QByteArray statement =
        QByteArray(kFetch).replace("%1", m_name).replace("%2", QByteArray::number(kBatchRows));
    m_batch = PQexec(m_connection, statement.constData());
    if (PQresultStatus(m_batch) != PGRES_TUPLES_OK)
        return PgCursor::failure(m_connection, m_batch);
    m_rows = PQntuples(m_batch);
    m_row = -1;
    m_last = m_rows < kBatchRows;
    return {};
}

Result<bool> PgCursor::next()
{
    if (!m_batch || (m_row + 1 >= m_rows && !m_last)) {
        if (Status fetched = fetch(); !fetched)
            return fetched.error();
    }
    if (m_row + 1 >= m_rows)
        return false;
    ++m_row;
    return true;
}

bool PgCursor::isNull(int column) const
{
    return PQgetisnull(m_batch, m_row, column) != 0;
}

qint64 PgCursor::integer(int column) const
{
    return integerOf(PQgetvalue(m_batch, m_row, column), PQgetlength(m_batch, m_row, column));
}

QString PgCursor::text(int column) const
{
    if (isNull(column))
        return {};
    const char *value = PQgetvalue(m_batch, m_row, column);
    // A flag reads as Qt SQL's driver gives it.
    if (PQftype(m_batch, column) == kBooleanType)
        return value[0] == 't' ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(value, PQgetlength(m_batch, m_row, column));
}

QByteArrayView PgCursor::utf8(int column) const
{
    if (isNull(column))
        return {};
    const char *value = PQgetvalue(m_batch, m_row, column);
    if (PQftype(m_batch, column) == kBooleanType)
        return value[0] == 't' ? QByteArrayView("true") : QByteArrayView("false");
    return QByteArrayView(value, PQgetlength(m_batch, m_row, column));
}
