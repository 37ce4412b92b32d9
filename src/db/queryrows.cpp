/*
 * Adapts a forward-only QSqlQuery to RowCursor, telling a row's end from an error through
 * lastError().
 */
#include "db/queryrows.h"

#include "db/dialect.h"
#include "db/sql.h"

#include <QSqlError>

Result<bool> QueryRows::next()
{
    if (m_query.next())
        return true;
    if (!m_query.lastError().isValid())
        return false;
    if (m_connection == Connection::Program)
        return Error{sql::errorText(m_query)};
    return Error{dialect::errorText(m_query.lastError())};
}
