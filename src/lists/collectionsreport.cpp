#include "lists/collectionsreport.h"

#include "db/database.h"
#include "lists/cellreader.h"
#include "lists/dm1frm.h"
#include "lists/memorylistmodel.h"

#include <QLocale>

namespace collections {

namespace {

// Both days included.
const QString kPeriodCondition = QStringLiteral(R"( WHERE "日期" BETWEEN :first_day AND :last_day)");
// The total of each operator.
const QString kTotalsStatement =
    QStringLiteral(R"(SELECT "经手人", SUM("金额") AS "总金额" FROM "收款记录"%1 GROUP BY "经手人")");
// The collections one by one: all of a category before the next, each
// category by day, a day's in the order they were booked.
const QString kDetailStatement = QStringLiteral(
    R"(SELECT "经手人", "类别", "日期", "时间", "金额", "备注" FROM "收款记录"%1 ORDER BY "类别", "日期", "id")");
// The grand total: no value when there are no collections.
const QString kGrandTotalStatement = QStringLiteral(R"(SELECT SUM("金额") AS "jine" FROM "收款记录"%1)");

using Kind = ListModel::Kind;
const QList<Kind> kTotalKinds{Kind::Text, Kind::Money};
const QList<Kind> kDetailKinds{Kind::Text, Kind::Text, Kind::Date, Kind::Time, Kind::Money, Kind::Text};

// Reads every row of a statement into cells; texts that repeat (operators,
// categories, days) share one copy.
Status readAll(backgroundread::Context &context, const QString &statement, const QList<sql::Binding> &bindings,
               const QList<Kind> &kinds, std::vector<QVariant> &cells)
{
    auto cursor = context.connection.query(statement, bindings);
    if (!cursor)
        return cursor.error();
    RowCursor &row = *cursor.value();
    const CellReader reader(kinds, 0);
    QHash<QString, QVariant> shared;
    for (;;) {
        const Result<bool> read = row.next();
        if (!read)
            return read.error();
        if (!read.value())
            return {};
        for (int c = 0; c < kinds.size(); ++c) {
            QVariant cell = reader.stored(row, c);
            if (kinds[c] != Kind::Money && cell.isValid() && shared.size() < 65536) {
                const QString text = cell.toString();
                const auto known = shared.constFind(text);
                if (known != shared.constEnd())
                    cell = known.value();
                else
                    shared.insert(text, cell);
            }
            cells.push_back(std::move(cell));
        }
        context.done.fetch_add(1);
    }
}

QString shortDate(const QDate &day)
{
    return QLocale().toString(day, QLocale::ShortFormat);
}

} // namespace

Period today(const QDate &day)
{
    return {day, day, QStringLiteral("当天"), QStringLiteral("当天")};
}

Period thisMonth(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    return {first, first.addMonths(1).addDays(-1), QStringLiteral("本月"), QStringLiteral("本月")};
}

Period thisYear(const QDate &day)
{
    return {QDate(day.year(), 1, 1), QDate(day.year(), 12, 31), QStringLiteral("本年"), QStringLiteral("本年")};
}

Period range(const QDate &first, const QDate &last)
{
    return {first, last, shortDate(first), shortDate(last)};
}

Period everything()
{
    return {};
}

Result<std::optional<Results>> read(const Period &period, const backgroundread::Feedback &feedback)
{
    QString condition;
    QList<sql::Binding> bindings;
    if (period.first && period.last) {
        condition = kPeriodCondition;
        bindings = {{QStringLiteral(":first_day"), Database::dateValue(*period.first)},
                    {QStringLiteral(":last_day"), Database::dateValue(*period.last)}};
    }
    Results results;
    const auto outcome = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            if (Status begun = context.connection.beginRead(); !begun)
                return begun;
            if (Status read = readAll(context, kTotalsStatement.arg(condition), bindings, kTotalKinds, results.totals);
                !read)
                return read;
            if (Status read = readAll(context, kDetailStatement.arg(condition), bindings, kDetailKinds, results.detail);
                !read)
                return read;
            std::vector<QVariant> total;
            if (Status read = readAll(context, kGrandTotalStatement.arg(condition), bindings, {Kind::Money}, total);
                !read)
                return read;
            context.connection.endRead();
            if (!total.empty() && total.front().isValid())
                results.grandTotal = total.front().value<Money>();
            return {};
        },
        feedback);
    if (!outcome)
        return outcome.error();
    if (outcome.value() == backgroundread::Outcome::Cancelled)
        return std::optional<Results>();
    return std::optional<Results>(std::move(results));
}

MemoryListModel *createTotalsModel(QObject *parent)
{
    using M = MemoryListModel;
    auto *model = new MemoryListModel({{QStringLiteral("经手人"), M::Kind::Text}, {QStringLiteral("总金额"), M::Kind::Money}},
                                      {{M::Footer::Text, QStringLiteral("总金额")}, {M::Footer::Sum, {}}}, parent);
    model->setTitles({QStringLiteral("操作员"), QStringLiteral("金额")});
    return model;
}

MemoryListModel *createDetailModel(QObject *parent)
{
    using M = MemoryListModel;
    return new MemoryListModel({{QStringLiteral("经手人"), M::Kind::Text},
                                {QStringLiteral("类别"), M::Kind::Text},
                                {QStringLiteral("日期"), M::Kind::Date},
                                {QStringLiteral("时间"), M::Kind::Time},
                                {QStringLiteral("金额"), M::Kind::Money},
                                {QStringLiteral("备注"), M::Kind::Text}},
                               {{M::Footer::Text, QStringLiteral("合计笔数")},
                                {M::Footer::CountNonNull, {}},
                                {},
                                {M::Footer::Text, QStringLiteral("合计金额")},
                                {M::Footer::Sum, {}},
                                {}},
                               parent);
}

MemoryListModel *createGrandTotalModel(QObject *parent)
{
    return new MemoryListModel({{QStringLiteral("jine"), MemoryListModel::Kind::Money}}, {}, parent);
}

void show(TDM1 &dataModule, Results results)
{
    dataModule.ADOQuery6->setRows(std::move(results.totals));
    dataModule.ADOQuery11->setRows(std::move(results.detail));
    std::vector<QVariant> total;
    total.push_back(results.grandTotal ? QVariant::fromValue(*results.grandTotal) : QVariant());
    dataModule.ADOQuery14->setRows(std::move(total));
}

void clear(TDM1 &dataModule)
{
    dataModule.ADOQuery6->clear();
    dataModule.ADOQuery11->clear();
    dataModule.ADOQuery14->clear();
}

} // namespace collections
