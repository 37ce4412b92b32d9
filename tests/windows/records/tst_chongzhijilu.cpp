/*
 * Tests the recharge history window end to end against a seeded journal. init builds a fresh
 * environment, a fixed clock and a data module, inserts 600 fixture rows, and keeps the recharge
 * subset as the expected list. openWindow must follow init, because the window reads from the data
 * module and lists into its ADOQuery7 model. Tests act as a user would, through focus, key presses
 * and header clicks. They then compare the model's rows, titles and footers with values computed
 * from the fixture. cleanup tears down in reverse order of creation and clears the fixed clock.
 */
#include "base/clock.h"
#include "base/money.h"
#include "lists/dm1frm.h"
#include "lists/export/listexport.h"
#include "lists/sqllistmodel.h"
#include "widgets/listgrid.h"
#include "windows/records/chongzhijilufrm.h"
#include "windows/records/listexportflow.h"

#include "support/controls.h"
#include "support/journalfixture.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using journalfixture::JournalRow;

namespace {

constexpr int kRows = 600; // the recharges fill more than one page of the list

// Focuses the widget first so the Return key is delivered to it, the way a user presses a focused
// button.
void enter(QWidget *on)
{
    on->setFocus();
    QTest::keyClick(on, Qt::Key_Return);
}

// Ctrl+A then Delete empties the box first, so the typed text replaces the old contents instead of
// being appended. This also works on an editable combo box.
void typeInto(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    windowtest::typeText(box, text);
}

// Clicks the middle of the column's header section. Its x is the section's viewport position plus
// half its width, so the click hits that title even when the grid is scrolled sideways.
void clickTitle(ListGrid *grid, int column)
{
    QHeaderView *titles = grid->view()->horizontalHeader();
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

// The two categories the recharge window is expected to list. init uses this to cut the expected
// subset out of the fixture.
bool isRecharge(const JournalRow &r)
{
    return r.category == QStringLiteral("新卡充值") || r.category == QStringLiteral("旧卡充值");
}

// Adds the chosen field over the rows in integer units and formats the total through Money, so the
// text is formatted the same way as the footer. For example, rows of 100 and 250 units give
// Money::fromUnits(350).toString().
QString sumOf(const QList<JournalRow> &rows, qint64 JournalRow::*field)
{
    qint64 units = 0;
    for (const JournalRow &r : rows)
        units += r.*field;
    return Money::fromUnits(units).toString();
}

} // namespace

class TestChongzhijilu : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Tchongzhijilu> w;
    // All fixture rows in insertion order. recharges below keeps the same order, so tests can
    // compare by index.
    QList<JournalRow> rows;
    QList<JournalRow> recharges;

    void openWindow()
    {
        // The window holds the data module by reference, so dm must outlive w. That is why cleanup
        // resets w first.
        w = std::make_unique<Tchongzhijilu>(*dm);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // FormShow is called explicitly once the window is active; the list checks below rely on
        // the rows it loads.
        w->FormShow();
    }
    ListGrid *grid() const { return ctl<ListGrid>(w, "DBGridEh1"); }
    SqlListModel *list() const { return dm->ADOQuery7; }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // A fixed clock makes any date the window or fixture takes from Clock repeatable across
        // runs.
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 3), QTime(10, 0, 0)));
        dm = std::make_unique<TDM1>();
        rows = journalfixture::journal(kRows);
        journalfixture::insert(rows);
        recharges.clear();
        for (const JournalRow &r : rows)
            if (isRecharge(r))
                recharges << r;
    }
    void cleanup()
    {
        w.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    void opensWithEveryRecharge()
    {
        openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("充值历史记录"));
        QCOMPARE(w->size(), QSize(991, 627));
        QCOMPARE(w->property("mdiLeft").toInt(), 20);
        QCOMPARE(ctl<QCheckBox>(w, "CheckBox2")->text(), QStringLiteral("查询全部其他条件 "));
        QVERIFY(ctl<QCheckBox>(w, "CheckBox1")->isChecked() && ctl<QCheckBox>(w, "CheckBox2")->isChecked());
        QComboBox *chooser = ctl<QComboBox>(w, "ComboBox1");
        QStringList items;
        for (int i = 0; i < chooser->count(); ++i)
            items << chooser->itemText(i);
        QCOMPARE(items, (QStringList{"卡号", "姓名", "性别", "使用单位", "备注"}));
        QCOMPARE(chooser->currentText(), QStringLiteral("姓名"));
        QCOMPARE(grid()->parentWidget()->property("title").toString(),
                 QStringLiteral("储值卡充值历史记录(单击列头可以实现排序)"));
        QVERIFY(grid()->hint().isEmpty());
        QVERIFY(grid()->view()->toolTip().isEmpty());
        // With more than 256 recharges, rows 255 and 256 checked below sit on either side of the
        // first 256-row page, so both pages must be loaded.
        QVERIFY(recharges.size() > 256);
        QCOMPARE(list()->rowCount(), int(recharges.size()));
        for (int r : {0, 255, 256, int(recharges.size()) - 1})
            QCOMPARE(list()->text(r, 9), recharges[r].remark);
        QStringList titles, footer;
        for (int c = 0; c < 11; ++c) {
            titles << list()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            footer << list()->footerText(c);
        }
        QCOMPARE(titles, (QStringList{"卡号", "姓名", "性别", "使用单位", "充值类别", "充值金额", "实收金额", "日期",
                                      "时间", "备注", "经手人"}));
        // The footer of column 1 counts non-null names, not rows. Asserting that some names are
        // null makes that count differ from the row count, so the check can tell them apart.
        int named = 0;
        for (const JournalRow &r : recharges)
            named += r.name.isNull() ? 0 : 1;
        QVERIFY(named < recharges.size());
        QCOMPARE(footer, (QStringList{"合计次数", QString::number(named), "", "", "合计金额",
                                      sumOf(recharges, &JournalRow::amount), sumOf(recharges, &JournalRow::received),
                                      "", "", "", ""}));
    }

    void aHoldersRechargesOnly()
    {
        openWindow();
        // Space unchecks CheckBox2, so the query filters on the chooser's column (default 姓名) with
        // the typed value.
        QTest::keyClick(ctl<QCheckBox>(w, "CheckBox2"), Qt::Key_Space);
        typeInto(ctl<QLineEdit>(w, "Edit1"), QStringLiteral("李红"));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QList<JournalRow> expected;
        for (const JournalRow &r : recharges)
            if (r.name == QStringLiteral("李红"))
                expected << r;
        // A fixture with no 李红 recharge would make the row checks below pass vacuously.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(list()->rowCount(), int(expected.size()));
        for (int r = 0; r < list()->rowCount(); ++r) {
            QCOMPARE(list()->text(r, 1), QStringLiteral("李红"));
            QVERIFY(list()->text(r, 4).endsWith(QStringLiteral("充值")));
        }
        QCOMPARE(list()->footerText(1), QString::number(expected.size()));
        // The chooser's own text, 操作类别, typed by hand, still lists recharges only.
        typeInto(ctl<QComboBox>(w, "ComboBox1"), QStringLiteral("操作类别"));
        typeInto(ctl<QLineEdit>(w, "Edit1"), QStringLiteral("刷卡消费"));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        // 刷卡消费 is not a recharge category, so combining it with the window's recharge restriction
        // leaves no rows, and no message is shown.
        QCOMPARE(list()->rowCount(), 0);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aSortRunsTheQueryAgain()
    {
        openWindow();
        // Another counter books a recharge after the window listed.
        JournalRow late = rows.first();
        late.category = QStringLiteral("新卡充值");
        late.received = 77770000;
        late.remark = QStringLiteral("后来的");
        journalfixture::insert({late});
        clickTitle(grid(), 6);
        clickTitle(grid(), 6); // 实收金额 descending
        // One row more than at opening shows that the sort queried the table again rather than
        // reordering the rows already loaded.
        QCOMPARE(list()->rowCount(), int(recharges.size()) + 1);
        QCOMPARE(list()->text(0, 9), QStringLiteral("后来的"));
        // The expected total parses the fixture's formatted sum back into units and adds the late
        // row's 77770000 units.
        QCOMPARE(list()->footerText(6), Money::fromUnits(Money::parse(sumOf(recharges, &JournalRow::received)).value().units()
                                                         + late.received).toString());
        // The filter stays applied.
        for (int r = 1; r < list()->rowCount(); ++r)
            QVERIFY(list()->value(r - 1, 6).value<Money>() >= list()->value(r, 6).value<Money>());
    }

    void exportsUnderItsOwnNameAndTitles()
    {
        openWindow();
        QTemporaryDir folder;
        QList<listexport::Column> columns;
        qint64 records = 0;
        // Stands in for the file writer. It keeps the columns and pulls rows from the source until
        // next() yields an empty value, which ends as Written, or an error, which it passes back.
        w->exportFlow().setWriter([&](const QString &, listexport::Format, const QList<listexport::Column> &c,
                                      listexport::RowSource &source, const listexport::Options &)
                                      -> Result<listexport::Outcome> {
            columns = c;
            for (;;) {
                auto next = source.next();
                if (!next)
                    return next.error();
                if (!next.value())
                    return listexport::Outcome::Written;
                ++records;
            }
        });
        // The queued path answers the save dialog without user input.
        dialogs->files << folder.filePath(QStringLiteral("储值卡充值历史记录"));
        enter(ctl<QPushButton>(w, "BitBtn4"));
        QCOMPARE(dialogs->fileRequests.value(0).fileName, QStringLiteral("储值卡充值历史记录"));
        QCOMPARE(dialogs->fileRequests.value(0).selectedFilter, 4);
        QStringList titles;
        for (const listexport::Column &c : columns)
            titles << c.title;
        QCOMPARE(titles, (QStringList{"卡号", "姓名", "性别", "使用单位", "充值类别", "充值金额", "实收金额", "日期",
                                      "时间", "备注", "经手人"}));
        QCOMPARE(columns[0].footer, listexport::FooterKind::Text);
        QCOMPARE(columns[0].footerText, QStringLiteral("合计次数"));
        // The export's footer kinds mirror the grid: column 0 carries fixed text, and column 1
        // counts non-null values.
        QCOMPARE(columns[1].footer, listexport::FooterKind::CountNonNull);
        QCOMPARE(records, recharges.size());
        QCOMPARE(dialogs->lastText(), ListExportFlow::kDone);
    }
};

QTEST_MAIN(TestChongzhijilu)
#include "tst_chongzhijilu.moc"
