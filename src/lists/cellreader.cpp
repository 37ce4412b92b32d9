#include "lists/cellreader.h"

#include "base/money.h"

namespace {

// Values kept per column: a few thousand, which stay in the processor's cache;
// a column whose values are found again less often than this stops keeping.
constexpr qsizetype kMostKept = 4096;
constexpr double kWorthKeeping = 0.9;

} // namespace

bool CellReader::isStoredTime(QByteArrayView t)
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
        return CellReader::isStoredTime(time) ? QString::fromLatin1(time) : ListModel::displayText(row.text(at), ListModel::Kind::Time);
    }
    }
    return {};
}

void CellReader::count(Column &kept, bool found, size_t size)
{
    ++kept.looked;
    kept.found += found ? 1 : 0;
    if (qsizetype(size) >= kMostKept && double(kept.found) < kWorthKeeping * double(kept.looked)) {
        kept.keeping = false;
        kept.texts = {};
        kept.amounts = {};
        kept.textMatches = {};
        kept.amountMatches = {};
    }
}

QString CellReader::text(const RowCursor &row, int column)
{
    const int at = m_first + column;
    if (row.isNull(at))
        return {};
    Column &kept = m_columns[static_cast<size_t>(column)];
    if (!kept.keeping)
        return shown(row, column);
    if (m_kinds[column] == ListModel::Kind::Money) {
        const qint64 units = row.integer(at);
        const auto known = kept.amounts.find(units);
        if (known != kept.amounts.end()) {
            count(kept, true, kept.amounts.size());
            return known->second;
        }
        QString text = shown(row, column);
        if (qsizetype(kept.amounts.size()) < kMostKept)
            kept.amounts.emplace(units, text);
        count(kept, false, kept.amounts.size());
        return text;
    }
    const std::string_view bytes = bytekeys::view(row.utf8(at));
    const auto known = kept.texts.find(bytes);
    if (known != kept.texts.end()) {
        count(kept, true, kept.texts.size());
        return known->second;
    }
    QString text = shown(row, column);
    if (qsizetype(kept.texts.size()) < kMostKept)
        kept.texts.emplace(std::string(bytes), text);
    count(kept, false, kept.texts.size());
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
    if (!kept.keeping)
        return ListModel::matches(shown(row, column), request);
    if (m_kinds[column] == ListModel::Kind::Money) {
        const qint64 units = row.integer(at);
        const auto known = kept.amountMatches.find(units);
        if (known != kept.amountMatches.end()) {
            count(kept, true, kept.amountMatches.size());
            return known->second;
        }
        const bool match = ListModel::matches(shown(row, column), request);
        if (qsizetype(kept.amountMatches.size()) < kMostKept)
            kept.amountMatches.emplace(units, match);
        count(kept, false, kept.amountMatches.size());
        return match;
    }
    const std::string_view bytes = bytekeys::view(row.utf8(at));
    const auto known = kept.textMatches.find(bytes);
    if (known != kept.textMatches.end()) {
        count(kept, true, kept.textMatches.size());
        return known->second;
    }
    const bool match = ListModel::matches(shown(row, column), request);
    if (qsizetype(kept.textMatches.size()) < kMostKept)
        kept.textMatches.emplace(std::string(bytes), match);
    count(kept, false, kept.textMatches.size());
    return match;
}
