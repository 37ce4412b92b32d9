#include "db/sql.h"

#include "db/database.h"
#include "db/dialect.h"

#include <QHash>
#include <QSqlError>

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

} // namespace

void forgetPreparedCommands()
{
    keptCommands().clear();
    keptQueries().clear();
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

Result<int> execute(const QString &statement, const QList<Binding> &bindings)
{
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
    for (const auto &[name, value] : bindings)
        q.bindValue(name, value);
    if (!q.exec())
        return Error{errorText(q)};
    const int changed = q.numRowsAffected();
    q.finish();
    return changed;
}

Result<int> execute(const QString &statement, std::initializer_list<Binding> bindings)
{
    return execute(statement, QList<Binding>(bindings));
}

} // namespace sql
