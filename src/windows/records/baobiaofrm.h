#pragma once

#include <QWidget>

namespace collections {
struct Period;
}
class CollectionsChartView;
class ListGrid;
class QAction;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TDM1;
struct CollectionsReportData;

// The collections per operator: how much each operator took today, this
// month, this year or on a range of days, with the collections one by one,
// and the printed report of them.
class Tbaobiao : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "操作人员收款报表"

    explicit Tbaobiao(TDM1 &dataModule, QWidget *parent = nullptr);

    // Each time the window is shown: both lists emptied, both pickers on
    // today. Nothing is listed until a period is chosen.
    Q_INVOKABLE void FormShow();

    // The period menu of "统计方式".
    void todayClick();  // 当天收款统计
    void monthClick();  // 本月收款统计
    void yearClick();   // 本年收款统计
    void rangeClick();  // 区间收款统计
    void BitBtn3Click(); // 打印
    void BitBtn2Click(); // 退出

    // The period's chart (the tab "收款图表").
    CollectionsChartView *chartView() const { return m_chart; }
    void showChart(); // brings the chart's tab to the front

private:
    // Sets the period texts and reads the period's three results in one
    // read; when that fails, the results and the texts are emptied.
    void runPeriod(const collections::Period &period);

    TDM1 &m_dataModule;
    bool m_periodChosen = false;
    QGroupBox *m_conditionGroup = nullptr;  // 查询条件
    QDateEdit *m_firstDatePicker = nullptr; // DateTimePicker1
    QDateEdit *m_lastDatePicker = nullptr;  // DateTimePicker2
    QPushButton *m_periodButton = nullptr;  // RzMenuButton1 统计方式
    QMenu *m_periodMenu = nullptr;
    QAction *m_todayAction = nullptr;       // 当天收款统计
    QAction *m_monthAction = nullptr;       // 本月收款统计
    QAction *m_yearAction = nullptr;        // 本年收款统计
    QAction *m_rangeAction = nullptr;       // 区间收款统计
    QPushButton *m_printButton = nullptr;   // BitBtn3 打印
    QPushButton *m_exitButton = nullptr;    // BitBtn2 退出
    QGroupBox *m_totalsGroup = nullptr;     // 操作员收款汇总报表
    ListGrid *m_totalsGrid = nullptr;       // DBGridEh1
    QGroupBox *m_detailGroup = nullptr;     // 收款明细
    ListGrid *m_detailGrid = nullptr;       // DBGridEh2
    // The lower part: the detail list and, beside it, the period's chart.
    QTabWidget *m_pages = nullptr;          // PageControl1: 收款明细, 收款图表
    CollectionsChartView *m_chart = nullptr;
    QLineEdit *m_startText = nullptr;       // Edit1, hidden: the period's start for the report
    QLineEdit *m_endText = nullptr;         // Edit2, hidden: the period's end for the report
};
