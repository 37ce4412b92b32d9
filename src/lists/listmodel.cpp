#include "lists/listmodel.h"

#include "base/money.h"
#include "db/database.h"

#include <QLocale>

ListModel::ListModel(QList<Column> columns, QList<FooterCell> footer, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_footer(std::move(footer))
{
    while (m_footer.size() < m_columns.size())
        m_footer.append(FooterCell{});
    for (const Column &c : m_columns)
        m_titles << c.field;
}

int ListModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].field == field)
            return i;
    }
    return -1;
}

QString ListModel::displayText(const QVariant &stored, Kind kind)
{
    if (!stored.isValid())
        return {};
    switch (kind) {
    case Kind::Money:
        return stored.value<Money>().toString();
    case Kind::Date: {
        const QDate d = Database::toDate(stored);
        return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : stored.toString();
    }
    case Kind::Time: {
        const QTime t = Database::toTime(stored);
        return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : stored.toString();
    }
    case Kind::Text:
        break;
    }
    return stored.toString();
}

QString ListModel::text(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    return displayText(value(row, column), m_columns[column].kind);
}

bool ListModel::matches(const QString &t, const FindRequest &request)
{
    const Qt::CaseSensitivity cs = request.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (request.match) {
    case Match::Anywhere: return t.contains(request.text, cs);
    case Match::WholeField: return t.compare(request.text, cs) == 0;
    case Match::FromBeginning: return t.startsWith(request.text, cs);
    }
    return false;
}

Status ListModel::toggleSort(int, bool, const Feedback &)
{
    return {};
}

QList<ListModel::SortKey> ListModel::toggledKeys(int column, bool addKey) const
{
    QList<SortKey> keys = m_sortKeys;
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const SortKey &k) { return k.column == column; });
    if (it != keys.end()) {
        it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (!addKey)
            keys = {*it};
    } else if (addKey) {
        keys.append({column, Qt::AscendingOrder});
    } else {
        keys = {{column, Qt::AscendingOrder}};
    }
    return keys;
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::ToolTipRole)
        return m_titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    QString title = m_titles.value(section);
    for (int k = 0; k < m_sortKeys.size(); ++k) {
        if (m_sortKeys[k].column != section)
            continue;
        title += m_sortKeys[k].order == Qt::AscendingOrder ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
        if (m_sortKeys.size() > 1)
            title += QString::number(k + 1);
    }
    return title;
}
