#include "db/importstore.h"

#include "db/sql.h"

namespace {

const QString kHoldsBookings = QStringLiteral(
    R"(SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM "卡信息" LIMIT 1) c)
            + (SELECT COUNT(*) FROM (SELECT 1 FROM "流水" LIMIT 1) j)
            + (SELECT COUNT(*) FROM (SELECT 1 FROM "收款记录" LIMIT 1) k))");

const QString kEmptyTables[] = {
    QStringLiteral(R"(DELETE FROM "卡信息")"),
    QStringLiteral(R"(DELETE FROM "流水")"),
    QStringLiteral(R"(DELETE FROM "收款记录")"),
    QStringLiteral(R"(DELETE FROM "操作员")"),
};

} // namespace

Result<bool> ImportStore::holdsBookings()
{
    auto q = sql::run(kHoldsBookings);
    if (!q)
        return q.error();
    if (!q.value().next())
        return Error{QStringLiteral("无法读取数据库中的记录数")};
    return q.value().value(0).toLongLong() > 0;
}

Status ImportStore::emptyTables()
{
    for (const QString &statement : kEmptyTables) {
        if (auto done = sql::execute(statement); !done)
            return done.error();
    }
    return {};
}
