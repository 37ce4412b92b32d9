#include "db/operatorstore.h"

#include "base/permissions.h"
#include "db/schema.h"
#include "db/sql.h"

namespace {

const QString kSelectColumns = QStringLiteral(
    R"("操作员", "姓名", "密码", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13")");

const QString kSelectAll = QStringLiteral(R"(SELECT %1 FROM "操作员" ORDER BY "id")").arg(kSelectColumns);

const QString kSelectOne = QStringLiteral(R"(SELECT %1 FROM "操作员" WHERE "操作员" = :id)").arg(kSelectColumns);

const QString kInsert = QStringLiteral(
    R"(INSERT INTO "操作员" ("操作员", "姓名", "密码", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13")
       VALUES (:id, :name, :password, :f1, :f2, :f3, :f4, :f5, :f6, :f7, :f8, :f9, :f10, :f11, :f12, :f13))");

const QString kFlagAssignments = QStringLiteral(
    R"("1" = :f1, "2" = :f2, "3" = :f3, "4" = :f4, "5" = :f5, "6" = :f6, "7" = :f7, "8" = :f8, "9" = :f9,
       "10" = :f10, "11" = :f11, "12" = :f12, "13" = :f13)");

const QString kUpdate = QStringLiteral(
    R"(UPDATE "操作员" SET "操作员" = :newId, "姓名" = :name, %1 WHERE "操作员" = :id)").arg(kFlagAssignments);

const QString kUpdateWithPassword = QStringLiteral(
    R"(UPDATE "操作员" SET "操作员" = :newId, "姓名" = :name, "密码" = :password, %1 WHERE "操作员" = :id)")
    .arg(kFlagAssignments);

const QString kDelete = QStringLiteral(R"(DELETE FROM "操作员" WHERE "操作员" = :id)");

const QString kChangePassword = QStringLiteral(
    R"(UPDATE "操作员" SET "密码" = :password WHERE "操作员" = :id AND COALESCE("密码", '') = :oldPassword)");

OperatorRecord fromRow(const QSqlQuery &q)
{
    OperatorRecord op;
    op.id = q.value(0).toString();
    op.name = q.value(1).toString();
    op.password = q.value(2).toString();
    for (int f = 0; f < permissions::kFlagCount; ++f)
        op.flags[f] = q.value(3 + f).toBool();
    return op;
}

} // namespace

Result<QList<OperatorRecord>> OperatorStore::all()
{
    auto q = sql::run(kSelectAll);
    if (!q)
        return q.error();
    QList<OperatorRecord> list;
    while (q.value().next())
        list << fromRow(q.value());
    return list;
}

Result<std::optional<OperatorRecord>> OperatorStore::find(const QString &id)
{
    auto q = sql::run(kSelectOne, {{QStringLiteral(":id"), sql::text(id)}});
    if (!q)
        return q.error();
    if (!q.value().next())
        return std::optional<OperatorRecord>();
    return std::optional<OperatorRecord>(fromRow(q.value()));
}

Result<bool> OperatorStore::flag(const QString &id, int number)
{
    auto op = find(id);
    if (!op)
        return op.error();
    return op.value().has_value() && op.value()->flag(number);
}

Status OperatorStore::insert(const OperatorRecord &op)
{
    QList<sql::Binding> bindings{
        {QStringLiteral(":id"), sql::text(op.id)},
        {QStringLiteral(":name"), sql::text(op.name)},
        {QStringLiteral(":password"), sql::text(op.password)},
    };
    for (int f = 1; f <= permissions::kFlagCount; ++f)
        bindings.append({QStringLiteral(":f%1").arg(f), op.flag(f)});
    auto changed = sql::execute(kInsert, bindings);
    if (!changed)
        return changed.error();
    return {};
}

Result<int> OperatorStore::update(const QString &id, const OperatorRecord &op, bool withPassword)
{
    QList<sql::Binding> bindings{
        {QStringLiteral(":id"), sql::text(id)},
        {QStringLiteral(":newId"), sql::text(op.id)},
        {QStringLiteral(":name"), sql::text(op.name)},
    };
    if (withPassword)
        bindings.append({QStringLiteral(":password"), sql::text(op.password)});
    for (int f = 1; f <= permissions::kFlagCount; ++f)
        bindings.append({QStringLiteral(":f%1").arg(f), op.flag(f)});
    return sql::execute(withPassword ? kUpdateWithPassword : kUpdate, bindings);
}

Result<int> OperatorStore::remove(const QString &id)
{
    return sql::execute(kDelete, {{QStringLiteral(":id"), sql::text(id)}});
}

Result<int> OperatorStore::changePassword(const QString &id, const QString &oldPassword, const QString &newPassword)
{
    return sql::execute(kChangePassword, {{QStringLiteral(":id"), sql::text(id)},
                                          {QStringLiteral(":oldPassword"), sql::text(oldPassword)},
                                          {QStringLiteral(":password"), sql::text(newPassword)}});
}
