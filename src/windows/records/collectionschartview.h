#pragma once

#include "lists/collectionschart.h"
#include "receipts/printdocument.h"

#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QPainter;
class QPushButton;

// The collections of the report's period as a chart: one stacked bar per
// day (or month, or year), one colour per operator, and a line of each bar's
// total. Hovering a bar tells the operator, the day and the sum; hovering the
// line, the day's total. The chart prints (A4 landscape, through the
// preview) and is saved as a PNG picture or a PDF file.
class CollectionsChartView : public QWidget {
    Q_OBJECT
public:
    static const QString kTitle;    // "操作人员收款图表"
    static const QString kFileName; // the save dialog's default name

    explicit CollectionsChartView(QWidget *parent = nullptr);

    // Shows the chart of a period; periodText names the period in its title.
    void setChart(const collections::Chart &chart, const QString &periodText);
    // No period chosen: nothing to show, nothing to print.
    void clear();
    bool hasChart() const { return m_hasChart; }
    const collections::Chart &chart() const { return m_data; }
    QString title() const;

    void printClick(); // 打印图表
    void saveClick();  // 保存图表

    // What hovering a bar (an operator's part of a day) and the total line
    // (a day's total) tells.
    QString barTip(int op, int slot) const;
    QString totalTip(int slot) const;

    QChartView *view() const { return m_view; }

    // The chart drawn into target (device units of the painter) as it is
    // printed and saved: built at a fixed size of its own and scaled, so that
    // it looks the same on paper, in a file and in a picture.
    static void paint(QPainter &painter, const QRectF &target, const collections::Chart &chart,
                      const QString &title);
    // The printed document: one A4 page in landscape.
    static PrintDocument document(const collections::Chart &chart, const QString &title);
    static Status writePdf(const QString &path, const collections::Chart &chart, const QString &title);
    static Status writePng(const QString &path, const collections::Chart &chart, const QString &title);

private:
    // A chart over the data; hover tips only for the one on screen.
    static QChart *build(const collections::Chart &chart, const QString &title, const CollectionsChartView *tips);
    void updateButtons();

    collections::Chart m_data;
    QString m_periodText;
    bool m_hasChart = false;
    QChartView *m_view = nullptr;        // ChartView1
    QPushButton *m_printButton = nullptr; // BitBtn4 打印图表
    QPushButton *m_saveButton = nullptr;  // BitBtn5 保存图表
    int m_lastType = 0;                   // the type last chosen in the save dialog: 0 PNG, 1 PDF
};
