#pragma once

#include "lists/export/listexport.h"

#include <QList>

namespace listexport {

// The footer row of an export, worked out from the records as they are
// written: static texts, sums and counts of non-empty cells. An empty footer
// cell stays empty.
class FooterTotals {
public:
    explicit FooterTotals(const QList<Column> &columns);

    // Adds one record (one cell per column). A sum beyond the range of an
    // amount, or a summed cell that holds no amount, is an error.
    Status add(const QList<Cell> &cells);
    // The footer cells: a sum or count holds its figure as number too.
    QList<Cell> cells() const;

private:
    QList<Column> m_columns;
    QList<qsizetype> m_sumColumns;
    QList<qsizetype> m_countColumns;
    QList<Money> m_sums;     // by column
    QList<qint64> m_counts;  // by column
};

} // namespace listexport
