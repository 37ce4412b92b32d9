#include "base/clock.h"
#include "lists/dm1frm.h"
#include "lists/memorylistmodel.h"
#include "receipts/fontfaces.h"
#include "widgets/finddialog.h"
#include "widgets/listgrid.h"
#include "windows/records/baobiaofrm.h"

#include "support/controls.h"
#include "support/journalfixture.h"
#include "support/listtexts.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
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

const QString kNew = QStringLiteral("新卡充值");
const QString kOld = QStringLiteral("旧卡充值");

// Today is 2024-06-01, shortly after midnight: "当天" is that day here,
// whatever day it already or still is elsewhere.
QList<Collection> bookedCollections()
{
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

class TestBaobiao : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Tbaobiao> w;

    void openWindow()
    {
        w = std::make_unique<Tbaobiao>(*dm);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->FormShow();
    }
    void choose(const QString &period)
    {
        // The menu items are named by their captions (not Latin-1 names).
        QAction *item = w->findChild<QAction *>(period);
        if (!item)
            qFatal("no menu item %s", qPrintable(period));
        item->trigger();
    }
    QString startText() const { return ctl<QLineEdit>(w, "Edit1")->text(); }
    QString endText() const { return ctl<QLineEdit>(w, "Edit2")->text(); }
    QStringList totals() const
    {
        QStringList t;
        for (int r = 0; r < dm->ADOQuery6->rowCount(); ++r)
            t << dm->ADOQuery6->text(r, 0) + u':' + dm->ADOQuery6->text(r, 1);
        return t;
    }
    PrintDocument print()
    {
        const int before = int(dialogs->printed.size());
        ctl<QPushButton>(w, "BitBtn3")->click();
        if (dialogs->printed.size() != before + 1)
            qFatal("no preview");
        return dialogs->printed.last().document;
    }

private slots:
    void initTestCase() { fontfaces::install(); }
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 1), QTime(0, 30, 0)));
        dm = std::make_unique<TDM1>();
        journalfixture::insert(bookedCollections());
    }
    void cleanup()
    {
        w.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    void opensWithNothingListed()
    {
        openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("操作人员收款报表"));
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
        QCOMPARE(listtexts::footer(*dm->ADOQuery11), (QStringList{"合计笔数", "0", "", "合计金额", "0", ""}));
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh1")->parentWidget()->property("title").toString(), QStringLiteral("操作员收款汇总报表"));
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh2")->parentWidget()->property("title").toString(), QStringLiteral("收款明细"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void periodsFromTheProgramsClock()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(startText(), QStringLiteral("当天"));
        QCOMPARE(endText(), QStringLiteral("当天"));
        QCOMPARE(totals(), (QStringList{"0001:43", "0002:35"}));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"b", "c", "a", "删除储值卡"}));
        QCOMPARE(listtexts::footer(*dm->ADOQuery11), (QStringList{"合计笔数", "4", "", "合计金额", "78", ""}));
        QCOMPARE(listtexts::footer(*dm->ADOQuery6), (QStringList{"总金额", "78"}));
        const QStringList today = listtexts::column(*dm->ADOQuery11, 5);

        choose(QStringLiteral("本月收款统计"));
        QCOMPARE(startText(), QStringLiteral("本月"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"b", "c", "f", "a", "删除储值卡", "e"}));
        QCOMPARE(totals(), (QStringList{"0001:46", "0002:35", "0003:2"}));

        choose(QStringLiteral("本年收款统计"));
        QCOMPARE(endText(), QStringLiteral("本年"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"d", "b", "c", "f", "g", "h", "a", "删除储值卡", "e"}));
        choose(QStringLiteral("本年收款统计")); // again: the same, not more
        QCOMPARE(dm->ADOQuery11->rowCount(), 9);

        // A range of today alone is today.
        choose(QStringLiteral("区间收款统计"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), today);
        QCOMPARE(startText(), QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat));
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 5, 31));
        choose(QStringLiteral("区间收款统计"));
        QCOMPARE(listtexts::column(*dm->ADOQuery11, 5), (QStringList{"d", "b", "c", "a", "删除储值卡"}));
        QCOMPARE(startText(), QLocale().toString(QDate(2024, 5, 31), QLocale::ShortFormat));
        QCOMPARE(endText(), QLocale().toString(QDate(2024, 6, 1), QLocale::ShortFormat));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aFailedPeriodShowsNothingOfIt()
    {
        openWindow();
        choose(QStringLiteral("当天收款统计"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 4);
        // The totals can be read, the detail cannot.
        TestEnv::exec(QStringLiteral(R"(ALTER TABLE "收款记录" RENAME COLUMN "备注" TO "说明")"));
        choose(QStringLiteral("本月收款统计"));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("备注")));
        QCOMPARE(dm->ADOQuery6->rowCount(), 0);
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        QVERIFY(!dm->ADOQuery14->value(0, 0).isValid());
        QVERIFY(startText().isEmpty() && endText().isEmpty());
        // "打印" then prints no mix of two periods: empty texts, no rows.
        const QStringList texts = print().allTexts();
        QVERIFY(texts.contains(QStringLiteral("开始日期：")));
        QVERIFY(!texts.contains(QStringLiteral("b")));
    }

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
            grid->findDialog()->matchBox->setCurrentIndex(1); // the whole field
            QTest::mouseClick(grid->findDialog()->findNextButton, Qt::LeftButton);
            QCOMPARE(grid->model()->text(grid->currentRow(), 0), QStringLiteral("0003"));
            grid->findDialog()->close();
        }
    }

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
        QCOMPARE(texts.mid(0, expected.size()), expected);
        QVERIFY(!texts.contains(QStringLiteral("later")));
        QCOMPARE(texts.last(), QStringLiteral("1 of 1"));
        QCOMPARE(texts[texts.size() - 2], QStringLiteral("2024-06-01 00:30:00"));
    }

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
        QCOMPARE(texts[texts.indexOf(QStringLiteral("合计金额")) + 1], QStringLiteral("99"));
        QCOMPARE(dm->ADOQuery11->rowCount(), 0);
        // A period without collections prints a grand total of 0.
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 3, 1));
        ctl<QDateEdit>(w, "DateTimePicker2")->setDate(QDate(2024, 3, 31));
        choose(QStringLiteral("区间收款统计"));
        texts = print().allTexts();
        QCOMPARE(texts[texts.indexOf(QStringLiteral("合计金额")) + 1], QStringLiteral("0"));
        QVERIFY(dialogs->messages.isEmpty());
    }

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
        QCOMPARE(last.last(), QStringLiteral("%1 of %1").arg(document.pageCount));
        // The running numbers go on to the last collection.
        QVERIFY(last.contains(QStringLiteral("304")));
    }
};

QTEST_MAIN(TestBaobiao)
#include "tst_baobiao.moc"
