#include "db/sql.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/queryrows.h"
#include "db/pgstatement.h"
#include "db/sqlitestatement.h"

#include <QHash>
#include <QSqlError>

#include <libpq-fe.h>

#include <memory>
#include <unordered_map>

namespace sql {

namespace {

// Commands (inserts, updates, deletes) prepared once and run again with new
// values: they leave no result open, so keeping them holds no lock. Queries
// are prepared at each use and let go at once.
constexpr qsizetype kMostKeptCommands = 64;

QHash<QString, QSqlQuery> &keptCommands()
{
    static QHash<QString, QSqlQuery> commands;
    return commands;
}

// On a database server a query prepared at each use costs three round trips
// (prepare, execute, let go); there queries are kept prepared as well, and
// a query's rows are read before the same statement runs again. SQLite keeps
// none: an open result there would hold the file's read lock.
QHash<QString, QSqlQuery> &keptQueries()
{
    static QHash<QString, QSqlQuery> queries;
    return queries;
}

// On SQLite the statements are kept in the engine's own form. One that is
// being read (a cursor on it is alive) is not let go, nor run again: a
// second run meanwhile gets a statement of its own.
struct NativeKept {
    std::unique_ptr<SqliteStatement> statement;
    bool reading = false;
};

std::unordered_map<QString, NativeKept> &nativeKept()
{
    static std::unordered_map<QString, NativeKept> statements;
    return statements;
}

// Rows of a kept statement: the statement is let go when they go.
class KeptRows final : public RowCursor {
public:
    explicit KeptRows(NativeKept *kept) : m_kept(kept), m_rows(kept->statement.get()) {}
    explicit KeptRows(std::unique_ptr<SqliteStatement> own) : m_own(std::move(own)), m_rows(m_own.get()) {}
    ~KeptRows() override
    {
        m_rows->release();
        if (m_kept)
            m_kept->reading = false;
    }
    Result<bool> next() override { return m_rows->next(); }
    bool isNull(int column) const override { return m_rows->isNull(column); }
    qint64 integer(int column) const override { return m_rows->integer(column); }
    QString text(int column) const override { return m_rows->text(column); }
    QByteArrayView utf8(int column) const override { return m_rows->utf8(column); }

private:
    NativeKept *m_kept = nullptr;
    std::unique_ptr<SqliteStatement> m_own;
    SqliteStatement *m_rows;
};


// The engine's handle of the program's connection while it is open on
// SQLite, looked up at the first statement after the opening.
sqlite3 *&programHandle()
{
    static sqlite3 *handle = nullptr;
    return handle;
}

// The kept native statement of the text, prepared at its first use; nullptr
// (and no error) when the program's connection is not open on SQLite.
Result<NativeKept *> native(const QString &statement)
{
    if (dialect::engine() != dialect::Engine::SQLite)
        return static_cast<NativeKept *>(nullptr);
    sqlite3 *&handle = programHandle();
    if (!handle)
        handle = SqliteStatement::handleOf(Database::connection());
    if (!handle)
        return static_cast<NativeKept *>(nullptr);
    auto &kept = nativeKept();
    auto it = kept.find(statement);
    if (it != kept.end())
        return &it->second;
    auto prepared = SqliteStatement::prepare(handle, statement);
    if (!prepared)
        return prepared.error();
    if (qsizetype(kept.size()) >= kMostKeptCommands) {
        for (auto old = kept.begin(); old != kept.end();)
            old = old->second.reading ? std::next(old) : kept.erase(old);
    }
    return &kept.emplace(statement, NativeKept{std::move(prepared).value(), false}).first->second;
}

// On PostgreSQL the statements are kept prepared on the server through
// libpq, under names of their own, for the session they were prepared in.
// One that is being read (a cursor on it is alive) is not run again: a
// second run meanwhile goes through Qt SQL's query.
struct ServerKept {
    std::unique_ptr<PgStatement> statement;
    bool reading = false;
};

std::unordered_map<QString, std::shared_ptr<ServerKept>> &serverKept()
{
    static std::unordered_map<QString, std::shared_ptr<ServerKept>> statements;
    return statements;
}

// The line and session the kept server statements belong to: when the
// connection was made again they went with the old session.
struct ServerSession {
    PGconn *line = nullptr;
    int process = 0;
};

ServerSession &serverSession()
{
    static ServerSession session;
    return session;
}

// Lets go of the kept server statements; on the server too while the
// session stands outside a transaction (in one, a failing DEALLOCATE would
// spoil it: the session's end lets them go then).
void forgetServerStatements(PGconn *line)
{
    auto &kept = serverKept();
    if (line && PgStatement::lineFree(line) && PQtransactionStatus(line) == PQTRANS_IDLE) {
        QByteArray deallocate;
        for (const auto &[text, statement] : kept) {
            if (!statement->reading)
                deallocate += "DEALLOCATE " + statement->statement->name() + ';';
        }
        if (!deallocate.isEmpty())
            PQclear(PQexec(line, deallocate.constData()));
    }
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second->reading ? std::next(it) : kept.erase(it);
}

// The line of the program's connection to PostgreSQL when a statement of
// our own may run on it now; nullptr when Qt SQL's driver must serve (another
// engine, a line gone or busy with a command of the driver's).
PGconn *freeServerLine(const QSqlDatabase &db)
{
    PGconn *line = PgStatement::handleOf(db);
    if (!PgStatement::lineFree(line))
        return nullptr;
    ServerSession &session = serverSession();
    const int process = PQbackendPID(line);
    if (line != session.line || process != session.process) {
        serverKept().clear(); // prepared in a session that has ended
        session = {line, process};
    }
    return line;
}

// The kept server statement of the text, prepared at its first use; nullptr
// (and no error) when the program's connection is not open on PostgreSQL,
// its line is busy, or a value is not one to send as it is.
Result<std::shared_ptr<ServerKept>> serverNative(const QString &statement, const Binding *bindings, qsizetype count)
{
    if (dialect::engine() != dialect::Engine::PostgreSQL)
        return std::shared_ptr<ServerKept>();
    for (qsizetype i = 0; i < count; ++i) {
        if (!PgStatement::sendable(bindings[i].second))
            return std::shared_ptr<ServerKept>();
    }
    if (Status connected = Database::ensureConnected(); !connected)
        return connected.error();
    PGconn *line = freeServerLine(Database::connection());
    if (!line)
        return std::shared_ptr<ServerKept>();
    auto &kept = serverKept();
    auto it = kept.find(statement);
    if (it != kept.end())
        return it->second;
    QSqlError failure;
    auto prepared = PgStatement::prepare(line, statement, &failure);
    if (!prepared) {
        Database::noteFailure(failure);
        return Error{dialect::errorText(failure)};
    }
    if (qsizetype(kept.size()) >= kMostKeptCommands)
        forgetServerStatements(line);
    auto made = std::make_shared<ServerKept>(ServerKept{std::move(prepared), false});
    kept.emplace(statement, made);
    return made;
}

// Rows of a kept server statement: read in full, let go when they go.
class ServerRows final : public RowCursor {
public:
    explicit ServerRows(std::shared_ptr<ServerKept> kept) : m_kept(std::move(kept)), m_rows(m_kept->statement.get()) {}
    ~ServerRows() override
    {
        m_rows->release();
        m_kept->reading = false;
    }
    Result<bool> next() override { return m_rows->next(); }
    bool isNull(int column) const override { return m_rows->isNull(column); }
    qint64 integer(int column) const override { return m_rows->integer(column); }
    QString text(int column) const override { return m_rows->text(column); }
    QByteArrayView utf8(int column) const override { return m_rows->utf8(column); }

private:
    std::shared_ptr<ServerKept> m_kept;
    PgStatement *m_rows;
};

} // namespace

bool transactionStep(QSqlDatabase &db, TransactionStep step, QSqlError *error)
{
    static const QString statements[] = {QStringLiteral("BEGIN"), QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK")};
    const auto found = native(statements[int(step)]);
    if (found && found.value() && !found.value()->reading) {
        SqliteStatement &statement = *found.value()->statement;
        const bool done = statement.run(nullptr, 0).ok();
        if (!done)
            *error = statement.lastError();
        statement.release();
        return done;
    }
    if (dialect::engine() == dialect::Engine::PostgreSQL) {
        if (PGconn *line = freeServerLine(db)) {
            static const char *const commands[] = {"BEGIN", "COMMIT", "ROLLBACK"};
            static const QString failures[] = {QStringLiteral("Could not begin transaction"),
                                               QStringLiteral("Could not commit transaction"),
                                               QStringLiteral("Could not rollback transaction")};
            return PgStatement::command(line, commands[int(step)], failures[int(step)], error);
        }
    }
    bool done = false;
    switch (step) {
    case TransactionStep::Begin: done = db.transaction(); break;
    case TransactionStep::Commit: done = db.commit(); break;
    case TransactionStep::Rollback: done = db.rollback(); break;
    }
    if (!done)
        *error = db.lastError();
    return done;
}

void forgetPreparedCommands()
{
    keptCommands().clear();
    keptQueries().clear();
    nativeKept().clear();
    programHandle() = nullptr;
    // The connection closes next, and its session lets the server's go.
    serverKept().clear();
    serverSession() = {};
}

QString errorText(const QSqlQuery &query)
{
    Database::noteFailure(query.lastError());
    return dialect::errorText(query.lastError());
}

Result<QSqlQuery> run(const QString &statement, const QList<Binding> &bindings)
{
    if (Status connected = Database::ensureConnected(); !connected)
        return connected.error();
    QSqlDatabase db = Database::connection();
    if (!db.isOpen())
        return Error{QStringLiteral("数据库没有打开")};
    if (dialect::engine() == dialect::Engine::PostgreSQL) {
        auto &kept = keptQueries();
        auto it = kept.find(statement);
        if (it == kept.end()) {
            // The whole result comes in one piece (these results are a few
            // rows): the line is free again at once, and no result of a
            // query read only in part leaves the connection looking busy
            // (inside a transaction, to ReadingConnection) after it.
            QSqlQuery q(db);
            q.setForwardOnly(false);
            if (!q.prepare(statement))
                return Error{errorText(q)};
            if (kept.size() >= kMostKeptCommands)
                kept.clear();
            it = kept.insert(statement, q);
        }
        QSqlQuery &q = it.value();
        for (const auto &[name, value] : bindings)
            q.bindValue(name, value);
        if (!q.exec())
            return Error{errorText(q)};
        // The caller's copy shares the kept query's result (QSqlQuery is
        // implicitly shared), so the statement stays prepared on the server.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        return q;
        QT_WARNING_POP
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        return Error{errorText(q)};
    for (const auto &[name, value] : bindings)
        q.bindValue(name, value);
    if (!q.exec())
        return Error{errorText(q)};
    return q;
}

Result<QSqlQuery> run(const QString &statement, std::initializer_list<Binding> bindings)
{
    return run(statement, QList<Binding>(bindings));
}

namespace {

Result<std::unique_ptr<RowCursor>> runKept(const QString &statement, const Binding *bindings, qsizetype count)
{
    auto found = native(statement);
    if (!found)
        return found.error();
    if (NativeKept *kept = found.value()) {
        std::unique_ptr<KeptRows> rows;
        SqliteStatement *runner = nullptr;
        if (!kept->reading) {
            kept->reading = true;
            runner = kept->statement.get();
            rows = std::make_unique<KeptRows>(kept);
        } else {
            auto own = SqliteStatement::prepare(programHandle(), statement);
            if (!own)
                return own.error();
            runner = own.value().get();
            rows = std::make_unique<KeptRows>(std::move(own).value());
        }
        if (auto ran = runner->run(bindings, count); !ran)
            return ran.error();
        return std::unique_ptr<RowCursor>(std::move(rows));
    }
    auto server = serverNative(statement, bindings, count);
    if (!server)
        return server.error();
    if (std::shared_ptr<ServerKept> kept = server.value(); kept && !kept->reading) {
        kept->reading = true;
        auto rows = std::make_unique<ServerRows>(kept);
        if (auto ran = kept->statement->run(bindings, count); !ran) {
            Database::noteFailure(kept->statement->lastError());
            return ran.error();
        }
        return std::unique_ptr<RowCursor>(std::move(rows));
    }
    // Qt SQL's kept query (a server), which makes the line again first.
    auto q = run(statement, QList<Binding>(bindings, bindings + count));
    if (!q)
        return q.error();
    return std::unique_ptr<RowCursor>(std::make_unique<QueryRows>(std::move(q).value(), QueryRows::Connection::Program));
}

Result<int> execute(const QString &statement, const Binding *bindings, qsizetype count)
{
    auto found = native(statement);
    if (!found)
        return found.error();
    if (NativeKept *kept = found.value(); kept && !kept->reading) {
        const auto ran = kept->statement->run(bindings, count);
        const int changed = kept->statement->changed();
        kept->statement->release();
        if (!ran)
            return ran.error();
        return changed;
    }
    auto server = serverNative(statement, bindings, count);
    if (!server)
        return server.error();
    if (std::shared_ptr<ServerKept> kept = server.value(); kept && !kept->reading) {
        const auto ran = kept->statement->run(bindings, count);
        const int changed = kept->statement->changed();
        kept->statement->release();
        if (!ran) {
            Database::noteFailure(kept->statement->lastError());
            return ran.error();
        }
        return changed;
    }
    if (Status connected = Database::ensureConnected(); !connected)
        return connected.error();
    QSqlDatabase db = Database::connection();
    if (!db.isOpen())
        return Error{QStringLiteral("数据库没有打开")};
    auto &kept = keptCommands();
    auto it = kept.find(statement);
    if (it == kept.end()) {
        QSqlQuery q(db);
        if (!q.prepare(statement))
            return Error{errorText(q)};
        if (kept.size() >= kMostKeptCommands)
            kept.clear();
        it = kept.insert(statement, q);
    }
    QSqlQuery &q = it.value();
    for (qsizetype i = 0; i < count; ++i)
        q.bindValue(bindings[i].first, bindings[i].second);
    if (!q.exec())
        return Error{errorText(q)};
    const int changed = q.numRowsAffected();
    q.finish();
    return changed;
}

} // namespace

Result<std::unique_ptr<RowCursor>> runKept(const QString &statement, const QList<Binding> &bindings)
{
    return runKept(statement, bindings.constData(), bindings.size());
}

Result<std::unique_ptr<RowCursor>> runKept(const QString &statement, std::initializer_list<Binding> bindings)
{
    return runKept(statement, bindings.begin(), qsizetype(bindings.size()));
}

Result<int> execute(const QString &statement, const QList<Binding> &bindings)
{
    return execute(statement, bindings.constData(), bindings.size());
}

Result<int> execute(const QString &statement, std::initializer_list<Binding> bindings)
{
    return execute(statement, bindings.begin(), qsizetype(bindings.size()));
}

} // namespace sql
