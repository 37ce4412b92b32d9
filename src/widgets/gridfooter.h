#pragma once

#include <QWidget>

class QTableView;
class ListModel;

// The footer row under a list grid: one cell per column, aligned with the
// grid's columns as they are stretched and scrolled, yellow, each cell the
// model's footer text, centred unless the footer cell says otherwise.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QTableView *view, ListModel *model, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the footer cell of a column lies, in this widget's coordinates.
    QRect cellRect(int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    ListModel *m_model;
};
