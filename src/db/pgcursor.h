#pragma once

#include "base/result.h"
#include "db/rowcursor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

struct pg_conn;
struct pg_result;

// The rows of a query on a PostgreSQL server read through libpq's own
// interface, a batch at a time from a cursor of the server's (DECLARE ...
// CURSOR, FETCH): memory holds one batch, not the whole result, and a value
// is read as the server sent it, converted only when asked for. Qt SQL's
// query instead takes the whole result at once and makes an object of every
// value it hands out.
//
// A cursor lives in a transaction: when the connection is in none, one is
// begun for the cursors and ended (nothing is written in it) when the last
// of them closes.
class PgCursor final : public RowCursor {
public:
    // Opens a cursor over a query (SELECT) with Qt SQL's named placeholders
    // (":name"), the values given as text; nullptr when the statement is not
    // a query, which a cursor cannot hold.
    static Result<std::unique_ptr<RowCursor>> open(pg_conn *connection, const QString &statement,
                                                   const QList<std::pair<QString, QVariant>> &bindings);
    ~PgCursor() override;
    PgCursor(const PgCursor &) = delete;
    PgCursor &operator=(const PgCursor &) = delete;

    Result<bool> next() override;
    bool isNull(int column) const override;
    qint64 integer(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;

    // A statement with Qt SQL's named placeholders written with the server's
    // numbered ones ($1, $2, ...), a name used twice numbered once; names
    // answers the names in their numbers' order. Texts in quotes and
    // double quotes and casts ("::text") are left as they are.
    static QByteArray numberedPlaceholders(const QString &statement, QStringList *names);
    // The same with each placeholder written as spell(its number) answers
    // (0 for the first name).
    static QByteArray spelledPlaceholders(const QString &statement, QStringList *names,
                                          const std::function<QString(qsizetype number)> &spell);

    // Whether the statement is a query (SELECT), which a cursor can hold.
    static bool isQuery(const QString &statement);
    // A value as the server reads it in text.
    static QByteArray valueText(const QVariant &value);
    // The server's refusal, read as Qt SQL's driver's error would read.
    static Error failure(pg_conn *connection, const pg_result *result);
    // The outcome of a statement the server has answered, the answer let
    // go: an error when it refused it.
    static Status outcome(pg_conn *connection, pg_result *result);
    // The server's number of a flag's type (BOOLEAN).
    static constexpr unsigned kBooleanType = 16;
    // A value in text as the server sent it, as a whole number: a flag as 1
    // or 0, a number with decimals without them.
    static qint64 integerOf(const char *text, int length);

private:
    explicit PgCursor(pg_conn *connection, QByteArray name);
    Status fetch();

    pg_conn *m_connection;
    QByteArray m_name;
    pg_result *m_batch = nullptr;
    int m_row = -1;
    int m_rows = 0;
    bool m_last = false; // the batch held is the last
};
