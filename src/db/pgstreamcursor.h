#pragma once

#include "base/result.h"
#include "db/rowcursor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct pg_conn;

// The rows of a query that is read to its end (a sort's pass over a list, an
// export) streamed by a PostgreSQL server as it makes them (COPY (query) TO
// STDOUT): one message a row, no result object built per batch, which makes
// a pass over millions of rows about three times quicker than fetching them
// from a cursor.
//
// The values of the placeholders go to the server bound, as settings of the
// session the query reads (each read once per run), in the types the server
// works out for the placeholders of the query itself.
//
// While the rows stream the connection can run nothing else: a statement on
// it first calls settle(), which reads the rest of the rows into memory.
// Letting the cursor go before its end reads the rest too, so a read that
// may stop early (a find) uses the batch cursor instead.
class PgStreamCursor final : public RowCursor {
public:
    // nullptr when the statement is not a query, or a placeholder is of a
    // type the stream does not carry (the batch cursor serves then).
    static Result<std::unique_ptr<RowCursor>> open(pg_conn *connection, const QString &statement,
                                                   const QList<std::pair<QString, QVariant>> &bindings);
    // Reads the rest of a stream open on the connection into memory, so that
    // the connection may run another statement.
    static void settle(pg_conn *connection);

    ~PgStreamCursor() override;
    PgStreamCursor(const PgStreamCursor &) = delete;
    PgStreamCursor &operator=(const PgStreamCursor &) = delete;

    Result<bool> next() override;
    bool isNull(int column) const override;
    qint64 integer(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;

private:
    PgStreamCursor(pg_conn *connection, std::vector<unsigned> columnTypes);
    // The next row's message from the server or from the rows settled; false
    // at the end (m_failure tells an error).
    bool take();
    void readToEnd(bool keep);
    Status finish();
    bool split(const char *row, int length);

    struct Field {
        qsizetype start = 0;
        int length = 0;
        bool null = false;
    };

    pg_conn *m_connection;
    std::vector<unsigned> m_types;
    bool m_streaming = true; // rows still come from the server
    std::deque<std::pair<char *, int>> m_settled;
    char *m_message = nullptr; // the row read now, as the server sent it
    QByteArray m_unescaped;    // ... with its escapes undone, when it has any
    const char *m_row = nullptr;
    std::vector<Field> m_fields;
    std::optional<Error> m_failure;
};
