#include "domain/oldimport/oldtablereader.h"

#include "base/permissions.h"
#include "db/schema.h"
#include "jet/jetfile.h"
#include "jet/jettable.h"

#include <cmath>
#include <limits>

namespace {

// Access counts days from 1899-12-30 and keeps a time of day as the fraction
// of a day; a time alone stands on that day.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kSecondsPerDay = 86400;
// Days far beyond the years 1 to 9999.
constexpr double kFarestDay = 3.0e6;

QString amountText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString typeName(JetType type)
{
    switch (type) {
    case JetType::Boolean: return QStringLiteral("是/否");
    case JetType::Byte: return QStringLiteral("字节");
    case JetType::Integer: return QStringLiteral("整型");
    case JetType::LongInteger: return QStringLiteral("长整型");
    case JetType::Currency: return QStringLiteral("货币");
    case JetType::Single: return QStringLiteral("单精度型");
    case JetType::Double: return QStringLiteral("双精度型");
    case JetType::Numeric: return QStringLiteral("小数");
    case JetType::DateTime: return QStringLiteral("日期/时间");
    case JetType::Text: return QStringLiteral("文本");
    case JetType::Memo: return QStringLiteral("备注");
    case JetType::Other: break;
    }
    return QStringLiteral("其他");
}

// An amount given as exact decimal digits ("-12.34567"), in 1/10000 with
// the digits past the fourth rounded half away from zero. nullopt when the
// text is no number or the amount lies beyond Money's limit; inexact tells
// whether a digit was dropped.
std::optional<Money> decimalAmount(const QString &text, bool *inexact)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 units = 0;
    int decimals = -1; // digits after the point; -1 before it
    bool any = false;
    bool roundUp = false;
    *inexact = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        any = true;
        const int digit = c.unicode() - u'0';
        if (decimals >= Money::kDecimals) {
            if (decimals == Money::kDecimals)
                roundUp = digit >= 5;
            *inexact = *inexact || digit != 0;
            ++decimals;
            continue;
        }
        if (units > Money::kMaxUnits)
            return std::nullopt;
        units = units * 10 + digit;
        if (decimals >= 0)
            ++decimals;
    }
    if (!any)
        return std::nullopt;
    for (int d = std::max(decimals, 0); d < Money::kDecimals; ++d) {
        if (units > Money::kMaxUnits)
            return std::nullopt;
        units *= 10;
    }
    if (roundUp)
        ++units;
    if (units > Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(negative ? -units : units);
}

} // namespace

OldTableReader::~OldTableReader() = default;

OldTableReader::Kind OldTableReader::kindOf(const QString &table, const QString &column)
{
    if (column == QStringLiteral("金额"))
        return table == schema::kCards ? Kind::Balance : Kind::Money;
    if (column == QStringLiteral("实收金额"))
        return Kind::Money;
    if (column == QStringLiteral("日期"))
        return Kind::Day;
    if (column == QStringLiteral("时间"))
        return Kind::Time;
    if ((table == schema::kCards && column == QStringLiteral("卡号"))
        || (table == schema::kOperators && column == QStringLiteral("操作员")))
        return Kind::Key;
    if (table == schema::kOperators) {
        bool number = false;
        const int flag = column.toInt(&number);
        if (number && flag >= 1 && flag <= permissions::kFlagCount)
            return Kind::Flag;
    }
    return Kind::Text;
}

Result<std::unique_ptr<OldTableReader>> OldTableReader::open(const JetFile &file, const QString &table)
{
    auto source = file.table(table);
    if (!source)
        return Error{QStringLiteral("旧版数据库：") + source.errorText()};
    std::unique_ptr<OldTableReader> reader(new OldTableReader);
    reader->m_table = table;
    reader->m_keyColumn = table == schema::kOperators   ? QStringLiteral("操作员")
                        : table == schema::kCollections ? QStringLiteral("经手人")
                                                        : QStringLiteral("卡号");
    reader->m_source = std::move(source.value());
    for (const QString &name : schema::columns(table)) {
        Column column;
        column.name = name;
        column.kind = kindOf(table, name);
        column.source = reader->m_source->columnIndex(name);
        if (column.source < 0)
            return Error{QStringLiteral("旧版数据库的表“%1”中没有列“%2”").arg(table, name)};
        const JetType type = reader->m_source->columns()[column.source].type;
        bool fits = false;
        switch (column.kind) {
        case Kind::Text:
        case Kind::Key:
            fits = type == JetType::Text || type == JetType::Memo;
            break;
        case Kind::Money:
        case Kind::Balance:
            fits = type == JetType::Currency || type == JetType::Double || type == JetType::Single
                || type == JetType::Numeric || type == JetType::Byte || type == JetType::Integer
                || type == JetType::LongInteger;
            break;
        case Kind::Day:
        case Kind::Time:
            fits = type == JetType::DateTime;
            break;
        case Kind::Flag:
            fits = type == JetType::Boolean || type == JetType::Byte || type == JetType::Integer
                || type == JetType::LongInteger;
            break;
        }
        if (!fits)
            return Error{QStringLiteral("旧版数据库的表“%1”中列“%2”的类型（%3）不是旧版程序所用的类型")
                             .arg(table, name, typeName(type))};
        if (name == reader->m_keyColumn)
            reader->m_keySource = column.source;
        reader->m_columns.append(column);
    }
    return reader;
}

qint64 OldTableReader::recordedRows() const
{
    return m_source->recordedRows();
}

Result<bool> OldTableReader::next(Row &row)
{
    const Result<bool> read = m_source->next(m_cells);
    if (!read)
        return Error{QStringLiteral("旧版数据库：") + read.errorText()};
    if (!read.value())
        return false;
    row.number = m_source->rowsRead();
    row.cells.clear();
    row.problems.clear();
    row.notes.clear();
    const JetCell &key = m_cells[m_keySource];
    row.key = key.kind == JetCell::Kind::Text ? key.text : QString();
    for (const Column &column : std::as_const(m_columns))
        convert(m_cells[column.source], column, row);
    return true;
}

QString OldTableReader::nameOf(const Row &row) const
{
    QString name = QStringLiteral("%1第 %2 行").arg(m_table).arg(row.number);
    if (!row.key.isNull())
        name += QStringLiteral("（%1 %2）").arg(m_keyColumn, row.key);
    return name;
}

void OldTableReader::convert(const JetCell &cell, const Column &column, Row &row) const
{
    const auto problem = [&](const QString &what) {
        row.problems << QStringLiteral("%1的“%2”：%3").arg(nameOf(row), column.name, what);
        row.cells.append(std::monostate());
    };
    const auto note = [&](const QString &what) {
        row.notes << QStringLiteral("%1的“%2”：%3").arg(nameOf(row), column.name, what);
    };
    if (cell.kind == JetCell::Kind::Unreadable) {
        problem(cell.text);
        return;
    }
    switch (column.kind) {
    case Kind::Text:
    case Kind::Key:
        if (cell.kind == JetCell::Kind::Null) {
            if (column.kind == Kind::Key)
                problem(QStringLiteral("没有值"));
            else
                row.cells.append(std::monostate());
            return;
        }
        row.cells.append(cell.text);
        return;
    case Kind::Flag:
        row.cells.append(cell.kind == JetCell::Kind::Boolean ? cell.flag : cell.kind == JetCell::Kind::Integer && cell.integer != 0);
        return;
    case Kind::Money:
    case Kind::Balance: {
        const auto beyond = [&](const QString &amount) {
            problem(QStringLiteral("金额 %1 超出本程序能记账的范围（绝对值不超过 %2）")
                        .arg(amount, Money::fromUnits(Money::kMaxUnits).toString()));
        };
        switch (cell.kind) {
        case JetCell::Kind::Null:
            if (column.kind == Kind::Balance) {
                note(QStringLiteral("没有值，按 0 导入（旧版程序也把它当作 0）"));
                row.cells.append(Money());
            } else {
                row.cells.append(std::monostate());
            }
            return;
        case JetCell::Kind::Currency: {
            const Money amount = Money::fromUnits(cell.integer);
            if (!amount.withinLimit())
                return beyond(amount.toString());
            row.cells.append(amount);
            return;
        }
        case JetCell::Kind::Integer: {
            const Money amount = Money::fromUnits(cell.integer * Money::kUnitsPerYuan);
            if (!amount.withinLimit())
                return beyond(QString::number(cell.integer));
            row.cells.append(amount);
            return;
        }
        case JetCell::Kind::Real: {
            if (!std::isfinite(cell.real))
                return problem(QStringLiteral("金额不是有效的数"));
            const double scaled = cell.real * double(Money::kUnitsPerYuan);
            if (std::fabs(scaled) > double(Money::kMaxUnits) + 0.5)
                return beyond(amountText(cell.real));
            const Money amount = Money::fromUnits(std::llround(scaled));
            // A binary fraction stands for a decimal amount (0.81 is kept
            // as 0.81000000000000005): only what lies beyond the noise of
            // the binary form is a fifth decimal worth telling.
            const double noise = std::max(0.01, 4 * (std::nextafter(std::fabs(scaled), HUGE_VAL) - std::fabs(scaled)));
            if (std::fabs(scaled - double(amount.units())) > noise)
                note(QStringLiteral("金额 %1 有4位以上小数，保留4位小数导入为 %2").arg(amountText(cell.real), amount.toString()));
            row.cells.append(amount);
            return;
        }
        case JetCell::Kind::Decimal: {
            bool inexact = false;
            const std::optional<Money> amount = decimalAmount(cell.text, &inexact);
            if (!amount)
                return beyond(cell.text);
            if (inexact)
                note(QStringLiteral("金额 %1 有4位以上小数，保留4位小数导入为 %2").arg(cell.text, amount->toString()));
            row.cells.append(*amount);
            return;
        }
        default:
            return problem(QStringLiteral("不是金额"));
        }
    }
    case Kind::Day:
    case Kind::Time: {
        if (cell.kind == JetCell::Kind::Null) {
            row.cells.append(std::monostate());
            return;
        }
        if (cell.kind != JetCell::Kind::DateTime || !std::isfinite(cell.real) || std::fabs(cell.real) > kFarestDay)
            return problem(QStringLiteral("不是有效的日期或时间"));
        // Before day 0 the whole days count backwards and the fraction
        // still forwards: -1.25 is 1899-12-29 06:00.
        const double whole = std::trunc(cell.real);
        if (column.kind == Kind::Day) {
            const QDate day = kDayZero.addDays(qint64(whole));
            if (!day.isValid() || day.year() < 1 || day.year() > 9999)
                return problem(QStringLiteral("不是有效的日期"));
            row.cells.append(day);
            return;
        }
        const qint64 seconds = std::min(std::llround(std::fabs(cell.real - whole) * double(kSecondsPerDay)),
                                        kSecondsPerDay - 1);
        row.cells.append(QTime(0, 0).addSecs(int(seconds)));
        return;
    }
    }
}
