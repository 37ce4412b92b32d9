#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/session.h"
#include "db/schema.h"
#include "lists/dm1frm.h"
#include "windows/cards/kamimaxiugaifrm.h"
#include "windows/cards/zhaohuimimafrm.h"
#include "windows/shell/mainfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

void enter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QString focused()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

QString passwordOf(const QString &number)
{
    return TestEnv::scalar(R"(SELECT "密码" FROM "卡信息" WHERE "卡号" = ?)", {number}).toString();
}

} // namespace

class TestKamimaxiugai : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<QWidget> w;

    template <typename Window>
    Window *openWindow()
    {
        auto *window = new Window;
        w.reset(window);
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get()))
            qFatal("window not active");
        window->FormShow();
        return window;
    }

    QLineEdit *box(const char *name) { return ctl<QLineEdit>(w.get(), name); }
    QPushButton *save() { return ctl<QPushButton>(w.get(), "BitBtn1"); }

    void lookUp(const QString &number)
    {
        box("Edit1")->setFocus();
        box("Edit1")->clear();
        QTest::keyClicks(box("Edit1"), number);
        enter();
    }

    // Old password, new password twice, each with Enter; the last Enter
    // reaches "保存".
    void typePasswords(const QString &old, const QString &fresh, const QString &again)
    {
        for (const QString &text : {old, fresh, again}) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            enter();
        }
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(QStringLiteral("0001"), QString());
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("20"), QStringLiteral("甲"), QStringLiteral("Old1"));
        TestEnv::addCard(QStringLiteral("1002"), QStringLiteral("30"), QStringLiteral("乙"), QString());
    }
    void cleanup()
    {
        w.reset();
        dialogs.reset();
        env.reset();
    }

    // A change from the keyboard, then a second card in the same window.
    void changesAPasswordFromTheKeyboard()
    {
        openWindow<Tkamimaxiugai>();
        QCOMPARE(w->windowTitle(), QStringLiteral("储值卡密码修改"));
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        QVERIFY(!save()->isEnabled());

        lookUp(QStringLiteral(" 1001 "));
        QCOMPARE(box("Edit1")->text(), QStringLiteral(" 1001 ")); // found trimmed, the box as typed
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        QVERIFY(save()->isEnabled());
        QVERIFY(dialogs->messages.isEmpty());
        typePasswords(QStringLiteral("Old1"), QStringLiteral("n3w"), QStringLiteral("n3w "));
        QCOMPARE(focused(), QStringLiteral("BitBtn1"));
        enter();

        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("储值卡密码修改成功！请操作人员提醒持卡人牢记密码！"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Information);
        QCOMPARE(passwordOf(QStringLiteral("1001")), QStringLiteral("n3w"));
        QCOMPARE(passwordOf(QStringLiteral("1002")), QString());
        QVERIFY(!save()->isEnabled());
        for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4"})
            QVERIFY2(box(name)->text().isEmpty(), name);
        QCOMPARE(focused(), QStringLiteral("Edit1"));

        // A card without a password: an empty old password passes.
        lookUp(QStringLiteral("1002"));
        typePasswords(QString(), QStringLiteral("abc"), QStringLiteral("abc"));
        enter();
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(passwordOf(QStringLiteral("1002")), QStringLiteral("abc"));
        QCOMPARE(passwordOf(QStringLiteral("1001")), QStringLiteral("n3w"));
        QCOMPARE(TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections), 0);
    }

    void anUnknownCardIsRefused()
    {
        openWindow<Tkamimaxiugai>();
        lookUp(QStringLiteral("1001"));
        QVERIFY(save()->isEnabled());
        lookUp(QStringLiteral("9999"));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("此卡号不存在!"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(box("Edit1")->text(), QString());
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        QVERIFY(!save()->isEnabled());
    }

    // A failed check keeps the card: "保存" stays enabled.
    void failedChecks_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        QTest::newRow("old in another case") << "old1" << "n3w" << "旧密码不正确！" << "Edit2";
        QTest::newRow("new ones differ") << "Old1" << "n3W" << "两次密码不一致！" << "Edit3";
    }
    void failedChecks()
    {
        QFETCH(QString, old);
        QFETCH(QString, again);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        openWindow<Tkamimaxiugai>();
        lookUp(QStringLiteral("1001"));
        typePasswords(old, QStringLiteral("n3w"), again);
        enter();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("错误"));
        QCOMPARE(dialogs->messages[0].text, text);
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(focused(), focus);
        QVERIFY(save()->isEnabled());
        QCOMPARE(passwordOf(QStringLiteral("1001")), QStringLiteral("Old1"));
    }

    // "保存" answers for the card found, never for a number typed since, nor
    // for a card that went after its lookup.
    void onlyTheCardFoundIsChanged()
    {
        openWindow<Tkamimaxiugai>();
        lookUp(QStringLiteral("1001"));
        box("Edit1")->setFocus();
        QTest::keyClicks(box("Edit1"), QStringLiteral("9"));
        QVERIFY(!save()->isEnabled());

        lookUp(QStringLiteral("1002"));
        QVERIFY(save()->isEnabled());
        TestEnv::exec(R"(DELETE FROM "卡信息" WHERE "卡号" = '1002')");
        typePasswords(QString(), QStringLiteral("x"), QStringLiteral("x"));
        enter();
        QCOMPARE(dialogs->texts(), QStringList{"此卡号不存在!"});
        QVERIFY(!save()->isEnabled());
        QCOMPARE(box("Edit1")->text(), QString());
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "密码" = 'x')").toInt(), 0);
    }

    void recoveryShowsThePasswordOfTheNumberAsTyped()
    {
        openWindow<Tzhaohuimima>();
        QCOMPARE(w->windowTitle(), QStringLiteral("储值卡密码忘记，找回密码"));
        QVERIFY(box("Edit2")->isReadOnly());
        QCOMPARE(box("Edit2")->echoMode(), QLineEdit::Normal);

        lookUp(QStringLiteral("1001"));
        QCOMPARE(box("Edit2")->text(), QStringLiteral("Old1"));
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        QVERIFY(dialogs->messages.isEmpty());

        // Blanks around the number: not found, both boxes emptied.
        lookUp(QStringLiteral(" 1001"));
        QCOMPARE(dialogs->texts(), QStringList{"此卡号不存在!"});
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(box("Edit1")->text(), QString());
        QCOMPARE(box("Edit2")->text(), QString());

        // A password never stands beside another number.
        lookUp(QStringLiteral("1001"));
        box("Edit1")->setFocus();
        QTest::keyClicks(box("Edit1"), QStringLiteral("2"));
        QCOMPARE(box("Edit2")->text(), QString());
        QCOMPARE(TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections), 0);
    }

    // Both windows open from the main window's menu, placed, coloured and
    // framed alike; a second choice brings back the open one; only "0001"
    // opens the recovery window.
    void openedFromTheMenu()
    {
        TDM1 dm;
        ChildWindows windows(dm);
        TMAIN main(commandtable::table(), windows);
        QVERIFY(main.prepare());
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        for (const QString &item : {QStringLiteral("储值卡密码修改"), QStringLiteral("储值卡密码忘记，找回密码")}) {
            main.invoke(item);
            QMdiSubWindow *sub = main.workArea()->activeSubWindow();
            QVERIFY(sub);
            QCOMPARE(sub->windowTitle(), item);
            QCOMPARE(sub->pos(), QPoint(330, 150));
            QCOMPARE(sub->widget()->palette().color(QPalette::Window), QColor(240, 202, 166));
            QVERIFY(sub->windowFlags() & Qt::WindowCloseButtonHint);
            QVERIFY(!(sub->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QStringLiteral("Edit1"));
        }
        QCOMPARE(main.workArea()->subWindowList().size(), 2);
        QVERIFY(qobject_cast<Tkamimaxiugai *>(main.workArea()->subWindowList()[0]->widget()));
        QVERIFY(qobject_cast<Tzhaohuimima *>(main.workArea()->subWindowList()[1]->widget()));
        main.invoke(QStringLiteral("储值卡密码修改"));
        QCOMPARE(main.workArea()->subWindowList().size(), 2);
        QCOMPARE(main.workArea()->activeSubWindow()->windowTitle(), QStringLiteral("储值卡密码修改"));

        // "退出" closes and destroys them.
        ctl<QPushButton>(main.workArea()->activeSubWindow()->widget(), "BitBtn2")->click();
        QTRY_COMPARE(main.workArea()->subWindowList().size(), 1);

        main.workArea()->closeAllSubWindows();
        QTRY_COMPARE(main.workArea()->subWindowList().size(), 0);
        Session::logIn(QStringLiteral("0002"), QString());
        main.invoke(QStringLiteral("储值卡密码忘记，找回密码"));
        QCOMPARE(dialogs->texts(), QStringList{"对不起，只有系统管理员有找回储值卡密码的权限！"});
        QCOMPARE(main.workArea()->subWindowList().size(), 0);
        dialogs->answers = {ui::Answer::Ok};
        main.close();
    }
};

QTEST_MAIN(TestKamimaxiugai)
#include "tst_kamimaxiugai.moc"
