/*
 * Opens a reading connection under a unique Qt SQL name on the program's file or server, or wraps
 * the program's own connection under an empty name, which the destructor then leaves open. query()
 * tries the engine's native cursor first and falls back to QSqlQuery; queryEvery() tries a server
 * stream before that. beginRead() and endRead() wrap a transaction that is always rolled back, and
 * interrupt() sets a flag and calls the dialect's interrupter under a lock shared with the
 * destructor.
 */
#include "db/readingconnection.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/queryrows.h"
#include "db/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

ReadingConnection::Target ReadingConnection::programTarget()
{
    // On a server, everything the connection needs travels in the connection string, so the path
    // stays empty.
    if (Database::onServer())
        return {QString(), Database::readingConnectionString()};
    return {Database::connection().databaseName(), dialect::readingConnectOptions()};
}

bool ReadingConnection::programInTransaction()
{
    return dialect::inTransaction(Database::connection());
}

Result<std::unique_ptr<ReadingConnection>> ReadingConnection::open(const Target &target)
{
    std::unique_ptr<ReadingConnection> connection(new ReadingConnection);
    // Qt SQL keeps connections in a registry by name, so each reading connection needs a name no
    // other connection uses.
    connection->m_name = QStringLiteral("vadazored-reading-") + QUuid::createUuid().toString(QUuid::Id128);
    connection->m_db = QSqlDatabase::addDatabase(dialect::driverName(), connection->m_name);
    connection->m_db.setDatabaseName(target.path);
    connection->m_db.setConnectOptions(target.options);
    // On failure the unique_ptr's destructor still removes the named connection, because m_name is
    // already set.
    if (!connection->m_db.open())
        return Error{dialect::errorText(connection->m_db.lastError())};
    if (Status prepared = dialect::prepareReadingConnection(connection->m_db); !prepared)
        return prepared.error();
    connection->m_interrupter = dialect::interrupter(connection->m_db);
    return connection;
}

std::unique_ptr<ReadingConnection> ReadingConnection::program()
{
    std::unique_ptr<ReadingConnection> connection(new ReadingConnection);
    // m_name stays empty, marking this as the program's connection, which the destructor must not
    // close.
    connection->m_db = Database::connection();
    return connection;
}

ReadingConnection::~ReadingConnection()
{
    {
        // Cleared first and under the lock, so an interrupt() from another thread cannot call into
        // a connection that is being closed.
        const std::lock_guard lock(m_interruptLock);
        m_interrupter = nullptr;
    }
    endRead();
    if (!m_name.isEmpty()) {
        m_db.close();
        // Qt SQL removes a connection cleanly only when no QSqlDatabase still refers to it, hence
        // the reset before removeDatabase.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

Result<std::unique_ptr<RowCursor>> ReadingConnection::query(const QString &statement,
                                                            const QList<sql::Binding> &bindings)
{
    if (m_interrupted.load())
        return Error{QStringLiteral("interrupted")};
    if (!m_db.isOpen())
        return Error{QStringLiteral("数据库没有打开")};
    // A stream still open on the connection would block this statement, so its remaining rows are
    // read into memory first.
    dialect::settleStreams(m_db);
    // On a server the native cursor lives in a transaction of its own when
    // the connection is in none: never on the program's connection, whose
    // transactions are its saves'.
    if (!m_name.isEmpty() || dialect::engine() != dialect::Engine::PostgreSQL) {
        auto native = dialect::nativeCursor(m_db, statement, bindings);
        // An error or a cursor returns as it is; an empty pointer means the native cursor does not
        // serve, and Qt SQL runs the query.
        if (!native || native.value())
            return native;
    }
    QSqlQuery q(m_db);
    // Rows are read once, in order, so Qt SQL need not keep earlier ones.
    q.setForwardOnly(true);
    // A statement without parameters runs as it stands: a server does not
    // prepare statements such as CREATE TABLE.
    if (bindings.isEmpty()) {
        if (!q.exec(statement))
            return Error{dialect::errorText(q.lastError())};
        return std::unique_ptr<RowCursor>(std::make_unique<QueryRows>(std::move(q), QueryRows::Connection::Reading));
    }
    if (!q.prepare(statement))
        return Error{dialect::errorText(q.lastError())};
    for (const auto &[name, value] : bindings)
        q.bindValue(name, value);
    if (!q.exec())
        return Error{dialect::errorText(q.lastError())};
    return std::unique_ptr<RowCursor>(std::make_unique<QueryRows>(std::move(q), QueryRows::Connection::Reading));
}

Result<std::unique_ptr<RowCursor>> ReadingConnection::queryEvery(const QString &statement,
                                                                 const QList<sql::Binding> &bindings)
{
    // Only the connection's own reads may stream; an interrupted or closed connection falls
    // through to query(), which reports the reason.
    if (!m_name.isEmpty() && !m_interrupted.load() && m_db.isOpen()) {
        auto streamed = dialect::streamingCursor(m_db, statement, bindings);
        if (!streamed || streamed.value())
            return streamed;
    }
    return query(statement, bindings);
}

Status ReadingConnection::beginRead()
{
    dialect::settleStreams(m_db);
    // The program's connection inside a save sees one state already.
    if (m_name.isEmpty() && dialect::inTransaction(m_db))
        return {};
    if (!m_db.transaction())
        return Error{dialect::errorText(m_db.lastError())};
    m_reading = true;
    return {};
}

void ReadingConnection::endRead()
{
    if (!m_reading)
        return;
    dialect::settleStreams(m_db);
    // Nothing was written: ending the read either way is the same.
    m_db.rollback();
    m_reading = false;
}

Result<QStringList> ReadingConnection::indexProblems()
{
    return dialect::indexProblems(m_db, schema::indexes());
}

bool ReadingConnection::onStandby() const
{
    return dialect::onStandby(m_db);
}

void ReadingConnection::interrupt()
{
    // The flag is set before the lock, so query() refuses new statements even while the
    // interrupter runs.
    m_interrupted.store(true);
    const std::lock_guard lock(m_interruptLock);
    if (m_interrupter)
        m_interrupter();
}
