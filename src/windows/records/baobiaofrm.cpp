#include "windows/records/baobiaofrm.h"

#include "base/clock.h"
#include "base/money.h"
#include "lists/collectionsreport.h"
#include "lists/dm1frm.h"
#include "lists/memorylistmodel.h"
#include "receipts/collectionsreportlayout.h"
#include "widgets/boxutil.h"
#include "widgets/controls.h"
#include "widgets/delayedprogress.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/listgrid.h"
#include "windows/records/collectionschartview.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

const QString Tbaobiao::kWindowKey = QStringLiteral("操作人员收款报表");

namespace {

// The report from the three lists as they show them.
CollectionsReportData reportOf(const MemoryListModel &totals, const MemoryListModel &detail,
                               const MemoryListModel &grandTotal, const QString &start, const QString &end)
{
    CollectionsReportData data;
    data.startText = start;
    data.endText = end;
    for (int r = 0; r < totals.rowCount(); ++r)
        data.totals.append({totals.text(r, 0), totals.text(r, 1)});
    // No collections: the database gives no sum; the report shows 0, as the
    // detail list's footer does.
    const QVariant total = grandTotal.value(0, 0);
    data.grandTotal = total.isValid() ? total.value<Money>().toString() : Money().toString();
    data.detail.reserve(static_cast<size_t>(detail.rowCount()));
    // A day or a time is shown the same for all its collections: worked out
    // once (a busy year repeats each time of day several times).
    QHash<QString, QString> days;
    QHash<QString, QString> times;
    auto shown = [&](QHash<QString, QString> &known, int r, int column) {
        const QString stored = detail.value(r, column).toString();
        auto text = known.constFind(stored);
        if (text == known.constEnd())
            text = known.insert(stored, detail.text(r, column));
        return text.value();
    };
    for (int r = 0; r < detail.rowCount(); ++r) {
        data.detail.push_back({detail.text(r, 4), detail.text(r, 0), detail.text(r, 1), shown(days, r, 2),
                               shown(times, r, 3), detail.text(r, 5)});
    }
    data.builtAt = Clock::now();
    return data;
}

// How the chart's title names a period: its word and its days.
QString periodText(const collections::Period &period)
{
    if (!period.first || !period.last)
        return {};
    const QLocale locale;
    const QString first = locale.toString(*period.first, QLocale::ShortFormat);
    const QString days = *period.first == *period.last
        ? first
        : first + QStringLiteral(" 至 ") + locale.toString(*period.last, QLocale::ShortFormat);
    for (const QString &word : {QStringLiteral("当天"), QStringLiteral("本月"), QStringLiteral("本年")})
        if (period.startText == word)
            return word + QStringLiteral("：") + days;
    return days;
}

// A year of a busy shop takes a while on an old counter PC: once a read has
// taken a second, it shows how many collections it has read, with a cancel
// button.
backgroundread::Feedback readingProgress(QWidget *window)
{
    auto progress = std::make_shared<DelayedProgress>(window, window->windowTitle(), QStringLiteral("正在统计收款……"));
    return [progress](qint64 done) { return progress->report(done, 0); };
}

} // namespace

Tbaobiao::Tbaobiao(TDM1 &dataModule, QWidget *parent)
    : QWidget(parent)
    , m_dataModule(dataModule)
{
    setObjectName(QStringLiteral("baobiao"));
    setWindowTitle(kWindowKey);
    setProperty("mdiLeft", 150);
    setProperty("noMaximize", true);
    resize(622, 627);

    m_conditionGroup = new QGroupBox(QStringLiteral("查询条件"), this);
    m_firstDatePicker = controls::datePicker("DateTimePicker1", m_conditionGroup);
    m_lastDatePicker = controls::datePicker("DateTimePicker2", m_conditionGroup);
    m_periodButton = controls::button("RzMenuButton1", QStringLiteral("统计方式"), m_conditionGroup, controls::EnterKey::PressesFocused);
    m_periodMenu = new QMenu(m_periodButton);
    auto action = [&](const QString &caption, void (Tbaobiao::*handler)()) {
        QAction *a = m_periodMenu->addAction(caption);
        a->setObjectName(caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    m_todayAction = action(QStringLiteral("当天收款统计"), &Tbaobiao::todayClick);
    m_monthAction = action(QStringLiteral("本月收款统计"), &Tbaobiao::monthClick);
    m_yearAction = action(QStringLiteral("本年收款统计"), &Tbaobiao::yearClick);
    m_rangeAction = action(QStringLiteral("区间收款统计"), &Tbaobiao::rangeClick);
    m_periodButton->setMenu(m_periodMenu);
    m_printButton = controls::button("BitBtn3", QStringLiteral("打印"), m_conditionGroup, controls::EnterKey::PressesFocused);
    m_exitButton = controls::button("BitBtn2", QStringLiteral("退出"), m_conditionGroup, controls::EnterKey::PressesFocused);
    m_startText = new QLineEdit(this);
    m_startText->setObjectName(QStringLiteral("Edit1"));
    m_startText->hide();
    m_endText = new QLineEdit(this);
    m_endText->setObjectName(QStringLiteral("Edit2"));
    m_endText->hide();

    auto *conditions = new QGridLayout(m_conditionGroup);
    conditions->addWidget(new QLabel(QStringLiteral("日期从"), m_conditionGroup), 0, 0);
    conditions->addWidget(m_firstDatePicker, 0, 1);
    conditions->addWidget(new QLabel(QStringLiteral("到"), m_conditionGroup), 1, 0);
    conditions->addWidget(m_lastDatePicker, 1, 1);
    conditions->addWidget(m_periodButton, 2, 0, 1, 2);
    conditions->addWidget(m_printButton, 3, 0, 1, 2);
    conditions->addWidget(m_exitButton, 4, 0, 1, 2);
    conditions->setRowStretch(5, 1);

    m_totalsGroup = new QGroupBox(QStringLiteral("操作员收款汇总报表"), this);
    m_totalsGrid = new ListGrid(m_dataModule.ADOQuery6, {100, 100}, m_totalsGroup);
    m_totalsGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_totalsGrid->setFooterVisible(true);
    m_totalsGrid->setHint(QString());
    (new QVBoxLayout(m_totalsGroup))->addWidget(m_totalsGrid);

    m_detailGroup = new QGroupBox(QStringLiteral("收款明细"), this);
    m_detailGrid = new ListGrid(m_dataModule.ADOQuery11, {90, 70, 90, 90, 80, 150}, m_detailGroup);
    m_detailGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_detailGrid->setFooterVisible(true);
    m_detailGrid->setHint(QString());
    (new QVBoxLayout(m_detailGroup))->addWidget(m_detailGrid);

    // The detail list, and beside it the same period as a chart.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(m_detailGroup, QStringLiteral("收款明细"));
    m_chart = new CollectionsChartView(m_pages);
    m_pages->addTab(m_chart, QStringLiteral("收款图表"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_conditionGroup);
    top->addWidget(m_totalsGroup, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 2);
    layout->addWidget(m_pages, 3);

    connect(m_printButton, &QPushButton::clicked, this, &Tbaobiao::BitBtn3Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Tbaobiao::BitBtn2Click);
}

void Tbaobiao::FormShow()
{
    collections::clear(m_dataModule);
    m_chart->clear();
    m_periodChosen = false;
    const QDate today = Clock::now().date();
    m_firstDatePicker->setDate(today);
    m_lastDatePicker->setDate(today);
}

void Tbaobiao::runPeriod(const collections::Period &period)
{
    errordisplay::guard(this, [&] {
        m_periodChosen = true;
        m_startText->setText(period.startText);
        m_endText->setText(period.endText);
        auto read = collections::read(period, readingProgress(this));
        if (!read || !read.value()) {
            // Never half a period: "打印" must not mix two of them.
            collections::clear(m_dataModule);
            m_chart->clear();
            m_startText->clear();
            m_endText->clear();
            if (!read)
                throw errordisplay::ActionError(read.errorText());
            return;
        }
        m_chart->setChart(read.value()->chart, periodText(period));
        collections::show(m_dataModule, std::move(*read.value()));
    });
}

void Tbaobiao::todayClick()
{
    runPeriod(collections::today(Clock::now().date()));
}

void Tbaobiao::monthClick()
{
    runPeriod(collections::thisMonth(Clock::now().date()));
}

void Tbaobiao::yearClick()
{
    runPeriod(collections::thisYear(Clock::now().date()));
}

void Tbaobiao::rangeClick()
{
    runPeriod(collections::range(m_firstDatePicker->date(), m_lastDatePicker->date()));
}

void Tbaobiao::BitBtn3Click()
{
    errordisplay::guard(this, [&] {
        CollectionsReportData data;
        if (m_periodChosen) {
            data = reportOf(*m_dataModule.ADOQuery6, *m_dataModule.ADOQuery11, *m_dataModule.ADOQuery14,
                            m_startText->text(), m_endText->text());
        } else {
            // No period yet: the report of every collection, without period
            // texts; the lists stay empty.
            auto read = collections::read(collections::everything(), readingProgress(this));
            if (!read)
                throw errordisplay::ActionError(read.errorText());
            if (!read.value())
                return;
            MemoryListModel totals(m_dataModule.ADOQuery6->columns(), {});
            MemoryListModel detail(m_dataModule.ADOQuery11->columns(), {});
            MemoryListModel grandTotal(m_dataModule.ADOQuery14->columns(), {});
            totals.setRows(std::move(read.value()->totals));
            detail.setRows(std::move(read.value()->detail));
            std::vector<QVariant> total;
            total.push_back(read.value()->grandTotal ? QVariant::fromValue(*read.value()->grandTotal) : QVariant());
            grandTotal.setRows(std::move(total));
            data = reportOf(totals, detail, grandTotal, QString(), QString());
        }
        const PrintDocument document = collectionsreportlayout::document(std::move(data));
        if (Status shown = ui::Dialogs::instance().preview(this, document); !shown)
            throw errordisplay::ActionError(shown.errorText());
    });
}

void Tbaobiao::showChart()
{
    m_pages->setCurrentWidget(m_chart);
}

void Tbaobiao::BitBtn2Click()
{
    boxutil::closeWindow(this);
}
