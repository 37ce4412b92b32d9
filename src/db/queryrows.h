#pragma once

#include "db/rowcursor.h"

#include <QByteArray>
#include <QSqlQuery>

// Qt SQL's query read as a cursor: where the engine's own cursor is not used
// (a server's command, a query on the program's connection).
class QueryRows final : public RowCursor {
public:
    // Whose connection the query ran on: a failure on the program's
    // connection that shows a server's line gone is noted for the next
    // action (sql::errorText); a reading connection's only reads as text.
    enum class Connection { Program, Reading };
    QueryRows(QSqlQuery query, Connection connection) : m_query(std::move(query)), m_connection(connection) {}

    Result<bool> next() override;
    bool isNull(int column) const override { return m_query.isNull(column); }
    qint64 integer(int column) const override { return m_query.value(column).toLongLong(); }
    QString text(int column) const override { return m_query.value(column).toString(); }
    QByteArrayView utf8(int column) const override
    {
        m_utf8 = text(column).toUtf8();
        return m_utf8;
    }

private:
    QSqlQuery m_query;
    Connection m_connection;
    mutable QByteArray m_utf8;
};
