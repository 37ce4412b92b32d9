#pragma once

#include "base/result.h"
#include "db/rowcursor.h"

#include <QByteArray>
#include <QList>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class QSqlDatabase;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// A statement of libpq's own interface on the connection behind a Qt SQL
// connection to PostgreSQL, prepared once on the server under a name of its
// own and run again and again with its values sent as parameters. Qt SQL's
// driver runs a prepared query as a statement text with every value written
// into it (EXECUTE name(values ...)), which the client composes and the
// server parses at each run, and turns every value read into a QVariant;
// on a save that costs more than the server's work.
//
// A run reads the whole result at once (these results are a few rows), so
// the line is free again when run() returns. The server lets the statement
// go when the session ends; forget the object before the connection closes.
// Failures read as Qt SQL's driver gives them (the server's words with the
// SQLSTATE after them, the SQLSTATE as the native code), so that they are
// judged and shown the same.
class PgStatement final : public RowCursor {
public:
    ~PgStatement() override;
    PgStatement(const PgStatement &) = delete;
    PgStatement &operator=(const PgStatement &) = delete;

    // libpq's connection behind a Qt SQL connection to PostgreSQL; nullptr
    // for another engine or a closed connection.
    static PGconn *handleOf(const QSqlDatabase &db);
    // Whether a statement of our own may run on the connection now: the
    // line is good and no command is in progress on it (Qt SQL's driver
    // reading a result row by row, say).
    static bool lineFree(PGconn *conn);
    // Whether a value can be sent as it is (else Qt SQL's driver must run
    // the statement): no value, true or false, a whole number, or text.
    static bool sendable(const QVariant &value);

    // Prepares statement (placeholders ":name", each made $1, $2, ... in the
    // order first met) on the server; nullptr with the error in *failure
    // when the server refuses it.
    static std::unique_ptr<PgStatement> prepare(PGconn *conn, const QString &statement, QSqlError *failure);

    // Runs a statement without values on the simple protocol (BEGIN,
    // COMMIT, ROLLBACK, DEALLOCATE), as Qt SQL's driver runs them; driverText
    // names what failed. A COMMIT the server answers with ROLLBACK (the
    // transaction had failed) is a failure.
    static bool command(PGconn *conn, const char *statement, const QString &driverText, QSqlError *failure);

    // The name the statement has on the server.
    const QByteArray &name() const { return m_name; }

    // Binds the values by their placeholders' names (a name the statement
    // does not hold is left out, a placeholder not given is no value) and
    // runs the statement; the rows are read through the cursor. Every value
    // must be sendable(). An empty text is text, a null text no value.
    using Value = std::pair<QString, QVariant>;
    Result<bool> run(const Value *values, qsizetype count);
    // The rows the last run changed (an insert, update or delete).
    int changed() const { return m_changed; }
    // Lets go of the last run's rows.
    void release();
    // The error of the last run that failed.
    QSqlError lastError() const { return m_lastError; }

    Result<bool> next() override;
    bool isNull(int column) const override;
    qint64 integer(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;

private:
    PgStatement(PGconn *conn, QByteArray name, QStringList placeholders);

    PGconn *m_conn;
    QByteArray m_name;
    QStringList m_placeholders; // the name of $1, $2, ...
    QByteArray m_texts;               // each value's text, one after the other, with its terminating zero
    std::vector<qsizetype> m_textAt;  // where $n's text starts in m_texts (-1: no value)
    std::vector<const char *> m_params;
    PGresult *m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
    int m_changed = 0;
    QSqlError m_lastError;
};
