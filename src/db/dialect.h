#pragma once

#include "base/result.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QSqlDatabase;
class QSqlError;
class RowCursor;

// Everything that differs from one database engine to another, in one place:
// how a connection is made ready, expressions the statements need that the
// engines spell differently, and how an engine's errors read. The embedded
// engine is SQLite; the statements elsewhere are plain SQL with bound values.
namespace dialect {

// The Qt driver of the engine.
QString driverName();

// Options of the program's connection: how long a statement waits for
// another writer before it fails.
QString connectOptions();

// Makes a freshly opened connection ready for the program: durability and
// journal settings. An error leaves the connection as it was.
Status prepareConnection(QSqlDatabase &db);

// An expression giving a money column (whole 1/10000 yuan) as the shortest
// decimal text the lists show: 37.5, 0, -35.5, 100.
QString moneyText(const QString &quotedColumn);

// The text of a database error as the operator is shown it.
QString errorText(const QSqlError &error);

// Text tests for finding rows, each true or false (never unknown) for texts
// that hold a value: whether text contains, starts with the bound parameter;
// whether it matches a LIKE pattern (with "\" escaping) letting the case of
// ASCII letters differ; an integer as its decimal digits.
QString containsText(const QString &text, const QString &parameter);
QString startsWithText(const QString &text, const QString &parameter);
QString likeIgnoringAsciiCase(const QString &text, const QString &parameter);
QString integerText(const QString &integer);

// A table of the connection's own, gone when it closes, for numbered texts
// (id, value): the statement that makes it.
QString createTemporaryTextTable(const QString &table, const QString &idColumn, const QString &textColumn);

// Connections that only read (long reads on a thread of their own): the
// options they open with, and what makes them ready.
QString readingConnectOptions();
Status prepareReadingConnection(QSqlDatabase &db);

// Whether the connection is inside a transaction now.
bool inTransaction(const QSqlDatabase &db);

// A function that ends the statement running on the connection with an
// error, callable from any thread while the connection is open; empty when
// the engine has no such thing.
std::function<void()> interrupter(const QSqlDatabase &db);

// The engine's own forward cursor over a query, which converts a value only
// when it is asked for; nullptr when the engine has none (Qt SQL's query
// serves then).
Result<std::unique_ptr<RowCursor>> nativeCursor(const QSqlDatabase &db, const QString &statement,
                                                const QList<std::pair<QString, QVariant>> &bindings);

} // namespace dialect
