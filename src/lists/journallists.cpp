/*
 * Turns the operator's conditions into list filters over the journal table and builds the two list
 * models that show it. piecesOf makes up to two pieces from the Conditions: a test that a column
 * equals a value, and a range of days. Each piece carries its SQL text and named bindings, or else
 * an error message. joined refuses the whole filter at the first piece with an error; otherwise it
 * joins the conditions with AND. The recharge history adds a third piece that limits the operation
 * category. Both models take their columns from journalColumns, so each footer list gives one cell
 * per column, in the same order.
 */
#include "lists/journallists.h"

#include "base/money.h"
#include "db/database.h"
#include "db/schema.h"

#include <QLocale>
#include <QTime>

namespace journallists {

namespace {

// The column the operator chose equals the value typed.
const QString kColumnEquals = QStringLiteral("%1 = :value");
// Both days included.
const QString kDayRange = QStringLiteral(R"("日期" BETWEEN :first_day AND :last_day)");
// The recharge history: new cards' first recharges and later recharges.
const QString kRechargeCategories =
    QStringLiteral(R"(("操作类别" = :new_card_recharge OR "操作类别" = :recharge))");

// The trimmed chooser text is compared with these names to decide that the value is read as a day
// or as a time rather than as text.
const QString kDateColumn = QStringLiteral("日期");
const QString kTimeColumn = QStringLiteral("时间");

// The value for these columns is parsed as an amount and bound as the amount's units, not compared
// as text.
bool isMoneyColumn(const QString &column)
{
    return column == QStringLiteral("金额") || column == QStringLiteral("实收金额");
}

// A day as typed: as the list shows it, or as yyyy-mm-dd.
QDate dayOf(const QString &text)
{
    // The formats are tried in order and the first that gives a valid day wins: a day typed
    // without leading zeros fails yyyy-MM-dd and is read by yyyy-M-d. Only after that is the
    // locale's short format tried, and an invalid QDate comes back when nothing fits.
    const QString t = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
                                  QStringLiteral("yyyy/M/d")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return QLocale().toDate(t, QLocale::ShortFormat);
}

QTime timeOf(const QString &text)
{
    const QString t = text.trimmed();
    // Seconds may be left out: "9:05" fails H:mm:ss and is read by H:mm. A null QTime comes back
    // when neither fits, and columnEquals turns that into an error.
    for (const QString &format : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime time = QTime::fromString(t, format);
        if (time.isValid())
            return time;
    }
    return {};
}

// One part of a filter: a condition with its bindings, or, when error is not empty, the message
// that refuses the whole filter.
struct Piece {
    QString condition;
    QList<sql::Binding> bindings;
    QString error;
};

Piece columnEquals(const QString &chosen, const QString &value)
{
    // Blanks around a column name do not change which column it names.
    const QString column = chosen.trimmed();
    // The trimmed name must be a column of the journal; the message still quotes the name as the
    // operator typed it.
    if (!schema::columns(schema::kJournal).contains(column))
        return {{}, {}, QStringLiteral("流水表中没有名为“%1”的列").arg(chosen)};
    // Only the column name goes into the SQL text, quoted by the schema; the value always travels
    // through the :value binding.
    const QString condition = kColumnEquals.arg(schema::quoted(column));
    const QString binding = QStringLiteral(":value");
    if (isMoneyColumn(column)) {
        const Result<Money> amount = Money::parse(value.trimmed());
        if (!amount)
            return {{}, {}, QStringLiteral("“%1”不是有效的金额，不能与“%2”比较").arg(value, column)};
        return {condition, {{binding, qlonglong(amount.value().units())}}, {}};
    }
    if (column == kDateColumn) {
        const QDate day = dayOf(value);
        if (!day.isValid())
            return {{}, {}, QStringLiteral("“%1”不是有效的日期，不能与“%2”比较").arg(value, column)};
        // Days and times are bound through Database's conversions rather than as the text typed,
        // so every accepted typed form gives the same parameter.
        return {condition, {{binding, Database::dateValue(day)}}, {}};
    }
    if (column == kTimeColumn) {
        const QTime time = timeOf(value);
        if (!time.isValid())
            return {{}, {}, QStringLiteral("“%1”不是有效的时间，不能与“%2”比较").arg(value, column)};
        return {condition, {{binding, Database::timeValue(time)}}, {}};
    }
    // Any other column compares as text, and the value is not trimmed, so blanks typed around it
    // must match the stored text too.
    return {condition, {{binding, sql::text(value)}}, {}};
}

Piece dayRange(const QDate &first, const QDate &last)
{
    // BETWEEN includes both ends; a first day after the last day gives no rows rather than an
    // error.
    return {kDayRange,
            {{QStringLiteral(":first_day"), Database::dateValue(first)},
             {QStringLiteral(":last_day"), Database::dateValue(last)}},
            {}};
}

ListFilter joined(const QList<Piece> &pieces)
{
    QStringList conditions;
    QList<sql::Binding> bindings;
    for (const Piece &p : pieces) {
        // The first piece with an error decides the message, and the pieces after it are not
        // looked at.
        if (!p.error.isEmpty())
            return ListFilter::rejected(p.error);
        // A condition is put in brackets only when it is joined with another, so the OR inside
        // kRechargeCategories stays grouped under the AND.
        conditions << (pieces.size() > 1 ? u'(' + p.condition + u')' : p.condition);
        bindings += p.bindings;
    }
    // With no pieces (all dates and all records, in journal()) the list is not filtered at all.
    if (conditions.isEmpty())
        return ListFilter::all();
    return ListFilter::where(conditions.join(QStringLiteral(" AND ")), bindings);
}

QList<Piece> piecesOf(const Conditions &c)
{
    QList<Piece> pieces;
    if (!c.allRecords)
        pieces << columnEquals(c.column, c.value);
    if (!c.allDates)
        pieces << dayRange(c.first, c.last);
    return pieces;
}

QList<SqlListModel::Column> journalColumns()
{
    using M = SqlListModel;
    return {{QStringLiteral("卡号"), M::Kind::Text},     {QStringLiteral("姓名"), M::Kind::Text},
            {QStringLiteral("性别"), M::Kind::Text},     {QStringLiteral("使用单位"), M::Kind::Text},
            {QStringLiteral("操作类别"), M::Kind::Text}, {QStringLiteral("金额"), M::Kind::Money},
            {QStringLiteral("实收金额"), M::Kind::Money}, {QStringLiteral("日期"), M::Kind::Date},
            {QStringLiteral("时间"), M::Kind::Time},     {QStringLiteral("备注"), M::Kind::Text},
            {QStringLiteral("经手人"), M::Kind::Text}};
}

} // namespace

ListFilter journal(const Conditions &conditions)
{
    return joined(piecesOf(conditions));
}

ListFilter rechargeHistory(const Conditions &conditions)
{
    QList<Piece> pieces = piecesOf(conditions);
    // This piece is always added, so the recharge history stays limited to the two recharge
    // categories even when both "all" choices are set.
    pieces << Piece{kRechargeCategories,
                    {{QStringLiteral(":new_card_recharge"), schema::kNewCardRecharge},
                     {QStringLiteral(":recharge"), schema::kRecharge}},
                    {}};
    return joined(pieces);
}

SqlListModel *createJournalModel(QObject *parent)
{
    using M = SqlListModel;
    const M::FooterCell empty;
    // Eleven footer cells, one per column: the label stands under 操作类别, and the sums stand under
    // 金额 and 实收金额.
    return new SqlListModel(schema::kJournal, journalColumns(),
                            {empty, empty, empty, empty,
                             {M::Footer::Text, QStringLiteral("合计金额"), Qt::AlignRight | Qt::AlignVCenter},
                             {M::Footer::Sum, {}},
                             {M::Footer::Sum, {}},
                             empty, empty, empty, empty},
                            parent);
}

SqlListModel *createRechargeHistoryModel(QObject *parent)
{
    using M = SqlListModel;
    const M::FooterCell empty;
    // The label "合计次数" stands under 卡号 and the count of non-null values under 姓名; the amount
    // footers are the same as in the journal.
    auto *model = new SqlListModel(schema::kJournal, journalColumns(),
                                   {{M::Footer::Text, QStringLiteral("合计次数")},
                                    {M::Footer::CountNonNull, {}},
                                    empty, empty,
                                    {M::Footer::Text, QStringLiteral("合计金额"), Qt::AlignRight | Qt::AlignVCenter},
                                    {M::Footer::Sum, {}},
                                    {M::Footer::Sum, {}},
                                    empty, empty, empty, empty},
                                   parent);
    // Only the titles change; the columns and their kinds stay those of journalColumns.
    model->setTitles({QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                      QStringLiteral("使用单位"), QStringLiteral("充值类别"), QStringLiteral("充值金额"),
                      QStringLiteral("实收金额"), QStringLiteral("日期"), QStringLiteral("时间"),
                      QStringLiteral("备注"), QStringLiteral("经手人")});
    model->setSortRerunsStatement(true);
    return model;
}

} // namespace journallists
