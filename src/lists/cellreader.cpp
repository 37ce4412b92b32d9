#include "lists/cellreader.h"

#include "base/money.h"

namespace {

// Values kept per column: enough for the names, categories, days and amounts
// of a shop; a column of ever new values (card numbers) stops adding.
constexpr qsizetype kMostKept = 65536;

// A time stored as this program stores it ("HH:mm:ss") shows as it is.
bool isStoredTime(QByteArrayView t)
{
    if (t.size() != 8 || t[2] != ':' || t[5] != ':')
        return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const char high = t[i * 3];
        const char low = t[i * 3 + 1];
        if (high < '0' || high > '9' || low < '0' || low > '9')
            return false;
        parts[i] = (high - '0') * 10 + (low - '0');
    }
    return parts[0] < 24 && parts[1] < 60 && parts[2] < 60;
}

} // namespace

CellReader::CellReader(QList<ListModel::Kind> kinds, int first)
    : m_kinds(std::move(kinds))
    , m_first(first)
    , m_columns(static_cast<size_t>(m_kinds.size()))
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

QString CellReader::shown(const RowCursor &row, int column) const
{
    const int at = m_first + column;
    switch (m_kinds[column]) {
    case ListModel::Kind::Text:
        return row.text(at);
    case ListModel::Kind::Money:
        return Money::fromUnits(row.integer(at)).toString();
    case ListModel::Kind::Date:
        return ListModel::displayText(row.text(at), ListModel::Kind::Date);
    case ListModel::Kind::Time: {
        const QByteArrayView time = row.utf8(at);
        return isStoredTime(time) ? QString::fromLatin1(time) : ListModel::displayText(row.text(at), ListModel::Kind::Time);
    }
    }
    return {};
}

QString CellReader::text(const RowCursor &row, int column)
{
    const int at = m_first + column;
    if (row.isNull(at))
        return {};
    Column &kept = m_columns[static_cast<size_t>(column)];
    if (m_kinds[column] == ListModel::Kind::Money) {
        const qint64 units = row.integer(at);
        const auto known = kept.amounts.constFind(units);
        if (known != kept.amounts.constEnd())
            return known.value();
        QString text = shown(row, column);
        if (kept.amounts.size() < kMostKept)
            kept.amounts.insert(units, text);
        return text;
    }
    const QByteArrayView bytes = row.utf8(at);
    const auto known = kept.texts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (known != kept.texts.constEnd())
        return known.value();
    QString text = shown(row, column);
    if (kept.texts.size() < kMostKept)
        kept.texts.insert(bytes.toByteArray(), text);
    return text;
}

bool CellReader::matches(const RowCursor &row, int column, const ListModel::FindRequest &request)
{
    const int at = m_first + column;
    Column &kept = m_columns[static_cast<size_t>(column)];
    if (row.isNull(at)) {
        if (!kept.nullMatches)
            kept.nullMatches = ListModel::matches(QString(), request);
        return *kept.nullMatches;
    }
    if (m_kinds[column] == ListModel::Kind::Money) {
        const qint64 units = row.integer(at);
        const auto known = kept.amountMatches.constFind(units);
        if (known != kept.amountMatches.constEnd())
            return known.value();
        const bool match = ListModel::matches(shown(row, column), request);
        if (kept.amountMatches.size() < kMostKept)
            kept.amountMatches.insert(units, match);
        return match;
    }
    const QByteArrayView bytes = row.utf8(at);
    const auto known = kept.textMatches.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (known != kept.textMatches.constEnd())
        return known.value();
    const bool match = ListModel::matches(shown(row, column), request);
    if (kept.textMatches.size() < kMostKept)
        kept.textMatches.insert(bytes.toByteArray(), match);
    return match;
}
