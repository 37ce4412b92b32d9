/*
 * Streams a query's rows from a PostgreSQL server with COPY (query) TO STDOUT and reads them one
 * message per row. open() prepares the query with the server's numbered placeholders only to learn
 * their types and the columns', stores each bound value in a session setting through set_config,
 * then rewrites each placeholder as a typed read of that setting, or a typed NULL, inside the
 * COPY. A map guarded by a mutex records which cursor streams on each connection, so settle() can
 * queue the rest of its rows before another statement runs. take() serves queued rows before live
 * ones, and split() cuts each text row into fields.
 */
#include "db/pgstreamcursor.h"

#include "db/pgcursor.h"

#include <cstring>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include <libpq-fe.h>

namespace {

// The settings that carry a run's values: a name of the program's own, one
// per placeholder.
const QString kValueSetting = QStringLiteral("vadazored.list_value_%1");
// A value read once per run (a sub-query of its own), in the placeholder's
// type; no value as no value of that type.
const QString kValueExpression = QStringLiteral("(SELECT current_setting('%1')::%2)");
// A typed NULL keeps the type the server worked out for the placeholder, so the rewritten query
// still type-checks the same way.
const QString kNoValue = QStringLiteral("NULL::%1");
// The false argument makes the setting last for the session rather than only the current
// transaction; the value itself arrives as the query parameter $%2.
const QString kSetValue = QStringLiteral("set_config('%1', $%2, false)");
// Filled in by QByteArray::replace in open(), not by arg(); the server answers with one copy-data
// message per row in its text form, which split() reads.
const QByteArray kStream = QByteArrayLiteral("COPY (%1) TO STDOUT");

// The types a placeholder may have here, by the server's numbers.
const char *typeName(Oid type)
{
    // Only these placeholder types can be carried; any other makes open() return no cursor, so the
    // caller falls back.
    switch (type) {
    case 16: return "boolean";
    case 20: return "bigint";
    case 21: return "smallint";
    case 23: return "integer";
    case 25: return "text";
    case 1043: return "varchar";
    case 1700: return "numeric";
    default: return nullptr;
    }
}

// The stream that occupies each connection now.
std::mutex &streamsLock()
{
    // Cursors on different connections may run on different threads but share this one map, hence
    // the lock around every access.
    static std::mutex lock;
    return lock;
}
std::unordered_map<PGconn *, PgStreamCursor *> &streams()
{
    static std::unordered_map<PGconn *, PgStreamCursor *> open;
    return open;
}

PgStreamCursor *streamOn(PGconn *connection)
{
    const std::lock_guard guard(streamsLock());
    const auto found = streams().find(connection);
    return found == streams().end() ? nullptr : found->second;
}

} // namespace

// m_fields is sized from m_types, which is declared before it and so already holds the moved
// column types; split() relies on this size to check each row's field count.
PgStreamCursor::PgStreamCursor(PGconn *connection, std::vector<unsigned> columnTypes)
    : m_connection(connection), m_types(std::move(columnTypes)), m_fields(m_types.size())
{
}

Result<std::unique_ptr<RowCursor>> PgStreamCursor::open(PGconn *connection, const QString &statement,
                                                        const QList<std::pair<QString, QVariant>> &bindings)
{
    // An empty pointer, as opposed to an Error, tells the caller to use another cursor.
    if (!connection || !PgCursor::isQuery(statement))
        return std::unique_ptr<RowCursor>();
    // A stream still open on this connection would block the prepare below, so its rest is read
    // into memory first.
    settle(connection);

    // The query as it stands, with the server's placeholders: the server
    // works out their types and the columns', and refuses a wrong query
    // here as it would anywhere.
    QStringList names;
    const QByteArray numbered = PgCursor::numberedPlaceholders(statement, &names);
    // The unnamed statement is prepared with no parameter types, so the server infers every one;
    // it exists only to be described next.
    if (Status prepared = PgCursor::outcome(connection, PQprepare(connection, "", numbered.constData(), 0, nullptr)); !prepared)
        return prepared.error();
    PGresult *described = PQdescribePrepared(connection, "");
    if (PQresultStatus(described) != PGRES_COMMAND_OK) {
        const Error failed = PgCursor::failure(connection, described);
        PQclear(described);
        return failed;
    }
    std::vector<const char *> types(size_t(names.size()), nullptr);
    // A placeholder count that differs from the server's, or any type typeName() does not know,
    // clears carried, and the stream is not used.
    bool carried = PQnparams(described) == int(names.size());
    for (int i = 0; carried && i < PQnparams(described); ++i) {
        types[size_t(i)] = typeName(PQparamtype(described, i));
        carried = types[size_t(i)] != nullptr;
    }
    // The max() keeps a negative field count from turning into a huge size.
    std::vector<unsigned> columnTypes(size_t(std::max(PQnfields(described), 0)));
    for (size_t c = 0; c < columnTypes.size(); ++c)
        columnTypes[c] = PQftype(described, int(c));
    PQclear(described);
    if (!carried)
        return std::unique_ptr<RowCursor>();

    // The values, each in a setting of the session.
    std::vector<QByteArray> values;
    QStringList setters;
    // Defaults to true, so a placeholder with no binding reads as a typed NULL.
    std::vector<bool> isNull(size_t(names.size()), true);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The first binding with the placeholder's name wins; later duplicates are ignored.
        for (const auto &[name, value] : bindings) {
            if (name != names[i])
                continue;
            if (!value.isNull()) {
                isNull[size_t(i)] = false;
                values.push_back(PgCursor::valueText(value));
                // The setting is numbered by placeholder and the parameter by value count, which
                // differ once a value is null: with placeholders a and b, a null and b = 5,
                // setting 2 is set from $1.
                setters << kSetValue.arg(kValueSetting.arg(i + 1)).arg(values.size());
            }
            break;
        }
    }
    if (!values.empty()) {
        // One SELECT sets all the settings in a single round trip.
        const QByteArray set = (QStringLiteral("SELECT ") + setters.join(QStringLiteral(", "))).toUtf8();
        std::vector<const char *> texts;
        for (const QByteArray &value : values)
            texts.push_back(value.constData());
        if (Status done = PgCursor::outcome(connection, PQexecParams(connection, set.constData(), int(texts.size()), nullptr,
                                                       texts.data(), nullptr, nullptr, 0));
            !done)
            return done.error();
    }
    QStringList unused;
    const QByteArray streamed = PgCursor::spelledPlaceholders(statement, &unused, [&](qsizetype number) {
        const QString type = QString::fromLatin1(types[size_t(number)]);
        // number is 0-based, so number + 1 names the same setting that open() filled for this
        // placeholder.
        return isNull[size_t(number)] ? kNoValue.arg(type) : kValueExpression.arg(kValueSetting.arg(number + 1), type);
    });
    PGresult *started = PQexec(connection, QByteArray(kStream).replace("%1", streamed).constData());
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        const Error failed = PgCursor::failure(connection, started);
        PQclear(started);
        // Whatever results remain are read and freed so that nothing is left pending on the
        // connection before the error returns.
        while (PGresult *left = PQgetResult(connection))
            PQclear(left);
        return failed;
    }
    PQclear(started);
    std::unique_ptr<PgStreamCursor> cursor(new PgStreamCursor(connection, std::move(columnTypes)));
    {
        const std::lock_guard guard(streamsLock());
        // Registered only after COPY has started, so settle() finds this cursor only while it is
        // actually streaming.
        streams()[connection] = cursor.get();
    }
    return std::unique_ptr<RowCursor>(std::move(cursor));
}

void PgStreamCursor::settle(PGconn *connection)
{
    if (PgStreamCursor *open = streamOn(connection))
        open->readToEnd(true);
}

PgStreamCursor::~PgStreamCursor()
{
    // false discards the unread rows; an error in ending the stream is dropped, since nothing can
    // report it any more.
    readToEnd(false);
    PQfreemem(m_message);
    for (const auto &[message, length] : m_settled)
        PQfreemem(message);
}

void PgStreamCursor::readToEnd(bool keep)
{
    if (!m_streaming)
        return;
    for (;;) {
        char *message = nullptr;
        // Blocking read; -1 ends the stream and -2 is an error, and both leave the loop for
        // finish() to collect the outcome.
        const int length = PQgetCopyData(m_connection, &message, 0);
        if (length < 0)
            break;
        if (keep)
            m_settled.emplace_back(message, length);
        else
            PQfreemem(message);
    }
    if (Status finished = finish(); !finished && keep)
        m_failure = finished.error();
}

Status PgStreamCursor::finish()
{
    m_streaming = false;
    {
        const std::lock_guard guard(streamsLock());
        // Removed from the registry first, so a settle() on the connection no longer reaches this
        // cursor.
        streams().erase(m_connection);
    }
    Status outcome;
    // Results are drained until libpq returns none, which the connection needs before its next
    // command; only the first failing result is reported.
    while (PGresult *result = PQgetResult(m_connection)) {
        if (outcome && PQresultStatus(result) != PGRES_COMMAND_OK)
            outcome = PgCursor::failure(m_connection, result);
        PQclear(result);
    }
    return outcome;
}

bool PgStreamCursor::take()
{
    // The previous row's message is freed here, so views returned by utf8() last only until the
    // next call to next().
    PQfreemem(m_message);
    m_message = nullptr;
    int length = 0;
    if (!m_settled.empty()) {
        std::tie(m_message, length) = m_settled.front();
        m_settled.pop_front();
    } else if (m_streaming) {
        length = PQgetCopyData(m_connection, &m_message, 0);
        if (length < 0) {
            m_message = nullptr;
            if (Status finished = finish(); !finished)
                m_failure = finished.error();
            return false;
        }
    } else {
        return false;
    }
    // On a malformed row, m_message stays held until the next take() or the destructor.
    if (!split(m_message, length)) {
        m_failure = Error{QStringLiteral("服务器送来的一行数据无法读取")};
        return false;
    }
    return true;
}

// A row in the stream's text form: its values apart by tabs, ended by a
// line feed; no value as \N; a backslash, tab, line feed and the like in a
// value escaped with a backslash.
bool PgStreamCursor::split(const char *row, int length)
{
    // The trailing line feed is dropped; a row with no backslash at all is then read in place,
    // without a copy.
    if (length > 0 && row[length - 1] == '\n')
        --length;
    const bool escaped = std::memchr(row, '\\', size_t(length)) != nullptr;
    if (escaped) {
        m_unescaped.resize(0);
        m_unescaped.reserve(length);
    }
    m_row = escaped ? nullptr : row;
    size_t field = 0;
    int at = 0;
    for (;;) {
        // A row with more fields than columns fails here; one with fewer fails at the final
        // comparison.
        if (field >= m_fields.size())
            return false;
        int end = at;
        while (end < length && row[end] != '\t')
            ++end;
        Field &f = m_fields[field];
        // Tested on the raw bytes before unescaping, so only exactly backslash-N is null; a
        // literal backslash followed by N arrives as three bytes.
        f.null = end - at == 2 && row[at] == '\\' && row[at + 1] == 'N';
        if (!escaped) {
            f.start = at;
            f.length = end - at;
        } else {
            f.start = m_unescaped.size();
            for (int i = at; !f.null && i < end; ++i) {
                char c = row[i];
                // Known escapes become their control character, any other escaped character stands
                // for itself (so two backslashes give one), and a backslash that ends a field is
                // kept as is.
                if (c == '\\' && i + 1 < end) {
                    switch (row[++i]) {
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'v': c = '\v'; break;
                    default: c = row[i]; break;
                    }
                }
                m_unescaped.append(c);
            }
            f.length = int(m_unescaped.size() - f.start);
        }
        ++field;
        if (end >= length)
            break;
        at = end + 1;
    }
    // m_row is set only after the loop because appending may move m_unescaped's buffer. For the
    // row 1, \N, ab\tc over three columns this gives 1, a null field, and ab followed by a tab and
    // c, four bytes long.
    if (escaped)
        m_row = m_unescaped.constData();
    return field == m_fields.size();
}

Result<bool> PgStreamCursor::next()
{
    // A failure sticks: every later call returns it again.
    if (m_failure)
        return *m_failure;
    if (take())
        return true;
    if (m_failure)
        return *m_failure;
    return false;
}

bool PgStreamCursor::isNull(int column) const
{
    // column must be below the number of columns the query has; nothing checks it.
    return m_fields[size_t(column)].null;
}

qint64 PgStreamCursor::integer(int column) const
{
    const Field &f = m_fields[size_t(column)];
    // A null value reads as 0.
    return f.null ? 0 : PgCursor::integerOf(m_row + f.start, f.length);
}

QString PgStreamCursor::text(int column) const
{
    const Field &f = m_fields[size_t(column)];
    if (f.null)
        return {};
    // The stream sends a boolean as t or f; these are given as the words true and false.
    if (m_types[size_t(column)] == PgCursor::kBooleanType)
        return m_row[f.start] == 't' ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(m_row + f.start, f.length);
}

QByteArrayView PgStreamCursor::utf8(int column) const
{
    const Field &f = m_fields[size_t(column)];
    if (f.null)
        return {};
    if (m_types[size_t(column)] == PgCursor::kBooleanType)
        return m_row[f.start] == 't' ? QByteArrayView("true") : QByteArrayView("false");
    // Points into the current row's buffer, which stays valid only until the next row is read.
    return QByteArrayView(m_row + f.start, f.length);
}
