#include "db/datainitialisation.h"

#include "base/permissions.h"
#include "db/operatorstore.h"
#include "db/sql.h"
#include "db/transaction.h"

namespace datainitialisation {

namespace {

// In this order; the administrator is added last.
const QString kEmptyTables[] = {
    QStringLiteral(R"(DELETE FROM "卡信息")"),
    QStringLiteral(R"(DELETE FROM "流水")"),
    QStringLiteral(R"(DELETE FROM "收款记录")"),
    QStringLiteral(R"(DELETE FROM "操作员")"),
};

} // namespace

Status run()
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun;
    for (const QString &statement : kEmptyTables) {
        if (auto done = sql::execute(statement); !done)
            return done.error();
    }
    OperatorRecord administrator;
    administrator.id = permissions::kAdministratorId;
    administrator.name = permissions::kAdministratorName;
    administrator.flags.fill(true);
    if (Status added = OperatorStore::insert(administrator); !added)
        return added;
    return transaction.commit();
}

} // namespace datainitialisation
