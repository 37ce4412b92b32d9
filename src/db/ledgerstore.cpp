#include "db/ledgerstore.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "db/sql.h"

namespace {

// Each card against the sum of its journal: the sum is read from the
// journal's index on (卡号, 金额), one seek per card.
const QString kCardsOutOfBalance = QStringLiteral(
    R"(SELECT t."卡号", t."金额", t."流水合计" FROM (
           SELECT c."卡号", c."金额",
                  (SELECT COALESCE(SUM(j."金额"), 0) FROM "流水" j WHERE j."卡号" = c."卡号") AS "流水合计"
           FROM "卡信息" c) t
       WHERE t."金额" <> t."流水合计"
       ORDER BY t."卡号")");

// The journal grouped by card number from the same index, then each number
// looked for among the cards.
const QString kJournalWithoutCard = QStringLiteral(
    R"(SELECT g."卡号", g."行数", g."合计" FROM (
           SELECT "卡号", COUNT(*) AS "行数", COALESCE(SUM("金额"), 0) AS "合计" FROM "流水" GROUP BY "卡号") g
       WHERE NOT EXISTS (SELECT 1 FROM "卡信息" c WHERE c."卡号" = g."卡号")
       ORDER BY g."卡号")");

const QString kCardCount = QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")");
const QString kTotalBalance = QStringLiteral(R"(SELECT COALESCE(SUM("金额"), 0) FROM "卡信息")");
const QString kJournalRowCount = QStringLiteral(R"(SELECT COUNT(*) FROM "流水")");

const QString kCollectionsByCategory = QStringLiteral(
    R"(SELECT "类别", COUNT(*), COALESCE(SUM("金额"), 0) FROM "收款记录" GROUP BY "类别" ORDER BY "类别")");

const QString kJournalTotals = QStringLiteral(
    R"(SELECT COALESCE(SUM("金额"), 0), COALESCE(SUM("实收金额"), 0) FROM "流水")");

const QString kCollectionsByHandler = QStringLiteral(
    R"(SELECT "经手人", COUNT(*), COALESCE(SUM("金额"), 0) FROM "收款记录" GROUP BY "经手人" ORDER BY "经手人")");

// %1: one of the four tables.
const QString kRowCount = QStringLiteral("SELECT COUNT(*) FROM %1");

Result<qint64> scalar(const QString &statement)
{
    auto q = sql::run(statement);
    if (!q)
        return q.error();
    if (!q.value().next())
        return Error{QStringLiteral("无法读取合计")};
    return q.value().value(0).toLongLong();
}

} // namespace

Result<QStringList> LedgerStore::damage()
{
    QSqlDatabase db = Database::connection();
    return dialect::indexProblems(db, schema::indexes());
}

Result<QList<LedgerStore::CardAgainstJournal>> LedgerStore::cardsOutOfBalance()
{
    auto q = sql::run(kCardsOutOfBalance);
    if (!q)
        return q.error();
    QList<CardAgainstJournal> list;
    while (q.value().next()) {
        const QSqlQuery &r = q.value();
        list.append({r.value(0).toString(), Money::fromUnits(r.value(1).toLongLong()),
                     Money::fromUnits(r.value(2).toLongLong())});
    }
    return list;
}

Result<QList<LedgerStore::JournalCard>> LedgerStore::journalWithoutCard()
{
    auto q = sql::run(kJournalWithoutCard);
    if (!q)
        return q.error();
    QList<JournalCard> list;
    while (q.value().next()) {
        const QSqlQuery &r = q.value();
        list.append({r.value(0).toString(), r.value(1).toLongLong(), Money::fromUnits(r.value(2).toLongLong())});
    }
    return list;
}

Result<qint64> LedgerStore::cardCount()
{
    return scalar(kCardCount);
}

Result<Money> LedgerStore::totalBalance()
{
    const auto units = scalar(kTotalBalance);
    if (!units)
        return units.error();
    return Money::fromUnits(units.value());
}

Result<qint64> LedgerStore::journalRowCount()
{
    return scalar(kJournalRowCount);
}

Result<QList<LedgerStore::CategoryTotal>> LedgerStore::collectionsByCategory()
{
    auto q = sql::run(kCollectionsByCategory);
    if (!q)
        return q.error();
    QList<CategoryTotal> list;
    while (q.value().next()) {
        const QSqlQuery &r = q.value();
        list.append({r.value(0).toString(), r.value(1).toLongLong(), Money::fromUnits(r.value(2).toLongLong())});
    }
    return list;
}

Result<LedgerStore::JournalTotals> LedgerStore::journalTotals()
{
    auto q = sql::run(kJournalTotals);
    if (!q)
        return q.error();
    if (!q.value().next())
        return Error{QStringLiteral("无法读取合计")};
    return JournalTotals{Money::fromUnits(q.value().value(0).toLongLong()),
                         Money::fromUnits(q.value().value(1).toLongLong())};
}

Result<QList<LedgerStore::HandlerTotal>> LedgerStore::collectionsByHandler()
{
    auto q = sql::run(kCollectionsByHandler);
    if (!q)
        return q.error();
    QList<HandlerTotal> list;
    while (q.value().next()) {
        const QSqlQuery &r = q.value();
        list.append({r.value(0).toString(), r.value(1).toLongLong(), Money::fromUnits(r.value(2).toLongLong())});
    }
    return list;
}

Result<qint64> LedgerStore::rowCount(const QString &table)
{
    if (!schema::tables().contains(table))
        return Error{QStringLiteral("没有表“%1”").arg(table)};
    return scalar(kRowCount.arg(schema::quoted(table)));
}
