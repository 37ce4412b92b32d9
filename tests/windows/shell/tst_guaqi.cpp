#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "db/database.h"
#include "lists/dm1frm.h"
#include "windows/shell/guaqi1.h"
#include "windows/shell/mainfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

class TestGuaqi : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;
    std::unique_ptr<TMAIN> m_main;

    // Opens the lock with "临时离开" and runs steps on it while it is up;
    // answers whether the lock was still up after them.
    bool whileLocked(const std::function<void(Tguaqi *)> &steps)
    {
        bool stillUp = false;
        bool ran = false;
        windowtest::onNextModal([&](QWidget *modal) {
            auto *lock = qobject_cast<Tguaqi *>(modal);
            if (!lock) {
                modal->close();
                return;
            }
            ran = true;
            steps(lock);
            stillUp = lock->isVisible();
            if (stillUp)
                lock->done(QDialog::Rejected); // the test ends it
        });
        m_main->toolAction(QStringLiteral("临时离开"))->trigger();
        return ran && stillUp;
    }
    static void wake(Tguaqi *lock, const QString &typed)
    {
        auto *box = ctl<QLineEdit>(lock, "Edit1");
        box->clear();
        QTest::keyClicks(box, typed);
        QTest::mouseClick(ctl<QPushButton>(lock, "BitBtn3"), Qt::LeftButton);
    }
    static QStringList visibleControls(Tguaqi *lock)
    {
        QStringList names;
        for (const char *name : {"Label1", "Edit1", "BitBtn1", "BitBtn2", "BitBtn3"}) {
            if (lock->findChild<QWidget *>(QString::fromLatin1(name))->isVisible())
                names << QString::fromLatin1(name);
        }
        return names;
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
        // Stored as "Pass9", typed at login as "pASS9".
        TestEnv::addOperator(QStringLiteral("ab01"), QStringLiteral("查询员"), QStringLiteral("Pass9"), {9});
        Session::logIn(QStringLiteral("ab01"), QStringLiteral("pASS9"));
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void cleanup()
    {
        m_main.reset();
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    // Once locked, nothing but the password typed at login, exactly, lets the
    // operator back: not the stored spelling, not a close request, not Esc
    // or Enter, not the main window's close or its windows' shortcuts.
    void onlyTheLoginTypingWakesTheSystem()
    {
        m_main->invoke(QStringLiteral("刷卡消费")); // a window with shortcuts (F2, Esc) behind the lock
        QCOMPARE(m_main->workArea()->subWindowList().size(), 1);
        bool released = false;
        const bool up = whileLocked([&](Tguaqi *lock) {
            QCOMPARE(lock->windowTitle(), QStringLiteral("暂时离开"));
            QCOMPARE(visibleControls(lock), (QStringList{QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2")}));
            QVERIFY(!(lock->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                             | Qt::WindowMaximizeButtonHint)));
            QVERIFY(m_main->isLocked());

            QTest::mouseClick(ctl<QPushButton>(lock, "BitBtn1"), Qt::LeftButton);
            QCOMPARE(lock->windowTitle(), QStringLiteral("唤醒系统"));
            QCOMPARE(visibleControls(lock), (QStringList{QStringLiteral("Label1"), QStringLiteral("Edit1"), QStringLiteral("BitBtn3")}));
            QCOMPARE(ctl<QLabel>(lock, "Label1")->text(), QStringLiteral("密码"));
            QCOMPARE(ctl<QLineEdit>(lock, "Edit1")->echoMode(), QLineEdit::Password);
            QCOMPARE(lock->focusWidget(), ctl<QLineEdit>(lock, "Edit1"));

            // Ways out that must not work.
            QVERIFY(!lock->close());
            QVERIFY(!m_main->close());
            QTest::keyClicks(ctl<QLineEdit>(lock, "Edit1"), QStringLiteral("pASS9"));
            QTest::keyClick(ctl<QLineEdit>(lock, "Edit1"), Qt::Key_Return);
            QTest::keyClick(ctl<QLineEdit>(lock, "Edit1"), Qt::Key_Escape);
            // Even with the main window made active (as a window manager may
            // do), its windows' shortcuts stay behind the lock.
            QApplication::setActiveWindow(m_main.get());
            QTest::keyClick(m_main->windowHandle(), Qt::Key_F2);
            QTest::keyClick(m_main->windowHandle(), Qt::Key_Escape);
            QApplication::setActiveWindow(lock);
            QVERIFY(lock->isVisible());
            QCOMPARE(m_dialogs->messages.size(), 0);
            QCOMPARE(m_main->workArea()->subWindowList().size(), 1);

            wake(lock, QStringLiteral("Pass9")); // as stored, not as typed at login
            QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起，密码错误！")});
            QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
            QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
            QCOMPARE(ctl<QLineEdit>(lock, "Edit1")->text(), QStringLiteral("Pass9")); // kept
            wake(lock, QStringLiteral("pASS9 "));
            QVERIFY(lock->isVisible());

            wake(lock, QStringLiteral("pASS9"));
            QCOMPARE(m_dialogs->lastText(), QStringLiteral("系统已被成功唤醒！"));
            QCOMPARE(m_dialogs->messages.back().caption, QStringLiteral("提示"));
            QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Information);
            released = !lock->isVisible();
        });
        QVERIFY(!up);
        QVERIFY(released);
        QVERIFY(!m_main->isLocked());
        QCOMPARE(m_dialogs->messages.size(), 3);
        // Usable again: the close question comes.
        m_dialogs->answers = {ui::Answer::Cancel};
        QVERIFY(!m_main->close());
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("确实要退出本系统吗？"));
    }

    // "取消" right after opening changes nothing; every use starts afresh in
    // the first state, even after a use that locked.
    void eachUseStartsAfresh()
    {
        QVERIFY(!whileLocked([](Tguaqi *lock) { QTest::mouseClick(ctl<QPushButton>(lock, "BitBtn2"), Qt::LeftButton); }));
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(m_main->isVisible());

        QVERIFY(!whileLocked([](Tguaqi *lock) {
            QTest::mouseClick(ctl<QPushButton>(lock, "BitBtn1"), Qt::LeftButton);
            ctl<QLineEdit>(lock, "Edit1")->setText(QStringLiteral("typed"));
            wake(lock, QStringLiteral("pASS9"));
        }));
        QVERIFY(whileLocked([](Tguaqi *lock) {
            QCOMPARE(lock->windowTitle(), QStringLiteral("暂时离开"));
            QCOMPARE(ctl<QLineEdit>(lock, "Edit1")->text(), QString());
            QCOMPARE(visibleControls(lock), (QStringList{QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2")}));
        }));
    }

    // An operator without a password wakes the system with an empty box.
    void emptyLoginPasswordWakesWithEmptyBox()
    {
        Session::logIn(QStringLiteral("0001"), QString());
        QVERIFY(!whileLocked([&](Tguaqi *lock) {
            QTest::mouseClick(ctl<QPushButton>(lock, "BitBtn1"), Qt::LeftButton);
            wake(lock, QStringLiteral(" "));
            QVERIFY(lock->isVisible());
            wake(lock, QString());
        }));
        QCOMPARE(m_dialogs->texts(), (QStringList{QStringLiteral("对不起，密码错误！"), QStringLiteral("系统已被成功唤醒！")}));
    }
};

QTEST_MAIN(TestGuaqi)
#include "tst_guaqi.moc"
