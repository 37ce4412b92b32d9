#include "db/cardstore.h"

#include "db/sql.h"

namespace {

const QString kSelectCard = QStringLiteral(
    R"(SELECT "卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注" FROM "卡信息" WHERE "卡号" = :number)");

const QString kCardExists = QStringLiteral(R"(SELECT 1 FROM "卡信息" WHERE "卡号" = :number)");

const QString kSelectPassword = QStringLiteral(R"(SELECT "密码" FROM "卡信息" WHERE "卡号" = :number)");

const QString kSelectOrganisations = QStringLiteral(R"(SELECT DISTINCT "使用单位" FROM "卡信息")");

const QString kInsertCard = QStringLiteral(
    R"(INSERT INTO "卡信息" ("卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注")
       VALUES (:number, :balance, :organisation, :name, :sex, :password, :remark))");

// The two balance changes answer the balance they leave, read by the same
// statement (RETURNING: SQLite 3.35 and later, PostgreSQL).
const QString kDebitCard = QStringLiteral(
    R"(UPDATE "卡信息" SET "金额" = "金额" - :amount WHERE "卡号" = :number AND "金额" >= :covered
       RETURNING "金额")");

const QString kRechargeCard = QStringLiteral(
    R"(UPDATE "卡信息" SET "金额" = "金额" + :amount, "使用单位" = :organisation, "姓名" = :name,
       "性别" = :sex, "备注" = :remark
       WHERE "卡号" = :number AND "金额" + :added BETWEEN :lowest AND :highest
       RETURNING "金额")");

const QString kClearCard = QStringLiteral(
    R"(UPDATE "卡信息" SET "金额" = 0 WHERE "卡号" = :number AND "金额" = :expected)");

const QString kHeldByAnother = QStringLiteral(
    R"(SELECT "卡号" FROM "卡信息" WHERE "卡号" = :number AND "卡号" <> :oldNumber)");

const QString kRewriteCard = QStringLiteral(
    R"(UPDATE "卡信息" SET "卡号" = :number, "使用单位" = :organisation, "姓名" = :name, "性别" = :sex,
       "备注" = :remark WHERE "卡号" = :oldNumber)");

const QString kSelectBalance = QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = :number)");

const QString kDeleteCard = QStringLiteral(R"(DELETE FROM "卡信息" WHERE "卡号" = :number)");

const QString kSetPassword = QStringLiteral(R"(UPDATE "卡信息" SET "密码" = :password WHERE "卡号" = :number)");

} // namespace

Result<std::optional<CardRecord>> CardStore::find(const QString &number)
{
    auto rows = sql::runKept(kSelectCard, {{QStringLiteral(":number"), sql::text(number)}});
    if (!rows)
        return rows.error();
    RowCursor &r = *rows.value();
    const Result<bool> read = r.next();
    if (!read)
        return read.error();
    if (!read.value())
        return std::optional<CardRecord>();
    CardRecord card;
    card.number = r.text(0);
    card.balance = Money::fromUnits(r.integer(1));
    card.organisation = r.text(2);
    card.name = r.text(3);
    card.sex = r.text(4);
    card.password = r.text(5);
    card.remark = r.text(6);
    return std::optional<CardRecord>(card);
}

Result<bool> CardStore::exists(const QString &number)
{
    auto rows = sql::runKept(kCardExists, {{QStringLiteral(":number"), sql::text(number)}});
    if (!rows)
        return rows.error();
    return rows.value()->next();
}

Result<std::optional<QString>> CardStore::password(const QString &number)
{
    auto rows = sql::runKept(kSelectPassword, {{QStringLiteral(":number"), sql::text(number)}});
    if (!rows)
        return rows.error();
    const Result<bool> read = rows.value()->next();
    if (!read)
        return read.error();
    if (!read.value())
        return std::optional<QString>();
    return std::optional<QString>(rows.value()->text(0));
}

Result<QStringList> CardStore::organisations()
{
    auto q = sql::run(kSelectOrganisations);
    if (!q)
        return q.error();
    QStringList list;
    while (q.value().next())
        list << q.value().value(0).toString();
    return list;
}

Status CardStore::insert(const CardRecord &card)
{
    auto changed = sql::execute(kInsertCard, {
        {QStringLiteral(":number"), sql::text(card.number)},
        {QStringLiteral(":balance"), qlonglong(card.balance.units())},
        {QStringLiteral(":organisation"), sql::text(card.organisation)},
        {QStringLiteral(":name"), sql::text(card.name)},
        {QStringLiteral(":sex"), sql::text(card.sex)},
        {QStringLiteral(":password"), sql::text(card.password)},
        {QStringLiteral(":remark"), sql::text(card.remark)},
    });
    if (!changed)
        return changed.error();
    return {};
}

namespace {

// The balance an UPDATE ... RETURNING left, or nullopt when it changed no row.
Result<std::optional<Money>> balanceLeft(Result<std::unique_ptr<RowCursor>> rows)
{
    if (!rows)
        return rows.error();
    const Result<bool> read = rows.value()->next();
    if (!read)
        return read.error();
    if (!read.value())
        return std::optional<Money>();
    return std::optional<Money>(Money::fromUnits(rows.value()->integer(0)));
}

} // namespace

Result<std::optional<Money>> CardStore::debit(const QString &number, Money amount)
{
    return balanceLeft(sql::runKept(kDebitCard, {
        {QStringLiteral(":amount"), qlonglong(amount.units())},
        {QStringLiteral(":number"), sql::text(number)},
        {QStringLiteral(":covered"), qlonglong(amount.units())},
    }));
}

Result<std::optional<Money>> CardStore::recharge(const CardRecord &card, Money amount)
{
    return balanceLeft(sql::runKept(kRechargeCard, {
        {QStringLiteral(":amount"), qlonglong(amount.units())},
        {QStringLiteral(":organisation"), sql::text(card.organisation)},
        {QStringLiteral(":name"), sql::text(card.name)},
        {QStringLiteral(":sex"), sql::text(card.sex)},
        {QStringLiteral(":remark"), sql::text(card.remark)},
        {QStringLiteral(":number"), sql::text(card.number)},
        // Only where the new balance stays within the one limit.
        {QStringLiteral(":added"), qlonglong(amount.units())},
        {QStringLiteral(":lowest"), qlonglong(-Money::kMaxUnits)},
        {QStringLiteral(":highest"), qlonglong(Money::kMaxUnits)},
    }));
}

Result<bool> CardStore::clearBalance(const QString &number, Money expected)
{
    auto changed = sql::execute(kClearCard, {
        {QStringLiteral(":number"), sql::text(number)},
        {QStringLiteral(":expected"), qlonglong(expected.units())},
    });
    if (!changed)
        return changed.error();
    return changed.value() > 0;
}

Result<bool> CardStore::heldByAnother(const QString &number, const QString &oldNumber)
{
    auto q = sql::run(kHeldByAnother, {
        {QStringLiteral(":number"), sql::text(number)},
        {QStringLiteral(":oldNumber"), sql::text(oldNumber)},
    });
    if (!q)
        return q.error();
    return q.value().next();
}

Result<int> CardStore::rewrite(const QString &oldNumber, const CardRecord &card)
{
    return sql::execute(kRewriteCard, {
        {QStringLiteral(":number"), sql::text(card.number)},
        {QStringLiteral(":organisation"), sql::text(card.organisation)},
        {QStringLiteral(":name"), sql::text(card.name)},
        {QStringLiteral(":sex"), sql::text(card.sex)},
        {QStringLiteral(":remark"), sql::text(card.remark)},
        {QStringLiteral(":oldNumber"), sql::text(oldNumber)},
    });
}

Result<std::optional<Money>> CardStore::balance(const QString &number)
{
    auto q = sql::run(kSelectBalance, {{QStringLiteral(":number"), sql::text(number)}});
    if (!q)
        return q.error();
    if (!q.value().next())
        return std::optional<Money>();
    return std::optional<Money>(Money::fromUnits(q.value().value(0).toLongLong()));
}

Result<int> CardStore::remove(const QString &number)
{
    return sql::execute(kDeleteCard, {{QStringLiteral(":number"), sql::text(number)}});
}

Result<int> CardStore::setPassword(const QString &number, const QString &password)
{
    return sql::execute(kSetPassword, {
        {QStringLiteral(":password"), sql::text(password)},
        {QStringLiteral(":number"), sql::text(number)},
    });
}
