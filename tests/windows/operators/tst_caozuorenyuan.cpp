/*
 * Drives the operator list, the add window and the modify dialog inside the main window, and
 * checks what reaches the operator table. init builds the shell: ChildWindows and TMAIN with the
 * command table, with the modify dialog registered and four operators added beside 0001. It then
 * logs in 0003. openList runs the main window's command, and the list's 新增 button opens the add
 * window as another MDI child. 修改 shows the modify dialog modally, so modify arms its steps before
 * clicking. Flags 1 to 13 are compared as lists, from the table through storedFlags and from the
 * check boxes through shownFlags.
 */
#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "lists/dm1frm.h"
#include "windows/operators/caozuorenyuanfrm.h"
#include "windows/operators/xinzengcaozuorenyuanfrm.h"
#include "windows/operators/xiugaicaozuoyuanfrm.h"
#include "windows/shell/mainfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using Flags = QList<int>;

// Reads flags 1 to 13 of the stored operator. It gives {-1} when the id is not found; that list
// equals no real flag list, so a missing operator fails the comparison visibly.
Flags storedFlags(const QString &id)
{
    Flags flags;
    const auto op = OperatorStore::find(id).value();
    if (!op)
        return {-1};
    for (int f = 1; f <= 13; ++f)
        if (op->flag(f))
            flags << f;
    return flags;
}

// The same list, read from CheckBox1 to CheckBox13 of any window that has them: the list, the add
// window or the modify dialog.
Flags shownFlags(const QWidget *window)
{
    Flags flags;
    for (int f = 1; f <= 13; ++f)
        if (ctl<QCheckBox>(window, qPrintable(QStringLiteral("CheckBox%1").arg(f)))->isChecked())
            flags << f;
    return flags;
}

// Texts of column c of the list's grid from top to bottom, with an empty text for a missing item.
QStringList column(const QWidget *list, int c)
{
    auto *grid = ctl<QTableWidget>(list, "AdvStringGrid1");
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return texts;
}

// Centre of the row's first cell; that item must exist.
QPoint cellCentre(QTableWidget *grid, int row)
{
    return grid->visualItemRect(grid->item(row, 0)).center();
}

void clickRow(QWidget *list, int row)
{
    auto *grid = ctl<QTableWidget>(list, "AdvStringGrid1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row));
}

// As a mouse does it: press and release, then the second press arrives as a
// double-click.
void doubleClickRow(QWidget *list, int row)
{
    auto *grid = ctl<QTableWidget>(list, "AdvStringGrid1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row));
}

// A mouse press and release rather than click(), as a user would give.
void click(QWidget *window, const char *name)
{
    QTest::mouseClick(ctl<QPushButton>(window, name), Qt::LeftButton);
}

// QCheckBox::click toggles the box, so a ticked flag becomes unticked and the reverse.
void tick(QWidget *window, int flag)
{
    ctl<QCheckBox>(window, qPrintable(QStringLiteral("CheckBox%1").arg(flag)))->click();
}

// Types into the box that has the window's focus, then Enter there.
void enter(QWidget *window, const QString &text)
{
    QWidget *box = window->focusWidget();
    QVERIFY(box);
    windowtest::typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// setText only, so no key or focus handler runs.
void setBox(QWidget *window, const char *name, const QString &text)
{
    ctl<QLineEdit>(window, name)->setText(text);
}

} // namespace

// Each test gets a new environment, shell and operator set from init. The list and add window live
// as MDI children of m_main, while m_modify is owned here and lent to ChildWindows.
class TestCaozuorenyuan : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;
    std::unique_ptr<TMAIN> m_main;
    // Lent to ChildWindows in init; cleanup destroys it only after the main window.
    std::unique_ptr<Txiugaicaozuoyuan> m_modify;

    // Runs the menu command by its caption and returns the active child. A missing or differently
    // titled child stops the whole run with qFatal.
    QWidget *openList()
    {
        m_main->invoke(QStringLiteral("操作人员及权限设置"));
        QMdiSubWindow *sub = m_main->workArea()->activeSubWindow();
        if (!sub || sub->windowTitle() != QStringLiteral("操作人员设置"))
            qFatal("the operator list did not open");
        return qobject_cast<Tcaozuorenyuan *>(sub->widget());
    }
    // 新增 on the list must leave the add window as the active child.
    QWidget *openAddWindow(QWidget *list)
    {
        click(list, "BitBtn1");
        QMdiSubWindow *sub = m_main->workArea()->activeSubWindow();
        if (!sub || sub->windowTitle() != QStringLiteral("新增操作人员"))
            qFatal("the add window did not open");
        return qobject_cast<Txinzengcaozuorenyuan *>(sub->widget());
    }
    // The MDI frame around a child window, used to bring the list back to the front.
    QMdiSubWindow *frameOf(QWidget *window) { return qobject_cast<QMdiSubWindow *>(window->parentWidget()); }

    // Presses "修改" on the list and runs steps in the modify dialog while it
    // is up; the steps end it (save or exit), or the test closes it.
    void modify(QWidget *list, const std::function<void(QDialog *)> &steps)
    {
        // The steps are armed before the click that shows the modal. If they leave the dialog
        // open, it is rejected so the modal can end.
        windowtest::onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            // The modal must be the dialog registered in init.
            QVERIFY(dialog == m_modify.get());
            steps(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        click(list, "BitBtn2");
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>(false);
        // The database exists, as at every start but the first.
        QVERIFY(Database::open(AppPaths::databaseFile()).ok());
        Database::close();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dm = std::make_unique<TDM1>();
        m_windows = std::make_unique<ChildWindows>(*m_dm);
        m_main = std::make_unique<TMAIN>(commandtable::table(), *m_windows);
        m_windows->setMainWindow(m_main.get());
        QVERIFY(m_main->prepare());
        m_modify = std::make_unique<Txiugaicaozuoyuan>();
        m_windows->setModifyOperatorDialog(m_modify.get());
        // Four operators join 0001, five in all. 0002's password has blanks around it, and ab01
        // has lowercase letters for the case tests.
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银员"), QStringLiteral(" pw "), {6, 7, 8});
        TestEnv::addOperator(QStringLiteral("ab01"), QStringLiteral("查询员"), QStringLiteral("Pass9"), {9});
        TestEnv::addOperator(QStringLiteral("0003"), QStringLiteral("经理"), QStringLiteral("m"), {1, 13});
        TestEnv::addOperator(QStringLiteral("0004"), QStringLiteral("会计"), QStringLiteral("k"), {2, 11});
        // 0003, with flags 1 and 13, is logged in; it is row 3 of the list.
        Session::logIn(QStringLiteral("0003"), QStringLiteral("m"));
        m_main->ensureInterface();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QApplication::setActiveWindow(m_main.get());
    }
    void cleanup()
    {
        // The main window goes first, before the windows and the dialog it uses.
        m_main.reset();
        m_modify.reset();
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    // One row per operator in table order, the first selected with its
    // flags; a double-click shows another operator's flags. The boxes only
    // show: a click changes nothing.
    void listShowsOperatorsAndTheirFlags()
    {
        QWidget *list = openList();
        auto *grid = ctl<QTableWidget>(list, "AdvStringGrid1");
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("编号"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("姓名"));
        QCOMPARE(grid->toolTip(), QStringLiteral("双击编号即在右边显示该操作人员的权限！"));
        QCOMPARE(column(list, 0), (QStringList{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("ab01"),
                                               QStringLiteral("0003"), QStringLiteral("0004")}));
        QCOMPARE(column(list, 1), (QStringList{QStringLiteral("系统管理员"), QStringLiteral("收银员"), QStringLiteral("查询员"),
                                               QStringLiteral("经理"), QStringLiteral("会计")}));
        // Row 0 is 0001, selected on opening with all 13 of its flags shown.
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(shownFlags(list), (Flags{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

        clickRow(list, 2);
        QCOMPARE(shownFlags(list).size(), 13); // a click selects; the flags show on a double-click
        // Row 2 is ab01, with only flag 9.
        doubleClickRow(list, 2);
        QCOMPARE(shownFlags(list), Flags{9});
        doubleClickRow(list, 4);
        QCOMPARE(shownFlags(list), (Flags{2, 11}));
        doubleClickRow(list, 1);
        QCOMPARE(shownFlags(list), (Flags{6, 7, 8}));

        // Clicks on the list's boxes change neither what is shown nor what is stored.
        QTest::mouseClick(ctl<QCheckBox>(list, "CheckBox1"), Qt::LeftButton);
        QTest::mouseClick(ctl<QCheckBox>(list, "CheckBox6"), Qt::LeftButton);
        QCOMPARE(shownFlags(list), (Flags{6, 7, 8}));
        QCOMPARE(storedFlags(QStringLiteral("0002")), (Flags{6, 7, 8}));

        // One column, top to bottom: 1, 2, 3, 4, 6, 12, 7, 13, 5, 8, 9, 10, 11.
        int previous = -1;
        for (int f : {1, 2, 3, 4, 6, 12, 7, 13, 5, 8, 9, 10, 11}) {
            const int y = ctl<QCheckBox>(list, qPrintable(QStringLiteral("CheckBox%1").arg(f)))->y();
            // Each box must sit lower than the one before it in that order; a failure names the
            // flag.
            QVERIFY2(y > previous, qPrintable(QString::number(f)));
            previous = y;
        }
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The refusals of the add window, in order, with nothing stored.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("idLeft");
        // An id of blanks counts as none.
        QTest::newRow("no id") << "   " << "a" << "b" << "编号不能为空！" << "Edit1" << "";
        QTest::newRow("id in use") << "0002" << "a" << "b" << "此编号已经存在！" << "Edit1" << "";
        // The id is trimmed and compared without regard to case, so " AB01 " hits ab01.
        QTest::newRow("id in use, other case") << " AB01 " << "" << "" << "此编号已经存在！" << "Edit1" << "";
        QTest::newRow("passwords differ") << "0009" << "abc" << "abd" << "两次密码不一致！" << "Edit3" << "0009";
        // Passwords are compared with case.
        QTest::newRow("passwords differ in case") << "0009" << "abc" << "ABC" << "两次密码不一致！" << "Edit3" << "0009";
    }
    // The id is emptied only on id refusals, the password box must hold the typed password
    // trimmed, and the operator count stays 5.
    void addRefusals()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, idLeft);
        QWidget *add = openAddWindow(openList());
        setBox(add, "Edit1", id);
        setBox(add, "Edit2", QStringLiteral("新人"));
        setBox(add, "Edit3", password);
        setBox(add, "Edit4", again);
        click(add, "BitBtn1");
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(add->focusWidget()->objectName(), focus);
        QCOMPARE(ctl<QLineEdit>(add, "Edit1")->text(), idLeft);
        QCOMPARE(ctl<QLineEdit>(add, "Edit3")->text(), password.trimmed());
        QCOMPARE(TestEnv::count(schema::kOperators), 5);
    }

    // Operators entered one after another with the keyboard: the id trimmed,
    // the flags as ticked, the window emptied for the next; the list shows
    // them once it is back in front, and a second "新增" brings back the
    // same window.
    void addOperatorsInARow()
    {
        QWidget *list = openList();
        QWidget *add = openAddWindow(list);
        QCOMPARE(add->focusWidget(), ctl<QLineEdit>(add, "Edit1"));
        // The first press of Button1 ticks all 13 flags and changes its caption to 全清.
        click(add, "Button1");
        QCOMPARE(ctl<QPushButton>(add, "Button1")->text(), QStringLiteral("全清"));
        QCOMPARE(shownFlags(add), (Flags{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        // Unticking 3 and 12 leaves {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13} to store.
        tick(add, 3);
        tick(add, 12);
        // A mouse click puts the focus in Edit1, so enter() types there.
        QTest::mouseClick(ctl<QLineEdit>(add, "Edit1"), Qt::LeftButton);
        // Each Enter moves on: id, name, password, repeat, then the save button. The id's blanks
        // are dropped, and the password's inner blank is kept.
        enter(add, QStringLiteral("  0005  "));
        enter(add, QStringLiteral("张三"));
        enter(add, QStringLiteral("a b"));
        enter(add, QStringLiteral("a b"));
        QCOMPARE(add->focusWidget(), ctl<QPushButton>(add, "BitBtn1"));
        QTest::keyClick(add->focusWidget(), Qt::Key_Return);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("新增操作人员成功！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        const auto first = OperatorStore::find(QStringLiteral("0005")).value();
        QVERIFY(first.has_value());
        QCOMPARE(first->name, QStringLiteral("张三"));
        QCOMPARE(first->password, QStringLiteral("a b"));
        // All 13 flags less the two unticked.
        QCOMPARE(storedFlags(QStringLiteral("0005")), (Flags{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13}));
        for (const char *box : {"Edit1", "Edit2", "Edit3", "Edit4"})
            QCOMPARE(ctl<QLineEdit>(add, box)->text(), QString());
        // The flags are cleared for the next operator, although Button1 keeps its caption.
        QCOMPARE(shownFlags(add), Flags());
        QCOMPARE(ctl<QPushButton>(add, "Button1")->text(), QStringLiteral("全清")); // stays
        QCOMPARE(add->focusWidget(), ctl<QLineEdit>(add, "Edit1"));

        // The next one: a 10,000-character password, flags 2 and 11.
        const QString longPassword = QString(10000, u'密') + QStringLiteral("x");
        setBox(add, "Edit1", QStringLiteral("0006"));
        setBox(add, "Edit3", longPassword);
        setBox(add, "Edit4", longPassword);
        tick(add, 2);
        tick(add, 11);
        click(add, "BitBtn1");
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("新增操作人员成功！"));
        QCOMPARE(OperatorStore::find(QStringLiteral("0006")).value()->password, longPassword);
        // The name stays empty, because the box was emptied after the first save and not filled
        // again.
        QCOMPARE(OperatorStore::find(QStringLiteral("0006")).value()->name, QString());
        QCOMPARE(storedFlags(QStringLiteral("0006")), (Flags{2, 11}));

        // The list, unchanged behind, reads the table when it is back in front.
        QCOMPARE(column(list, 0).size(), 5);
        m_main->workArea()->setActiveSubWindow(frameOf(list));
        QCOMPARE(column(list, 0).mid(5), (QStringList{QStringLiteral("0005"), QStringLiteral("0006")}));
        QCOMPARE(ctl<QTableWidget>(list, "AdvStringGrid1")->currentRow(), 0);

        // "新增" again: the same add window; then the menu item again finds
        // the list by its caption and reads it once more.
        QCOMPARE(openAddWindow(list), add);
        // Only two children: the list and the one add window.
        QCOMPARE(m_main->workArea()->subWindowList().size(), 2);
        // This operator is added directly in the table, so only a fresh read of the list shows it.
        TestEnv::addOperator(QStringLiteral("0008"), QStringLiteral("别的柜台"), QString(), {});
        QCOMPARE(openList(), list);
        QCOMPARE(column(list, 0).last(), QStringLiteral("0008"));
    }

    // The modify dialog loads the operator handed over; a changed id, name
    // and flags are stored, the password as it was (blanks and all) when its
    // boxes were not touched; the list reads the table when the dialog closes.
    void modifyOperator()
    {
        QWidget *list = openList();
        // Row 1 is 0002.
        clickRow(list, 1);
        modify(list, [&](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("修改操作人员"));
            QCOMPARE(ctl<QLineEdit>(dialog, "Edit1")->text(), QStringLiteral("0002"));
            QCOMPARE(ctl<QLineEdit>(dialog, "Edit2")->text(), QStringLiteral("收银员"));
            // The password shows untrimmed, as stored.
            QCOMPARE(ctl<QLineEdit>(dialog, "Edit3")->text(), QStringLiteral(" pw "));
            QCOMPARE(ctl<QLineEdit>(dialog, "Edit4")->text(), QStringLiteral(" pw "));
            QCOMPARE(shownFlags(dialog), (Flags{6, 7, 8}));
            setBox(dialog, "Edit1", QStringLiteral(" 0007 "));
            setBox(dialog, "Edit2", QStringLiteral("收银员甲"));
            // 7 off and 12 on turn {6, 7, 8} into {6, 8, 12}.
            tick(dialog, 7);
            tick(dialog, 12);
            click(dialog, "BitBtn1");
            QVERIFY(!dialog->isVisible());
        });
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("修改操作人员成功！请牢记编号和密码！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        // The old id is gone: the row was renamed, not copied.
        QVERIFY(!OperatorStore::find(QStringLiteral("0002")).value());
        const auto changed = OperatorStore::find(QStringLiteral("0007")).value();
        QVERIFY(changed.has_value());
        QCOMPARE(changed->name, QStringLiteral("收银员甲"));
        QCOMPARE(changed->password, QStringLiteral(" pw "));
        QCOMPARE(storedFlags(QStringLiteral("0007")), (Flags{6, 8, 12}));
        QCOMPARE(column(list, 0)[1], QStringLiteral("0007"));
        // After the dialog, the list selects row 0 again and shows that row's 13 flags.
        QCOMPARE(ctl<QTableWidget>(list, "AdvStringGrid1")->currentRow(), 0);
        QCOMPARE(shownFlags(list).size(), 13);

        // A new password typed in both boxes is stored (trimmed); saving
        // without a change rewrites the same values.
        m_dialogs->clear();
        clickRow(list, 2);
        modify(list, [&](QDialog *dialog) {
            QCOMPARE(ctl<QLineEdit>(dialog, "Edit1")->text(), QStringLiteral("ab01"));
            setBox(dialog, "Edit3", QStringLiteral("  new  "));
            setBox(dialog, "Edit4", QStringLiteral("new"));
            click(dialog, "BitBtn1");
        });
        QCOMPARE(OperatorStore::find(QStringLiteral("ab01")).value()->password, QStringLiteral("new"));
        // A snapshot of the whole database, compared after a save with nothing changed.
        const QStringList before = TestEnv::contents();
        clickRow(list, 1);
        modify(list, [&](QDialog *dialog) { click(dialog, "BitBtn1"); });
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("修改操作人员成功！请牢记编号和密码！"));
        QCOMPARE(TestEnv::contents(), before);
    }

    // Refused in the dialog, with nothing stored and the dialog still open;
    // "0001" is refused before any dialog.
    void modifyRefusals_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Row 1 is 0002, row 2 is ab01 and row 3 is the logged-in 0003.
        QTest::newRow("no id") << 1 << "  " << "" << "" << "编号不能为空！" << "Edit1";
        QTest::newRow("passwords differ") << 1 << "0002" << "x" << "y" << "两次密码不一致！" << "Edit3";
        QTest::newRow("id of another") << 2 << "0004" << "" << "" << "此编号已经存在！" << "Edit1";
        QTest::newRow("id of another, other case") << 1 << "AB01" << "" << "" << "此编号已经存在！" << "Edit1";
        // 0001 counts as taken, although its own row cannot be edited.
        QTest::newRow("id of the administrator") << 1 << "0001" << "" << "" << "此编号已经存在！" << "Edit1";
        // Only the logged-in operator's id is held fixed.
        QTest::newRow("the operator logged in") << 3 << "0009" << "" << "" << "对不起！不能修改当前登录的操作人员的编号！" << "Edit1";
    }
    void modifyRefusals()
    {
        QFETCH(int, row);
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QWidget *list = openList();
        const QStringList before = TestEnv::contents();
        clickRow(list, row);
        modify(list, [&](QDialog *dialog) {
            setBox(dialog, "Edit1", id);
            // The password boxes are left as loaded unless the row sets them, so only the intended
            // check fails.
            if (!password.isEmpty() || !again.isEmpty()) {
                setBox(dialog, "Edit3", password);
                setBox(dialog, "Edit4", again);
            }
            click(dialog, "BitBtn1");
            // A refusal keeps the dialog open with the focus on the box at fault.
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget()->objectName(), focus);
        });
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(TestEnv::contents(), before);
    }

    // Modify and delete of 0001, and delete of the logged-in 0003, are refused from the list
    // before any dialog. The onNextModal guard notes any modal that shows, and the short wait
    // gives a late one time to appear.
    void administratorAndLoggedInOperator()
    {
        QWidget *list = openList();
        // The stored name no longer matches the grid, yet the administrator is still refused.
        TestEnv::exec(QStringLiteral("UPDATE \"操作员\" SET \"姓名\" = '老板' WHERE \"操作员\" = '0001'"));
        const QStringList before = TestEnv::contents();
        bool dialogShown = false;
        windowtest::onNextModal([&](QWidget *modal) {
            dialogShown = true;
            modal->close();
        });
        clickRow(list, 0);
        click(list, "BitBtn2");
        click(list, "BitBtn3");
        clickRow(list, 3);
        click(list, "BitBtn3");
        QTest::qWait(50);
        QVERIFY(!dialogShown);
        QCOMPARE(m_dialogs->texts(),
                 (QStringList{QStringLiteral("对不起！系统管理员的信息不能修改！如要修改密码，请点击“修改操作人员密码”！"),
                              QStringLiteral("对不起！系统管理员不能删除！"),
                              QStringLiteral("对不起！不能删除当前登录的操作人员！")}));
        QCOMPARE(TestEnv::contents(), before);

        // Its own flags the logged-in operator may change (they take effect
        // at the next login).
        m_dialogs->clear();
        clickRow(list, 3);
        modify(list, [&](QDialog *dialog) {
            // Ticking 5 adds it to {1, 13}.
            tick(dialog, 5);
            click(dialog, "BitBtn1");
        });
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("修改操作人员成功！请牢记编号和密码！"));
        QCOMPARE(storedFlags(QStringLiteral("0003")), (Flags{1, 5, 13}));
    }

    // The select-all caption is the one the dialog had when it last closed.
    void selectAllCaptionStaysWithTheDialog()
    {
        QWidget *list = openList();
        clickRow(list, 2);
        modify(list, [&](QDialog *dialog) {
            QCOMPARE(ctl<QPushButton>(dialog, "Button1")->text(), QStringLiteral("全选"));
            click(dialog, "Button1");
            QCOMPARE(shownFlags(dialog).size(), 13);
            QCOMPARE(ctl<QPushButton>(dialog, "Button1")->text(), QStringLiteral("全清"));
            click(dialog, "BitBtn3"); // "退出": nothing saved
        });
        QCOMPARE(storedFlags(QStringLiteral("ab01")), Flags{9});
        clickRow(list, 4);
        modify(list, [&](QDialog *dialog) {
            QCOMPARE(shownFlags(dialog), (Flags{2, 11}));
            // The caption is still 全清 from the last close, although 0004 does not hold every flag,
            // so one click clears them all.
            QCOMPARE(ctl<QPushButton>(dialog, "Button1")->text(), QStringLiteral("全清"));
            click(dialog, "Button1");
            QCOMPARE(shownFlags(dialog), Flags());
            QCOMPARE(ctl<QPushButton>(dialog, "Button1")->text(), QStringLiteral("全选"));
            click(dialog, "BitBtn1");
        });
        // Stored with no flags at all.
        QCOMPARE(storedFlags(QStringLiteral("0004")), Flags());
    }

    // Deleted after OK to the question; the list is read again. An operator
    // another counter deleted meanwhile is reported, not deleted "again".
    void deleteOperators()
    {
        QWidget *list = openList();
        clickRow(list, 2);
        // The scripted Cancel answer to the question keeps ab01.
        m_dialogs->answers = {ui::Answer::Cancel};
        click(list, "BitBtn3");
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("确实删除记录？该操作不可恢复！")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("删除记录"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Question);
        QCOMPARE(TestEnv::count(schema::kOperators), 5);

        m_dialogs->clear();
        clickRow(list, 2);
        click(list, "BitBtn3");
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("删除操作人员成功！"));
        QVERIFY(!OperatorStore::find(QStringLiteral("ab01")).value());
        // The list is read again, without ab01, and selects row 0.
        QCOMPARE(column(list, 0), (QStringList{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"),
                                               QStringLiteral("0004")}));
        QCOMPARE(ctl<QTableWidget>(list, "AdvStringGrid1")->currentRow(), 0);

        m_dialogs->clear();
        // Row 3 is now 0004, which is deleted in the table before the button is pressed.
        clickRow(list, 3);
        TestEnv::exec(QStringLiteral("DELETE FROM \"操作员\" WHERE \"操作员\" = '0004'"));
        click(list, "BitBtn3");
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("该操作人员已经不存在！"));
        QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Error);
        // The failed delete still reads the list again: three rows.
        QCOMPARE(column(list, 0).size(), 3);
    }

    // Another counter deletes the operator while the dialog is open: the
    // save is refused, the dialog closes, nothing is written.
    void operatorDeletedWhileTheDialogIsOpen()
    {
        QWidget *list = openList();
        clickRow(list, 4);
        modify(list, [&](QDialog *dialog) {
            // Deleted while the dialog is up, before the save.
            TestEnv::exec(QStringLiteral("DELETE FROM \"操作员\" WHERE \"操作员\" = '0004'"));
            setBox(dialog, "Edit1", QStringLiteral("0010"));
            click(dialog, "BitBtn1");
            QVERIFY(!dialog->isVisible());
        });
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("该操作人员已经不存在！")});
        // Only the deletion in the table took effect, and no row 0010 was written.
        QCOMPARE(TestEnv::count(schema::kOperators), 4);
        QVERIFY(!OperatorStore::find(QStringLiteral("0010")).value());
        QCOMPARE(column(list, 0).size(), 4);
    }
};

// Creates the QApplication and runs each private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(TestCaozuorenyuan)
#include "tst_caozuorenyuan.moc"
