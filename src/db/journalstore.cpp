#include "db/journalstore.h"

#include "db/database.h"
#include "db/sql.h"

namespace {

const QString kInsertJournal = QStringLiteral(
    R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人", "记账号")
       VALUES (:received, :name, :sex, :remark, :number, :organisation, :category, :amount, :date, :time, :handler, :booking))");

const QString kInsertCollection = QStringLiteral(
    R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人")
       VALUES (:remark, :amount, :date, :time, :category, :handler))");

const QString kMoveCard = QStringLiteral(
    R"(UPDATE "流水" SET "卡号" = :number, "使用单位" = :organisation, "姓名" = :name, "性别" = :sex
       WHERE "卡号" = :oldNumber)");

const QString kRemoveCard = QStringLiteral(R"(DELETE FROM "流水" WHERE "卡号" = :number)");

// A row, the balance its card had right after it (the card's amounts up to
// and including it, by id: read from the index on (卡号, 金额), which carries
// the id), and whether the card is still there.
const QString kRowOnCard = QStringLiteral(
    R"(SELECT j."实收金额", j."姓名", j."性别", j."备注", j."卡号", j."使用单位", j."操作类别", j."金额",
              j."日期", j."时间", j."经手人", j."记账号",
              (SELECT COALESCE(SUM(k."金额"), 0) FROM "流水" k WHERE k."卡号" = j."卡号" AND k."id" <= j."id"),
              CASE WHEN EXISTS (SELECT 1 FROM "卡信息" c WHERE c."卡号" = j."卡号") THEN 1 ELSE 0 END
       FROM "流水" j WHERE j."id" = :id)");

const QString kFirstRowOfBooking =
    QStringLiteral(R"(SELECT MIN("id") FROM "流水" WHERE "记账号" = :booking)");

} // namespace

Status JournalStore::insert(const JournalRecord &row)
{
    auto changed = sql::execute(kInsertJournal, {
        {QStringLiteral(":received"), qlonglong(row.received.units())},
        {QStringLiteral(":name"), sql::text(row.name)},
        {QStringLiteral(":sex"), sql::text(row.sex)},
        {QStringLiteral(":remark"), sql::text(row.remark)},
        {QStringLiteral(":number"), sql::text(row.cardNumber)},
        {QStringLiteral(":organisation"), sql::text(row.organisation)},
        {QStringLiteral(":category"), sql::text(row.category)},
        {QStringLiteral(":amount"), qlonglong(row.amount.units())},
        {QStringLiteral(":date"), Database::dateValue(row.date)},
        {QStringLiteral(":time"), Database::timeValue(row.time)},
        {QStringLiteral(":handler"), sql::text(row.handler)},
        {QStringLiteral(":booking"), row.booking.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.booking)},
    });
    if (!changed)
        return changed.error();
    return {};
}

Status JournalStore::insert(const CollectionRecord &row)
{
    auto changed = sql::execute(kInsertCollection, {
        {QStringLiteral(":remark"), sql::text(row.remark)},
        {QStringLiteral(":amount"), qlonglong(row.amount.units())},
        {QStringLiteral(":date"), Database::dateValue(row.date)},
        {QStringLiteral(":time"), Database::timeValue(row.time)},
        {QStringLiteral(":category"), sql::text(row.category)},
        {QStringLiteral(":handler"), sql::text(row.handler)},
    });
    if (!changed)
        return changed.error();
    return {};
}

Result<int> JournalStore::moveCard(const QString &oldNumber, const CardRecord &card)
{
    return sql::execute(kMoveCard, {
        {QStringLiteral(":number"), sql::text(card.number)},
        {QStringLiteral(":organisation"), sql::text(card.organisation)},
        {QStringLiteral(":name"), sql::text(card.name)},
        {QStringLiteral(":sex"), sql::text(card.sex)},
        {QStringLiteral(":oldNumber"), sql::text(oldNumber)},
    });
}

Result<int> JournalStore::removeCard(const QString &number)
{
    return sql::execute(kRemoveCard, {{QStringLiteral(":number"), sql::text(number)}});
}

Result<std::optional<JournalStore::RowOnCard>> JournalStore::rowOnCard(qint64 id)
{
    auto q = sql::run(kRowOnCard, {{QStringLiteral(":id"), id}});
    if (!q)
        return q.error();
    if (!q.value().next())
        return std::optional<RowOnCard>();
    const QSqlQuery &r = q.value();
    RowOnCard found;
    found.id = id;
    JournalRecord &row = found.row;
    row.received = Money::fromUnits(r.value(0).toLongLong());
    row.name = r.value(1).toString();
    row.sex = r.value(2).toString();
    row.remark = r.value(3).toString();
    row.cardNumber = r.value(4).toString();
    row.organisation = r.value(5).toString();
    row.category = r.value(6).toString();
    row.amount = Money::fromUnits(r.value(7).toLongLong());
    row.date = Database::toDate(r.value(8));
    row.time = Database::toTime(r.value(9));
    row.handler = r.value(10).toString();
    row.booking = r.value(11).toString();
    found.balanceThrough = Money::fromUnits(r.value(12).toLongLong());
    found.cardExists = r.value(13).toInt() != 0;
    return std::optional<RowOnCard>(found);
}

Result<std::optional<qint64>> JournalStore::firstRowOf(const QString &booking)
{
    if (booking.isEmpty())
        return std::optional<qint64>();
    auto q = sql::run(kFirstRowOfBooking, {{QStringLiteral(":booking"), booking}});
    if (!q)
        return q.error();
    if (!q.value().next() || q.value().isNull(0))
        return std::optional<qint64>();
    return std::optional<qint64>(q.value().value(0).toLongLong());
}
