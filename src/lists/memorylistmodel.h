#pragma once

#include "lists/listmodel.h"

#include <vector>

// A list held whole in memory: the rows a report has read, shown as they were
// read (it does not sort), with its footer worked out from them.
class MemoryListModel : public ListModel {
    Q_OBJECT
public:
    MemoryListModel(QList<Column> columns, QList<FooterCell> footer, QObject *parent = nullptr);

    // Replaces the rows: cells row after row, rowCount * columnCount of
    // them, each as ListModel::value gives it.
    void setRows(std::vector<QVariant> cells);
    // No rows; the footer shows its texts, zero counts and sums.
    void clear();

    using ListModel::value;
    QVariant value(int row, int column) const override;
    QString footerText(int column) const override;
    Result<std::optional<int>> find(const FindRequest &request, int currentRow,
                                    const Feedback &feedback = {}) override;

    int rowCount(const QModelIndex &parent = {}) const override;

private:
    std::vector<QVariant> m_cells;
    int m_rowCount = 0;
    QList<QVariant> m_footerValues;
};
