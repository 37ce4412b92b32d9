#include "lists/memorylistmodel.h"

#include "base/money.h"

MemoryListModel::MemoryListModel(QList<Column> columns, QList<FooterCell> footer, QObject *parent)
    : ListModel(std::move(columns), std::move(footer), parent)
{
    clear();
}

void MemoryListModel::setRows(std::vector<QVariant> cells)
{
    beginResetModel();
    const size_t width = static_cast<size_t>(m_columns.size());
    m_rowCount = width == 0 ? 0 : static_cast<int>(cells.size() / width);
    m_cells = std::move(cells);
    m_footerValues.clear();
    for (int c = 0; c < m_columns.size(); ++c) {
        switch (m_footer[c].kind) {
        case Footer::CountNonNull: {
            qint64 count = 0;
            for (int r = 0; r < m_rowCount; ++r)
                count += m_cells[r * width + c].isValid() ? 1 : 0;
            m_footerValues.append(count);
            break;
        }
        case Footer::Sum: {
            qint64 units = 0;
            for (int r = 0; r < m_rowCount; ++r) {
                const QVariant &cell = m_cells[r * width + c];
                if (cell.isValid())
                    units += cell.value<Money>().units();
            }
            m_footerValues.append(QVariant::fromValue(Money::fromUnits(units)));
            break;
        }
        default:
            m_footerValues.append(QVariant());
            break;
        }
    }
    endResetModel();
    emit reopened();
}

void MemoryListModel::clear()
{
    setRows({});
}

QVariant MemoryListModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return {};
    return m_cells[static_cast<size_t>(row) * m_columns.size() + column];
}

QString MemoryListModel::footerText(int column) const
{
    if (column < 0 || column >= m_footer.size())
        return {};
    switch (m_footer[column].kind) {
    case Footer::Empty:
        return {};
    case Footer::Text:
        return m_footer[column].text;
    case Footer::CountNonNull:
        return QString::number(m_footerValues.value(column).toLongLong());
    case Footer::Sum:
        return m_footerValues.value(column).value<Money>().toString();
    }
    return {};
}

Result<std::optional<int>> MemoryListModel::find(const FindRequest &request, int currentRow, const Feedback &)
{
    const int n = m_rowCount;
    if (n == 0 || request.column >= m_columns.size())
        return std::optional<int>();
    auto rowMatches = [&](int row) {
        if (request.column >= 0)
            return matches(text(row, request.column), request);
        for (int c = 0; c < m_columns.size(); ++c) {
            if (matches(text(row, c), request))
                return true;
        }
        return false;
    };
    auto first = [&](int from, int to, int step) -> std::optional<int> {
        for (int r = from; r != to; r += step) {
            if (rowMatches(r))
                return r;
        }
        return std::nullopt;
    };
    switch (request.direction) {
    case Direction::Down: {
        const int from = std::max(currentRow + 1, 0);
        return from >= n ? std::optional<int>() : first(from, n, 1);
    }
    case Direction::Up: {
        const int from = std::min(currentRow - 1, n - 1);
        return from < 0 ? std::optional<int>() : first(from, -1, -1);
    }
    case Direction::All: {
        const int from = currentRow < 0 ? 0 : std::min(currentRow + 1, n);
        if (auto found = first(from, n, 1))
            return found;
        return first(0, std::min(from, n), 1);
    }
    }
    return std::optional<int>();
}

int MemoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}
