#include "lists/cellreader.h"

#include "base/money.h"

namespace {

constexpr qsizetype kMostDates = 4096;

// A time stored as this program stores it ("HH:mm:ss") shows as it is.
bool isStoredTime(const QString &t)
{
    if (t.size() != 8 || t[2] != u':' || t[5] != u':')
        return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const QChar high = t[i * 3];
        const QChar low = t[i * 3 + 1];
        if (!high.isDigit() || !low.isDigit() || high.unicode() > '9' || low.unicode() > '9')
            return false;
        parts[i] = (high.unicode() - '0') * 10 + (low.unicode() - '0');
    }
    return parts[0] < 24 && parts[1] < 60 && parts[2] < 60;
}

} // namespace

CellReader::CellReader(QList<ListModel::Kind> kinds, int first)
    : m_kinds(std::move(kinds))
    , m_first(first)
{
}

QVariant CellReader::stored(const RowCursor &row, int column) const
{
    const int at = m_first + column;
    if (row.isNull(at))
        return {};
    if (m_kinds[column] == ListModel::Kind::Money)
        return QVariant::fromValue(Money::fromUnits(row.integer(at)));
    return row.text(at);
}

QString CellReader::text(const RowCursor &row, int column)
{
    const int at = m_first + column;
    if (row.isNull(at))
        return {};
    switch (m_kinds[column]) {
    case ListModel::Kind::Text:
        return row.text(at);
    case ListModel::Kind::Money:
        return Money::fromUnits(row.integer(at)).toString();
    case ListModel::Kind::Date: {
        const QString day = row.text(at);
        const auto known = m_dates.constFind(day);
        if (known != m_dates.constEnd())
            return known.value();
        if (m_dates.size() >= kMostDates)
            m_dates.clear();
        const QString shown = ListModel::displayText(day, ListModel::Kind::Date);
        m_dates.insert(day, shown);
        return shown;
    }
    case ListModel::Kind::Time: {
        const QString time = row.text(at);
        return isStoredTime(time) ? time : ListModel::displayText(time, ListModel::Kind::Time);
    }
    }
    return {};
}
