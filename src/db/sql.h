#pragma once

#include "base/result.h"
#include "db/rowcursor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

// Running statements on the program's connection. Every value is bound to a
// named placeholder, never written into the statement text.
namespace sql {

using Binding = std::pair<QString, QVariant>;

// Prepares and executes; the query is positioned before its first row.
Result<QSqlQuery> run(const QString &statement, std::initializer_list<Binding> bindings = {});
Result<QSqlQuery> run(const QString &statement, const QList<Binding> &bindings);

// The statements of a save, run again and again: prepared once on the
// program's connection and kept for the next run, the values bound straight
// to the engine: SQLite's own interface, or libpq's on PostgreSQL (where a
// value libpq is not handed as it is, or a line busy with Qt SQL's driver,
// makes Qt SQL's query serve). The rows are read through the
// cursor, which lets the statement go (with any lock its rows hold) when it
// goes: let it go before the transaction commits.
Result<std::unique_ptr<RowCursor>> runKept(const QString &statement, std::initializer_list<Binding> bindings = {});
Result<std::unique_ptr<RowCursor>> runKept(const QString &statement, const QList<Binding> &bindings);

// Executes a command (insert, update, delete) and answers the number of rows
// it changed. The command stays prepared for its next use.
Result<int> execute(const QString &statement, std::initializer_list<Binding> bindings = {});
Result<int> execute(const QString &statement, const QList<Binding> &bindings);

// Begins, commits or rolls back a transaction on the program's connection:
// on SQLite with the three statements kept prepared on its own interface
// (Qt SQL's driver prepares each anew), on PostgreSQL through libpq as the
// kept statements run, elsewhere through Qt SQL. false with the engine's
// error in *error, as Qt SQL's driver gives it.
enum class TransactionStep { Begin, Commit, Rollback };
bool transactionStep(QSqlDatabase &db, TransactionStep step, QSqlError *error);

// The text of a statement's failure on the program's connection, as the
// operator is shown it; a failure that shows a server's line gone is noted
// for the next action (Database::noteFailure).
QString errorText(const QSqlQuery &query);

// Lets go of the commands kept prepared on the connection (before it closes).
void forgetPreparedCommands();

// A text column's value: what was typed, an empty box as empty text (never
// as "no value").
inline QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

} // namespace sql
