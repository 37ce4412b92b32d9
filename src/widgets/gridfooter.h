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
    // Whether a column's footer text is too wide for its cell (and so shows
    // cut, and whole in a tool tip).
    bool isCut(int column) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    ListModel *m_model;
};
