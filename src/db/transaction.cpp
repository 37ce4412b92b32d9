#include "db/transaction.h"

#include "db/database.h"
#include "db/dialect.h"

#include <QSqlError>

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

Status Transaction::begin()
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        return Error{dialect::errorText(db.lastError())};
    m_active = true;
    return {};
}

Status Transaction::commit()
{
    QSqlDatabase db = Database::connection();
    if (!db.commit())
        return Error{dialect::errorText(db.lastError())};
    m_active = false;
    return {};
}

void Transaction::rollback()
{
    Database::connection().rollback();
    m_active = false;
}
