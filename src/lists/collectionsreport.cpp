#include "lists/collectionsreport.h"

#include "db/database.h"
#include "lists/cellreader.h"
#include "lists/collectionschart.h"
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
// The chart: each operator's sum per day, month or year (%1: the day, or the
// part of it that names its month or year), summed by the database.
const QString kChartStatement = QStringLiteral(
    R"(SELECT %1, "经手人", SUM("金额") FROM "收款记录"%2 GROUP BY %1, "经手人")");
// A period of months or years holds a large part of the table: read in the
// table's order, it takes a fraction of the time the index on 日期 would,
// whose rows lie all over the table (the "|| ''" keeps the index out, on
// every engine). A period of days reads its few rows through the index.
const QString kPeriodByIndex = kPeriodCondition;
const QString kPeriodByScan = QStringLiteral(R"( WHERE "日期" || '' BETWEEN :first_day AND :last_day)");
const QString kChartDay = QStringLiteral(R"("日期")");
const QString kChartMonth = QStringLiteral(R"(SUBSTR("日期", 1, 7))");
const QString kChartYear = QStringLiteral(R"(SUBSTR("日期", 1, 4))");

using Kind = ListModel::Kind;
const QList<Kind> kTotalKinds{Kind::Text, Kind::Money};
const QList<Kind> kDetailKinds{Kind::Text, Kind::Text, Kind::Date, Kind::Time, Kind::Money, Kind::Text};

// Reads every row of a statement into cells; texts that repeat (operators,
// categories, days) share one copy.
Status readAll(backgroundread::Context &context, const QString &statement, const QList<sql::Binding> &bindings,
               const QList<Kind> &kinds, std::vector<QVariant> &cells)
{
    auto cursor = context.connection.queryEvery(statement, bindings);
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

// The chart of a period: the sums the database worked out, placed on the
// period's bars.
Status readChartInto(backgroundread::Context &context, const QDate &first, const QDate &last,
                     const QList<sql::Binding> &bindings, Chart &chart)
{
    chart.step = Chart::stepFor(first, last);
    chart.bars = Chart::slotsOf(chart.step, first, last);
    QHash<QDate, int> slotOf;
    for (int i = 0; i < chart.bars.size(); ++i)
        slotOf.insert(chart.bars[i], i);
    const QString key = chart.step == Chart::Step::Day ? kChartDay
                        : chart.step == Chart::Step::Month ? kChartMonth
                                                            : kChartYear;
    const QString suffix = chart.step == Chart::Step::Day ? QString()
                           : chart.step == Chart::Step::Month ? QStringLiteral("-01")
                                                               : QStringLiteral("-01-01");
    const QString condition = chart.step == Chart::Step::Day ? kPeriodByIndex : kPeriodByScan;
    auto cursor = context.connection.query(kChartStatement.arg(key, condition), bindings);
    if (!cursor)
        return cursor.error();
    RowCursor &row = *cursor.value();
    struct Sum {
        int slot;
        QString handler;
        qint64 units;
    };
    QList<Sum> read;
    for (;;) {
        const Result<bool> next = row.next();
        if (!next)
            return next.error();
        if (!next.value())
            break;
        const QDate day = QDate::fromString(row.text(0) + suffix, QStringLiteral("yyyy-MM-dd"));
        const auto slot = slotOf.constFind(Chart::slotStart(chart.step, day));
        // Every day within the period falls on a bar; a day not stored the
        // way this program stores days has none.
        if (slot == slotOf.constEnd())
            continue;
        read.append({slot.value(), row.isNull(1) ? QString() : row.text(1), row.isNull(2) ? 0 : row.integer(2)});
    }
    // Operator ids compare without regard to letter case, as the report's
    // totals group them: one operator, one colour, however a day's group
    // happens to spell the id.
    auto folded = [](const QString &id) {
        QString key = id;
        for (QChar &c : key)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        return key;
    };
    QHash<QString, int> operatorOf;
    for (const Sum &sum : std::as_const(read)) {
        if (!operatorOf.contains(folded(sum.handler))) {
            operatorOf.insert(folded(sum.handler), 0);
            chart.operators.append(sum.handler);
        }
    }
    chart.operators.sort(Qt::CaseInsensitive);
    for (int op = 0; op < chart.operators.size(); ++op)
        operatorOf[folded(chart.operators[op])] = op;
    chart.sums = QList<QList<Money>>(chart.operators.size(), QList<Money>(chart.bars.size()));
    for (const Sum &sum : std::as_const(read)) {
        Money &cell = chart.sums[operatorOf.value(folded(sum.handler))][sum.slot];
        cell = Money::fromUnits(cell.units() + sum.units);
    }
    return {};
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
        condition = Chart::stepFor(*period.first, *period.last) == Chart::Step::Day ? kPeriodByIndex : kPeriodByScan;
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
            if (period.first && period.last) {
                if (Status read = readChartInto(context, *period.first, *period.last, bindings, results.chart);
                    !read)
                    return read;
            }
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

Result<std::optional<Chart>> readChart(const Period &period, const backgroundread::Feedback &feedback)
{
    Chart chart;
    if (!period.first || !period.last)
        return std::optional<Chart>(chart);
    const QList<sql::Binding> bindings{{QStringLiteral(":first_day"), Database::dateValue(*period.first)},
                                       {QStringLiteral(":last_day"), Database::dateValue(*period.last)}};
    const auto outcome = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            return readChartInto(context, *period.first, *period.last, bindings, chart);
        },
        feedback);
    if (!outcome)
        return outcome.error();
    if (outcome.value() == backgroundread::Outcome::Cancelled)
        return std::optional<Chart>();
    return std::optional<Chart>(std::move(chart));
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
