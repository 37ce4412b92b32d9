#include "lists/export/footertotals.h"

namespace listexport {

FooterTotals::FooterTotals(const QList<Column> &columns)
    : m_columns(columns), m_sums(columns.size()), m_counts(columns.size(), 0)
{
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns[c].footer == FooterKind::Sum)
            m_sumColumns.append(c);
        else if (columns[c].footer == FooterKind::CountNonNull)
            m_countColumns.append(c);
    }
}

Status FooterTotals::add(const QList<Cell> &cells)
{
    for (const qsizetype c : m_sumColumns) {
        const Cell &cell = cells[c];
        if (cell.null)
            continue;
        Money amount;
        if (cell.number) {
            amount = *cell.number;
        } else {
            Result<Money> parsed = Money::parse(cell.text);
            if (!parsed)
                return parsed.error();
            amount = *parsed;
        }
        Result<Money> sum = m_sums[c].plus(amount);
        if (!sum)
            return sum.error();
        m_sums[c] = *sum;
    }
    for (const qsizetype c : m_countColumns) {
        if (!cells[c].null)
            ++m_counts[c];
    }
    return {};
}

QList<Cell> FooterTotals::cells() const
{
    QList<Cell> footer;
    footer.reserve(m_columns.size());
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        Cell cell;
        switch (m_columns[c].footer) {
        case FooterKind::Empty:
            cell.null = true;
            break;
        case FooterKind::Text:
            cell.text = m_columns[c].footerText;
            cell.null = cell.text.isEmpty();
            break;
        case FooterKind::Sum:
            cell.text = m_sums[c].toString();
            cell.number = m_sums[c];
            break;
        case FooterKind::CountNonNull:
            // A count is a whole number; the Excel file holds it as a number.
            cell.text = QString::number(m_counts[c]);
            cell.number = Money::fromYuan(m_counts[c]);
            break;
        }
        footer.append(cell);
    }
    return footer;
}

} // namespace listexport
