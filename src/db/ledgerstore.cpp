#include "db/ledgerstore.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/queryrows.h"
#include "db/readingconnection.h"
#include "db/rowcursor.h"
#include "db/schema.h"
#include "db/sql.h"

#include <functional>
#include <optional>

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


// Runs a query on the program's connection (on: nullptr) or on the reading
// connection on, and hands each of its rows to take.
Status eachRow(ReadingConnection *on, const QString &statement, const std::function<void(const RowCursor &)> &take)
{
    auto read = [&](RowCursor &rows) -> Status {
        for (;;) {
            const Result<bool> more = rows.next();
            if (!more)
                return more.error();
            if (!more.value())
                return {};
            take(rows);
        }
    };
    if (on) {
        auto rows = on->query(statement);
        if (!rows)
            return rows.error();
        return read(*rows.value());
    }
    auto q = sql::run(statement);
    if (!q)
        return q.error();
    QueryRows rows(std::move(q).value(), QueryRows::Connection::Program);
    return read(rows);
}

Result<qint64> scalar(const QString &statement, ReadingConnection *on)
{
    std::optional<qint64> value;
    if (Status read = eachRow(on, statement, [&](const RowCursor &r) { value = r.integer(0); }); !read)
        return read.error();
    if (!value)
        return Error{QStringLiteral("无法读取合计")};
    return *value;
}

} // namespace

Result<QStringList> LedgerStore::damage(ReadingConnection *on)
{
    if (on)
        return on->indexProblems();
    QSqlDatabase db = Database::connection();
    return dialect::indexProblems(db, schema::indexes());
}

Result<QList<LedgerStore::CardAgainstJournal>> LedgerStore::cardsOutOfBalance(ReadingConnection *on)
{
    QList<CardAgainstJournal> list;
    const Status read = eachRow(on, kCardsOutOfBalance, [&](const RowCursor &r) {
        list.append({r.text(0), Money::fromUnits(r.integer(1)), Money::fromUnits(r.integer(2))});
    });
    if (!read)
        return read.error();
    return list;
}

Result<QList<LedgerStore::JournalCard>> LedgerStore::journalWithoutCard(ReadingConnection *on)
{
    QList<JournalCard> list;
    const Status read = eachRow(on, kJournalWithoutCard, [&](const RowCursor &r) {
        list.append({r.text(0), r.integer(1), Money::fromUnits(r.integer(2))});
    });
    if (!read)
        return read.error();
    return list;
}

Result<qint64> LedgerStore::cardCount(ReadingConnection *on)
{
    return scalar(kCardCount, on);
}

Result<Money> LedgerStore::totalBalance(ReadingConnection *on)
{
    const auto units = scalar(kTotalBalance, on);
    if (!units)
        return units.error();
    return Money::fromUnits(units.value());
}

Result<qint64> LedgerStore::journalRowCount(ReadingConnection *on)
{
    return scalar(kJournalRowCount, on);
}

Result<QList<LedgerStore::CategoryTotal>> LedgerStore::collectionsByCategory(ReadingConnection *on)
{
    QList<CategoryTotal> list;
    const Status read = eachRow(on, kCollectionsByCategory, [&](const RowCursor &r) {
        list.append({r.text(0), r.integer(1), Money::fromUnits(r.integer(2))});
    });
    if (!read)
        return read.error();
    return list;
}

Result<LedgerStore::JournalTotals> LedgerStore::journalTotals(ReadingConnection *on)
{
    std::optional<JournalTotals> totals;
    const Status read = eachRow(on, kJournalTotals, [&](const RowCursor &r) {
        totals = JournalTotals{Money::fromUnits(r.integer(0)), Money::fromUnits(r.integer(1))};
    });
    if (!read)
        return read.error();
    if (!totals)
        return Error{QStringLiteral("无法读取合计")};
    return *totals;
}

Result<QList<LedgerStore::HandlerTotal>> LedgerStore::collectionsByHandler(ReadingConnection *on)
{
    QList<HandlerTotal> list;
    const Status read = eachRow(on, kCollectionsByHandler, [&](const RowCursor &r) {
        list.append({r.text(0), r.integer(1), Money::fromUnits(r.integer(2))});
    });
    if (!read)
        return read.error();
    return list;
}

Result<qint64> LedgerStore::rowCount(const QString &table, ReadingConnection *on)
{
    if (!schema::tables().contains(table))
        return Error{QStringLiteral("没有表“%1”").arg(table)};
    return scalar(kRowCount.arg(schema::quoted(table)), on);
}
