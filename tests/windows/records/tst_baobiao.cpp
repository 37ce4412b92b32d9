/*
 * Drives the operator collections report window, Tbaobiao, through Qt Test against a journal of
 * booked collections. Before each test, init builds a fresh test environment, scripted dialogs and
 * data module, fixes the program clock at 2024-06-01 00:30 and inserts the fixture rows. Each test
 * then opens the window and picks periods by triggering menu actions found by their captions.
 * Results are read from several places: the summary query ADOQuery6, the detail query ADOQuery11,
 * the hidden period edits, the chart view, and the print jobs, file requests and messages the
 * scripted dialogs record. cleanup destroys the window first and then unfixes the clock.
 */
#include "base/clock.h"
#include "lists/dm1frm.h"
#include "lists/memorylistmodel.h"
#include "receipts/fontfaces.h"
#include "widgets/delayedprogress.h"
#include "widgets/finddialog.h"
#include "widgets/listgrid.h"
#include "windows/records/baobiaofrm.h"
#include "windows/records/collectionschartview.h"

#include "support/controls.h"
#include "support/journalfixture.h"
#include "support/listtexts.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QProcess>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using journalfixture::Collection;

namespace {

// Two collection categories; the detail lists and printouts show these captions verbatim.
const QString kNew = QStringLiteral("新卡充值");
const QString kOld = QStringLiteral("旧卡充值");

// Today is 2024-06-01, shortly after midnight: "当天" is that day here,
// whatever day it already or still is elsewhere.
QList<Collection> bookedCollections()
{
    // The lists show each amount divided by 10000. On 2024-06-01, operator 0001 has 500000 and
    // −70000, which shows as 43, and 0002 has 100000 + 250000, which shows as 35. Rows d and e sit
    // one second either side of that day, so they test its bounds. Rows f and g do the same for
    // June, and h and i for 2024.
    return {
        {"0002", kOld, "2024-06-01", "00:10:00", 100000, "a"},
        {"0001", kNew, "2024-06-01", "00:05:00", 500000, "b"},
        {"0002", kNew, "2024-06-01", "00:01:00", 250000, "c"},
        {"0001", kOld, "2024-06-01", "00:20:00", -70000, "删除储值卡"},
        {"0003", kNew, "2024-05-31", "23:59:59", 10000, "d"},
        {"0003", kOld, "2024-06-02", "00:00:01", 20000, "e"},
        {"0001", kNew, "2024-06-30", "12:00:00", 30000, "f"},
        {"0002", kNew, "2024-07-01", "12:00:00", 40000, "g"},
        {"0002", kOld, "2024-01-01", "12:00:00", 50000, "h"},
        {"0001", kNew, "2023-12-31", "12:00:00", 60000, "i"},
    };
}

} // namespace

// Each test slot runs between init and cleanup, so no window, data or clock setting carries over
// from one test to the next.
class TestBaobiao : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Records every print preview, message, progress dialog and file request, and answers them
    // from the queues the tests fill.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    // The window under test; it is built on *dm, so cleanup must destroy it before dm.
    std::unique_ptr<Tbaobiao> w;

    // The window is shown and made active before FormShow runs, so keyboard input such as Ctrl+F
    // reaches it.
    void openWindow()
    {
        w = std::make_unique<Tbaobiao>(*dm);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->FormShow();
    }
    // qFatal ends the whole test run, not just this test, when no action carries the caption.
    void choose(const QString &period)
    {
        // The menu items are named by their captions (not Latin-1 names).
        QAction *item = w->findChild<QAction *>(period);
        if (!item)
            qFatal("no menu item %s", qPrintable(period));
        item->trigger();
    }
    // Edit1 and Edit2 hold the period texts the printout shows; they stay hidden on screen.
    QString startText() const { return ctl<QLineEdit>(w, "Edit1")->text(); }
    QString endText() const { return ctl<QLineEdit>(w, "Edit2")->text(); }
    // Builds "operator:amount" strings from the first two columns of the summary query, row by
    // row, e.g. "0001:43".
    QStringList totals() const
    {
        QStringList t;
        for (int r = 0; r < dm->ADOQuery6->rowCount(); ++r)
            t << dm->ADOQuery6->text(r, 0) + u':' + dm->ADOQuery6->text(r, 1);
        return t;
    }
    // Clicks 打印 and insists that exactly one new print job was recorded, then returns that job's
    // document.
    PrintDocument print()
    {
        const int before = int(dialogs->printed.size());
        ctl<QPushButton>(w, "BitBtn3")->click();
        if (dialogs->printed.size() != before + 1)
            qFatal("no preview");
        return dialogs->printed.last().document;
    }

private slots:
    // Installs the receipt font faces once for the run, which the printouts and chart pages use.
    void initTestCase() { fontfaces::install(); }
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // The clock is fixed before the data module and window exist, so "today", "this month" and
        // "this year" are all taken from 2024-06-01 00:30.
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 1), QTime(0, 30, 0)));
        dm = std::make_unique<TDM1>();
        // Rows go in after TDM1 is made, on each test's fresh environment.
        journalfixture::insert(bookedCollections());
    }
    void cleanup()
    {
        // Order matters: the window refers to dm, and dm uses the environment's database.
        w.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        // An empty QDateTime lifts the fixed time for later tests.
        Clock::setFixedForTesting({});
    }

    // Before any period is chosen, both lists are empty, both footers show zeros and no message
    // has been raised.
    void opensWithNothingListed()
    {
        openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("操作人员收款报表"));
        // Size, left offset and the noMaximize flag are window properties the window sets itself.
        QCOMPARE(w->size(), QSize(622, 627));
        QCOMPARE(w->property("mdiLeft").toInt(), 150);
        QVERIFY(w->property("noMaximize").toBool());
        QCOMPARE(ctl<QDateEdit>(w, "DateTimePicker1")->date(), QDate(2024, 6, 1));
        QCOMPARE(ctl<QDateEdit>(w, "DateTimePicker2")->date(), QDate(2024, 6, 1));
        QPushButton *periods = ctl<QPushButton>(w, "RzMenuButton1");
        QCOMPARE(periods->text(), QStringLiteral("统计方式"));
        QStringList items;
        for (QAction *a : periods->menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"当天收款统计", "本月收款统计", "本年收款统计", "区间收款统计"}));
        QCOMPARE(ctl<QPushButton>(w, "BitBtn3")->text(), QStringLiteral("打印"));
        QVERIFY(ctl<QLineEdit>(w, "Edit1")->isHidden() && ctl<QLineEdit>(w, "Edit2")->isHidden());
        QCOMPARE(dm->ADOQuery6->rowCount(), 0);
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        QCOMPARE(listtexts::footer(*dm->ADOQuery6), (QStringList{"总金额", "0"}));
        // The detail footer has six cells: a count caption and its value, a blank, then a sum
        // caption and its value, then another blank.
        QCOMPARE(listtexts::footer(*dm->ADOQuery11), (QStringList{"合计笔数", "0", "", "合计金额", "0", ""}));
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh1")->parentWidget()->property("title").toString(), QStringLiteral("操作员收款汇总报表"));
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh2")->parentWidget()->property("title").toString(), QStringLiteral("收款明细"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Every period is derived from Clock, so the expected rows follow only from the fixed
    // 2024-06-01.
    void periodsFromTheProgramsClock()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(startText(), QStringLiteral("当天"));
        QCOMPARE(endText(), QStringLiteral("当天"));
        // Worked from the fixture: 0001 has 50 − 7 = 43 and 0002 has 10 + 25 = 35, giving the
        // footer total 78 over 4 rows.
        QCOMPARE(totals(), (QStringList{"0001:43", "0002:35"}));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"b", "c", "a", "删除储值卡"}));
        QCOMPARE(listtexts::footer(*dm->ADOQuery11), (QStringList{"合计笔数", "4", "", "合计金额", "78", ""}));
        QCOMPARE(listtexts::footer(*dm->ADOQuery6), (QStringList{"总金额", "78"}));
        const QStringList today = listtexts::column(*dm->ADOQuery11, 5);

        choose(QStringLiteral("本月收款统计"));
        QCOMPARE(startText(), QStringLiteral("本月"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"b", "c", "f", "a", "删除储值卡", "e"}));
        // June adds f to 0001 (43 + 3 = 46) and e to 0003 (2). Row g is dated July 1 and is left
        // out.
        QCOMPARE(totals(), (QStringList{"0001:46", "0002:35", "0003:2"}));

        choose(QStringLiteral("本年收款统计"));
        QCOMPARE(endText(), QStringLiteral("本年"));
        // All of 2024 gives nine rows; row i, dated 2023-12-31, is the only fixture row excluded.
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"d", "b", "c", "f", "g", "h", "a", "删除储值卡", "e"}));
        choose(QStringLiteral("本年收款统计")); // again: the same, not more
        // Choosing a period again replaces the list rather than appending to it, so the count
        // stays 9, not 18.
        QCOMPARE(dm->ADOQuery11->rowCount(), 9);

        // A range of today alone is today.
        choose(QStringLiteral("区间收款统计"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), today);
        // For a date range, the period texts are locale short dates rather than words such as 当天.
        QCOMPARE(startText(), QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat));
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 5, 31));
        choose(QStringLiteral("区间收款统计"));
        // Moving the start to May 31 adds row d, dated 23:59:59 that day. Row e, on June 2, stays
        // out.
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"d", "b", "c", "a", "删除储值卡"}));
        QCOMPARE(startText(), QLocale().toString(QDate(2024, 5, 31), QLocale::ShortFormat));
        QCOMPARE(endText(), QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // After a failed read, nothing from the previous period or from the new one remains: no rows,
    // no summary value, no period texts and no chart.
    void aFailedPeriodShowsNothingOfIt()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 4);
        // The totals can be read, the detail cannot.
        TestEnv::exec(QStringLiteral(R"(ALTER TABLE "收款记录" RENAME COLUMN "备注" TO "说明")"));
        choose(QStringLiteral("本月收款统计"));
        QCOMPARE(dialogs->messages.size(), 1);
        // The caption is compared as it stands; only the error icon and the missing column's name
        // in the text are otherwise checked.
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("备注")));
        QCOMPARE(dm->ADOQuery6->rowCount(), 0);
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        // ADOQuery14 holds no value at row 0, column 0 after the failure.
        QVERIFY(!dm->ADOQuery14->value(0, 0).isValid());
        QVERIFY(startText().isEmpty() && endText().isEmpty());
        QVERIFY(!w->chartView()->hasChart());
        // "打印" then prints no mix of two periods: empty texts, no rows.
        const QStringList texts = print().allTexts();
        // The printout still has the start-date caption, but with nothing after it, and no row
        // text such as "b".
        QVERIFY(texts.contains(QStringLiteral("开始日期：")));
        QVERIFY(!texts.contains(QStringLiteral("b")));
    }

    // Cancelling mid-read clears the window just as a failure does, but no message is raised.
    void aCancelledReadShowsNothingOfIt()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 4);
        // The read of the year goes on long enough for its progress to
        // show; the operator cancels it.
        DelayedProgress::showAtOnceForTesting(true);
        // The scripted dialogs cancel the progress at 0. With -1 the read is not cancelled, as the
        // nine rows that follow show.
        dialogs->cancelProgressAt = 0;
        choose(QStringLiteral("本年收款统计"));
        // Switched back off straight after the read, so later reads show no progress dialog.
        DelayedProgress::showAtOnceForTesting(false);
        QCOMPARE(dialogs->progressShown.size(), 1);
        QCOMPARE(dialogs->progressShown[0].caption, QStringLiteral("操作人员收款报表"));
        QCOMPARE(dialogs->progressShown[0].text, QStringLiteral("正在统计收款……"));
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(dm->ADOQuery6->rowCount(), 0);
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        QVERIFY(startText().isEmpty() && endText().isEmpty());
        QVERIFY(!w->chartView()->hasChart());
        // Chosen again, it is read whole.
        dialogs->cancelProgressAt = -1;
        choose(QStringLiteral("本年收款统计"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 9);
        QCOMPARE(startText(), QStringLiteral("本年"));
    }

    // Both grids are checked the same way: a header click must not reorder column 0 or add a ▲
    // mark, and Ctrl+F must open a find dialog that moves the current row.
    void gridsDoNotSortButFind()
    {
        openWindow();
        choose(QStringLiteral("本年收款统计"));
        for (const char *name : {"DBGridEh1", "DBGridEh2"}) {
            ListGrid *grid = ctl<ListGrid>(w, name);
            const QStringList before = listtexts::column(*grid->model(), 0);
            QHeaderView *titles = grid->view()->horizontalHeader();
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                              QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
            QCOMPARE(listtexts::column(*grid->model(), 0), before);
            QVERIFY(!grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▲'));
            grid->view()->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_F, Qt::ControlModifier);
            QVERIFY(grid->findDialog() && grid->findDialog()->isVisible());
            grid->findDialog()->textBox->setText(QStringLiteral("0003"));
            // Index 1 of the match box matches the whole field, so "0003" does not hit a longer
            // value that merely contains it.
            grid->findDialog()->matchBox->setCurrentIndex(1); // the whole field
            QTest::mouseClick(grid->findDialog()->findNextButton, Qt::LeftButton);
            QCOMPARE(grid->model()->text(grid->currentRow(), 0), QStringLiteral("0003"));
            grid->findDialog()->close();
        }
    }

    // The report is drawn from the lists as they were read, not from a fresh query, so a
    // collection booked later is absent.
    void printsWhatTheListsShow()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        // Another counter takes money after the period was read: the report
        // shows the lists, as they stand.
        journalfixture::insert({{"0009", kNew, "2024-06-01", "00:40:00", 990000, "later"}});
        const PrintDocument document = print();
        QCOMPARE(dialogs->printed.last().preview, true);
        QCOMPARE(document.title, QStringLiteral("操作人员收款报表"));
        QCOMPARE(document.pageSize.id(), QPageSize::A4);
        const QStringList texts = document.allTexts();
        const QStringList expected{"操作人员收款报表", "汇总报表", "开始日期：当天", "结束日期：当天",
                                   "序号", "操作人员", "金额", "1", "0001", "43", "2", "0002", "35",
                                   "合计金额", "78", "明细报表", "序号", "金额", "操作人员", "类别", "日期", "时间", "备注",
                                   "1", "50", "0001", "新卡充值",
                                   QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat), "00:05:00", "b"};
        // Only the leading texts are compared. The summary section comes first, then the detail
        // header and its first row, b, with 500000 shown as 50.
        QCOMPARE(texts.mid(0, expected.size()), expected);
        QVERIFY(!texts.contains(QStringLiteral("later")));
        QCOMPARE(texts.last(), QStringLiteral("1 of 1"));
        // The footer prints the fixed clock time, followed by the page count.
        QCOMPARE(texts[texts.size() - 2], QStringLiteral("2024-06-01 00:30:00"));
    }

    // With no period chosen, printing covers the whole journal while the on-screen lists stay
    // empty.
    void printsBeforeAnyPeriodAndForAnEmptyOne()
    {
        openWindow();
        // No period chosen: every collection, no period texts; the lists
        // stay empty.
        QStringList texts = print().allTexts();
        QVERIFY(texts.contains(QStringLiteral("开始日期：")));
        QVERIFY(texts.contains(QStringLiteral("结束日期：")));
        for (const Collection &c : bookedCollections())
            QVERIFY2(texts.contains(c.remark), qPrintable(c.remark));
        // The fixture sums to 990000 (100000 + 500000 + 250000 − 70000 + 10000 + 20000 + 30000 +
        // 40000 + 50000 + 60000), which prints as 99.
        QCOMPARE(texts[texts.indexOf(QStringLiteral("合计金额")) + 1], QStringLiteral("99"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        // A period without collections prints a grand total of 0.
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 3, 1));
        ctl<QDateEdit>(w, "DateTimePicker2")->setDate(QDate(2024, 3, 31));
        // No fixture row falls in March 2024, so the grand total cell follows its caption as 0.
        choose(QStringLiteral("区间收款统计"));
        texts = print().allTexts();
        QCOMPARE(texts[texts.indexOf(QStringLiteral("合计金额")) + 1], QStringLiteral("0"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // Inserts 300 rows before the window opens. Together with today's four fixture rows, that
    // makes 304 detail rows.
    void aLongPeriodPrintsOnPages()
    {
        QList<Collection> many;
        for (int i = 0; i < 300; ++i)
            many.append({i % 2 ? "0001" : "0002", kNew, "2024-06-01", "01:00:00", 10000, QStringLiteral("第%1笔").arg(i)});
        journalfixture::insert(many);
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 304);
        const PrintDocument document = print();
        QVERIFY(document.pageCount >= 6);
        const QStringList last = document.textsOf(document.pageCount - 1);
        // The last page's final text is "N of N", where N is the document's own page count.
        QCOMPARE(last.last(), QStringLiteral("%1 of %1").arg(document.pageCount));
        // The running numbers go on to the last collection.
        QVERIFY(last.contains(QStringLiteral("304")));
    }

    // Beside the detail list, the period as a chart: a stacked bar per day
    // (per month for the year), one colour per operator, a total line.
    void theChartOfThePeriod()
    {
        openWindow();
        auto *pages = ctl<QTabWidget>(w, "PageControl1");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("收款明细"));
        QCOMPARE(pages->tabText(1), QStringLiteral("收款图表"));
        QCOMPARE(pages->currentIndex(), 0);
        CollectionsChartView *chart = w->chartView();
        QVERIFY(!chart->hasChart());
        QVERIFY(!ctl<QPushButton>(chart, "BitBtn4")->isEnabled());
        QVERIFY(!ctl<QPushButton>(chart, "BitBtn5")->isEnabled());
        w->showChart();
        QCOMPARE(pages->currentWidget(), chart);

        choose(QStringLiteral("本月收款统计"));
        QVERIFY(chart->hasChart());
        const collections::Chart &data = chart->chart();
        QCOMPARE(data.step, collections::Chart::Step::Day);
        // June has 30 days, so one bar per day gives 30 slots.
        QCOMPARE(data.bars.size(), 30);
        QCOMPARE(data.operators, (QStringList{"0001", "0002", "0003"}));
        QVERIFY2(chart->title().contains(QStringLiteral("本月")), qPrintable(chart->title()));
        QVERIFY(ctl<QPushButton>(chart, "BitBtn4")->isEnabled());
        QVERIFY(ctl<QPushButton>(chart, "BitBtn5")->isEnabled());
        // The bars hold the report's sums: each operator's total as the
        // totals list shows it, and the whole month's.
        QCOMPARE(totals(), (QStringList{"0001:46", "0002:35", "0003:2"}));
        for (int op = 0; op < 3; ++op)
            QCOMPARE(data.operators[op] + u':' + data.operatorTotal(op).toString(), totals()[op]);
        QCOMPARE(data.total().toString(), listtexts::footer(*dm->ADOQuery6).value(1));
        // 2024-06-01: 0001 took 50 and paid out a deleted card's 7.
        QCOMPARE(data.sums[0][0].toString(), QStringLiteral("43"));
        QCOMPARE(data.slotTotal(0).toString(), QStringLiteral("78"));

        // On screen: one bar set per operator in the stack, and the total line.
        QChart *shown = chart->view()->chart();
        // The view holds exactly two series: one stacked bar series with a set per operator, and
        // one line series for the total.
        QCOMPARE(shown->series().size(), 2);
        auto *bars = qobject_cast<QStackedBarSeries *>(shown->series()[0]);
        QVERIFY(bars);
        QCOMPARE(bars->count(), 3);
        QCOMPARE(bars->barSets()[1]->label(), QStringLiteral("0002"));
        // The bar value is the displayed sum, 43, not the stored 430000.
        QCOMPARE(bars->barSets()[0]->at(0), 43.0);
        QVERIFY(bars->barSets()[0]->color() != bars->barSets()[1]->color());
        auto *line = qobject_cast<QLineSeries *>(shown->series()[1]);
        QVERIFY(line);
        QCOMPARE(line->name(), QStringLiteral("合计"));
        QCOMPARE(line->count(), 30);

        // Hovering a bar tells the operator, the day and the sum.
        const QString day = QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat);
        // Emitting the bar set's hovered signal directly stands for moving the mouse onto a bar.
        // QTRY_COMPARE waits for the tooltip to appear.
        emit bars->barSets()[0]->hovered(true, 0);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("操作员：0001\n日期：%1\n金额：43").arg(day));
        emit bars->barSets()[0]->hovered(false, 0);
        // An x of 0.2 on the total line maps to the first slot, June 1, whose total is 78.
        emit line->hovered(QPointF(0.2, 78), true);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("合计\n日期：%1\n金额：78").arg(day));
        emit line->hovered(QPointF(0.2, 78), false);

        // The year: month by month.
        choose(QStringLiteral("本年收款统计"));
        QCOMPARE(chart->chart().step, collections::Chart::Step::Month);
        QCOMPARE(chart->chart().bars.size(), 12);
        // Slots are zero-based, so slot 5 is June.
        QCOMPARE(chart->chart().slotLabel(5), QStringLiteral("2024-06"));
        // Index 4 of the detail footer is the sum cell. For the year it is 990000 − 60000, shown
        // as 93.
        QCOMPARE(chart->chart().total().toString(), listtexts::footer(*dm->ADOQuery11).value(4));
        QVERIFY(dialogs->messages.isEmpty());

        // Shown anew, the window has no period and no chart.
        w->FormShow();
        QVERIFY(!chart->hasChart());
    }

    void theChartPrintsAndSaves()
    {
        openWindow();
        choose(QStringLiteral("本年收款统计"));
        CollectionsChartView *chart = w->chartView();
        ctl<QPushButton>(chart, "BitBtn4")->click();
        QCOMPARE(dialogs->printed.size(), 1);
        QVERIFY(dialogs->printed[0].preview);
        const PrintDocument document = dialogs->printed[0].document;
        QCOMPARE(document.title, QStringLiteral("操作人员收款图表"));
        // The chart prints on A4 landscape, 297 by 210 millimetres.
        QCOMPARE(document.pageSize.size(QPageSize::Millimeter), QSizeF(297, 210));
        QVERIFY(document.texts.contains(QStringLiteral("0003")));
        // The page is drawn: ink inside the margins, none outside them.
        QImage page(297 * 2, 210 * 2, QImage::Format_RGB32);
        page.setDotsPerMeterX(2000);
        page.setDotsPerMeterY(2000);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            document.paint(painter);
        }
        int inked = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++inked;
                    QVERIFY2(x >= 29 && x <= page.width() - 29 && y >= 29 && y <= page.height() - 29,
                             qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                }
        // Enough ink must land inside the margins that a blank page, or one bearing only a frame,
        // fails.
        QVERIFY(inked > 2000);

        QTemporaryDir folder;
        // A picture: the type's extension is added.
        dialogs->files << folder.filePath(QStringLiteral("takings"));
        // Each save takes the next file name and the next file type index from the scripted dialog
        // queues. Type 0 gives a PNG.
        dialogs->chosenTypes << 0;
        ctl<QPushButton>(chart, "BitBtn5")->click();
        const QString png = folder.filePath(QStringLiteral("takings.png"));
        // The save dialog proposes the chart's title as the file name.
        QCOMPARE(dialogs->fileRequests.last().fileName, QStringLiteral("操作人员收款图表"));
        QCOMPARE(dialogs->lastText(), QStringLiteral("图表已保存到“%1”").arg(png));
        QImage picture(png);
        QCOMPARE(picture.size(), QSize(2000, 1250));
        int coloured = 0;
        // Sampling every fifth pixel in both directions keeps the scan short while still finding
        // the chart.
        for (int y = 0; y < picture.height(); y += 5)
            for (int x = 0; x < picture.width(); x += 5)
                coloured += picture.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        QVERIFY(coloured > 1000);
        // A PDF file, and the type chosen stays selected.
        dialogs->files << folder.filePath(QStringLiteral("takings.PDF"));
        dialogs->chosenTypes << 1;
        ctl<QPushButton>(chart, "BitBtn5")->click();
        const QString pdf = folder.filePath(QStringLiteral("takings.PDF"));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(dialogs->fileRequests.last().selectedFilter, 0);
        // No type is queued for this save, so the dialog opens on the previously chosen type, 1,
        // and "again" becomes again.pdf.
        dialogs->files << folder.filePath(QStringLiteral("again"));
        ctl<QPushButton>(chart, "BitBtn5")->click();
        QCOMPARE(dialogs->fileRequests.last().selectedFilter, 1);
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("again.pdf"))));
        // The PDF text check runs only where pdftotext is installed, and waits up to 60 seconds.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(60000));
            const QString read = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(read.contains(QStringLiteral("操作人员收款图表")) && read.contains(QStringLiteral("0002")), qPrintable(read));
        }
        // An existing file is replaced only when the operator says so.
        const qint64 size = QFileInfo(png).size();
        dialogs->files << png;
        // A PDF saved under a .png name gets ".pdf" appended, so the existing picture is not
        // touched.
        dialogs->chosenTypes << 1; // a PDF named .png is written as takings.png.pdf
        ctl<QPushButton>(chart, "BitBtn5")->click();
        dialogs->files << png;
        dialogs->chosenTypes << 0;
        // Answering Cancel to the replace question leaves the existing PNG as it was, so its size
        // must be unchanged.
        dialogs->answers << ui::Answer::Cancel;
        ctl<QPushButton>(chart, "BitBtn5")->click();
        QVERIFY(QFileInfo::exists(png + QStringLiteral(".pdf")));
        QCOMPARE(dialogs->lastText(), QStringLiteral("文件“takings.png”已经存在，要替换它吗？"));
        QCOMPARE(QFileInfo(png).size(), size);
    }
};

// Creates the application and runs every private slot, with init and cleanup around each test.
QTEST_MAIN(TestBaobiao)
#include "tst_baobiao.moc"
