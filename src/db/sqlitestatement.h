#pragma once

#include "base/result.h"
#include "db/rowcursor.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QSqlError>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// A statement of SQLite's own interface on the handle behind a Qt SQL
// connection, prepared once and run again and again: its values are bound
// straight to the engine and its rows read as the engine holds them. Qt SQL's
// query prepares anew at each use and keeps its own copy of every value,
// which costs more than the engine's work on a save.
//
// Between two runs it is let go (reset), so that it holds no lock of the
// file; finalised when it goes, which must be before the connection closes.
class SqliteStatement final : public RowCursor {
public:
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // The engine's handle of a Qt SQL connection over SQLite; nullptr for
    // another engine or a closed connection.
    static sqlite3 *handleOf(const QSqlDatabase &db);
    // Prepares statement (placeholders ":name") on the handle.
    static Result<std::unique_ptr<SqliteStatement>> prepare(sqlite3 *db, const QString &statement);

    // Binds the values by their placeholders' names (a name the statement
    // does not hold is left out) and runs the statement to its first row.
    // A value is no value (NULL) when null, a whole number (flags as 1 and
    // 0), a double, or text (an empty text is text), which is bound as the
    // UTF-8 the file holds, converted here into a buffer kept for the next
    // run.
    using Value = std::pair<QString, QVariant>;
    Result<bool> run(const Value *values, qsizetype count);
    Result<bool> run(const QList<Value> &values) { return run(values.constData(), values.size()); }
    // Binds a value that is no value (NULL), a whole number (flags as 1 and
    // 0) or a double, answering the engine's code; nullopt for a text or a
    // value read as text, which the caller binds in the form it holds.
    static std::optional<int> bindUnlessText(sqlite3_stmt *statement, int index, const QVariant &value);

    // The rows the last run changed (an insert, update or delete).
    int changed() const { return m_changed; }
    // Lets go of the last run: its rows and any lock they held.
    void release();
    // The error of the last run that failed, as Qt SQL's driver gives it, so
    // that it reads and is judged the same.
    QSqlError lastError() const { return m_lastError; }

    Result<bool> next() override;
    bool isNull(int column) const override;
    qint64 integer(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;

private:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement);
    // The index of a placeholder; values given in the statement's order
    // are found at once (place: where the value stands among them).
    int indexOf(const QString &name, qsizetype place) const;
    int bind(int index, const QVariant &value, const char *utf8, qsizetype bytes);
    static Error failureOf(sqlite3 *db, int rc);
    static QSqlError engineError(sqlite3 *db, int rc);

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    std::vector<std::pair<QString, int>> m_indexes; // placeholder name, its index
    QByteArray m_texts; // the UTF-8 of the texts bound, one after the other
    std::vector<std::pair<qsizetype, qsizetype>> m_textAt; // each value's text in m_texts
    QSqlError m_lastError;
    int m_changed = 0;
    bool m_first = false; // the first row of a run is read, next() not yet called
    bool m_hasRow = false;
};
