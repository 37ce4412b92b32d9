#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "base/textcodec.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "lists/dm1frm.h"
#include "widgets/tickerlabel.h"
#include "windows/shell/guanyufrm.h"
#include "windows/shell/mainfrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/tmpfsmount.h"
#include "support/windowtest.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QToolBar>
#include <QRegularExpression>
#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;

    void copyDefaultPicture()
    {
        QDir().mkpath(m_env->path(QStringLiteral("image")));
        QVERIFY(QFile::copy(QStringLiteral(VADAZORED_ASSETS "/image/001.jpg"), m_env->path(QStringLiteral("image/001.jpg"))));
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
        Session::logIn(QStringLiteral("0001"), QString());
    }
    void cleanup()
    {
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    // No settings file: default shop name in caption and label, the default
    // picture, and a second after showing, the reminder.
    void firstStartUsesDefaultsAndReminds()
    {
        copyDefaultPicture();
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        QVERIFY(QFile::exists(m_env->path(QStringLiteral("database/database.mdb"))));
        QCOMPARE(main.windowTitle(), QStringLiteral("澄溪软件工作室vadazoredV8.0"));
        QCOMPARE(ctl<QLabel>(&main, "Label1")->text(), QStringLiteral("澄溪软件工作室"));
        QCOMPARE(ctl<QLabel>(&main, "Label2")->text(), QStringLiteral("vadazored"));
        QVERIFY(!ctl<QLabel>(&main, "Image1")->isHidden());
        QVERIFY(m_dialogs->messages.isEmpty());

        QString opened;
        windowtest::onNextModal([&](QWidget *dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            dialog->close();
        });
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages.size(), 1, 60000);
        QTRY_COMPARE(opened, QStringLiteral("Tdayinshezhi")); // then the settings dialog opens
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("请设置您的店铺名称！"));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(!ctl<QTimer>(&main, "Timer1")->isActive());
        // Shown once per run only.
        main.hide();
        main.show();
        QTest::qWait(1300);
        QCOMPARE(m_dialogs->messages.size(), 1);
    }

    void settingsFromAGbkFile()
    {
        m_env->writeSettings(textcodec::encode(QStringLiteral("[程序参数]\r\n店铺名称=老王饭庄\r\n广告语=会员八折\r\n背景=/no/such.jpg\r\n"),
                                               textcodec::Encoding::Gbk));
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        QCOMPARE(main.windowTitle(), QStringLiteral("老王饭庄vadazoredV8.0"));
        QCOMPARE(ctl<TickerLabel>(&main, "slogan")->text(), QStringLiteral("会员八折"));
        QVERIFY(ctl<QLabel>(&main, "Image1")->isHidden());
        main.show();
        QTest::qWait(1300);
        QVERIFY(m_dialogs->messages.isEmpty());
        // The slogan scrolls.
        const int offset = ctl<TickerLabel>(&main, "slogan")->offset();
        QTRY_VERIFY(ctl<TickerLabel>(&main, "slogan")->offset() != offset);
    }

    void emptyBackgroundLoadsTheDefaultPicture()
    {
        copyDefaultPicture();
        m_env->writeSettings(QStringLiteral("[程序参数]\n背景=\n").toUtf8());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        QVERIFY(!ctl<QLabel>(&main, "Image1")->isHidden());
        main.loadBackground(m_env->path(QStringLiteral("myini.ini")));
        QVERIFY(ctl<QLabel>(&main, "Image1")->isHidden());
    }

    void unusableDatabaseEndsWithMessage()
    {
        QDir().mkpath(m_env->path(QStringLiteral("database")));
        QFile f(m_env->path(QStringLiteral("database/database.mdb")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Standard Jet DB");
        f.close();
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(!main.prepare());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("无法连接到指定的数据库！请重试！"));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("错误"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QFile check(m_env->path(QStringLiteral("database/database.mdb")));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("Standard Jet DB"));
    }

    // A start that finds no database makes an empty one and says so, with
    // the full path, before anything else; the next start says nothing.
    void newDatabaseIsAnnouncedOnce()
    {
        QVERIFY(QDir(m_env->path(QStringLiteral("database"))).removeRecursively());
        {
            TMAIN main(commandtable::table(), *m_windows);
            QVERIFY(main.prepare());
            QCOMPARE(m_dialogs->messages.size(), 1);
            const ui::Message &said = m_dialogs->messages[0];
            QCOMPARE(said.caption, QStringLiteral("提示"));
            QCOMPARE(said.icon, ui::Icon::Information);
            QVERIFY2(said.text.startsWith(QStringLiteral("没有找到数据库文件，程序新建了一个空的数据库：\n")
                                          + QDir::toNativeSeparators(AppPaths::databaseFile()) + u'\n'),
                     qPrintable(said.text));
            // And which folder holds the data.
            QVERIFY2(said.text.endsWith(QStringLiteral("\n本系统的数据（数据库、备份和设置文件 myini.ini）在程序所在的文件夹：\n")
                                        + QDir::toNativeSeparators(m_env->dir())),
                     qPrintable(said.text));
            QCOMPARE(OperatorStore::all().value().size(), 1);
        }
        Database::close();
        m_dialogs->clear();
        TMAIN again(commandtable::table(), *m_windows);
        QVERIFY(again.prepare());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // An installed program's folder cannot be written: the first start makes
    // the data folder in the user's folder, with the default picture and the
    // backup folder, and says where it is; the program's folder is not
    // touched. The about box names the folder too.
    void firstStartInTheUsersDataFolder()
    {
        Database::close();
        const QString program = m_env->path(QStringLiteral("program"));
        const QString user = m_env->path(QStringLiteral("home/.local/share/vadazored"));
        QDir().mkpath(program + QStringLiteral("/image"));
        QVERIFY(QFile::copy(QStringLiteral(VADAZORED_ASSETS "/image/001.jpg"), program + QStringLiteral("/image/001.jpg")));
        AppPaths::setDirsForTesting(program, user);
        const QString where = QStringLiteral("本系统的数据（数据库、备份和设置文件 myini.ini）在您的用户数据文件夹：\n")
            + QDir::toNativeSeparators(user);
        {
            TMAIN main(commandtable::table(), *m_windows);
            QVERIFY(main.prepare());
            QCOMPARE(m_dialogs->messages.size(), 1);
            const QString said = m_dialogs->messages[0].text;
            QVERIFY2(said.startsWith(QStringLiteral("没有找到数据库文件，程序新建了一个空的数据库：\n") + user
                                     + QStringLiteral("/database/database.mdb\n")),
                     qPrintable(said));
            QVERIFY2(said.endsWith(u'\n' + where), qPrintable(said));
            QCOMPARE(Database::path(), user + QStringLiteral("/database/database.mdb"));
            main.ensureInterface();
            QVERIFY(!ctl<QLabel>(&main, "Image1")->isHidden()); // the default picture, copied
            QVERIFY(QFileInfo(user + QStringLiteral("/backup")).isDir());
            QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("image")});

            Tguanyu about(&main);
            QCOMPARE(ctl<QLabel>(&about, "Label3")->text(), where);
            QVERIFY(!ctl<QLabel>(&about, "Image1")->pixmap().isNull());
        }
        Database::close();
        m_dialogs->clear();
        TMAIN again(commandtable::table(), *m_windows);
        QVERIFY(again.prepare());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // A database that cannot be written is found at start, with why.
    void unwritableDatabaseEndsWithMessage()
    {
        const QString folder = m_env->path(QStringLiteral("database"));
        QVERIFY(QDir(folder).removeRecursively());
        TmpfsMount disk(folder, 4 << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        QVERIFY(Database::open(AppPaths::databaseFile()).ok());
        Database::close();
        QVERIFY(disk.remountReadOnly());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(!main.prepare());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("错误"));
        QVERIFY2(m_dialogs->messages[0].text.startsWith(QStringLiteral("无法连接到指定的数据库！请重试！\n数据库文件“")
                                                        + AppPaths::databaseFile() + QStringLiteral("”不能写入")),
                 qPrintable(m_dialogs->messages[0].text));
    }

    void commandTableAndToolBar()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        QStringList menus;
        for (QAction *a : main.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{QStringLiteral("系统设置"), QStringLiteral("储值卡操作"),
                                     QStringLiteral("报表查询"), QStringLiteral("系统帮助")}));
        QStringList items;
        for (QAction *a : main.menuBar()->actions()[1]->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("新增储值卡"), QStringLiteral("旧卡充值"), QStringLiteral("刷卡消费"),
                                     QStringLiteral("-"), QStringLiteral("储值卡密码修改"),
                                     QStringLiteral("储值卡密码忘记，找回密码")}));
        QStringList tools;
        for (QAction *a : main.findChild<QToolBar *>(QStringLiteral("ToolBar1"))->actions())
            tools << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(tools, (QStringList{QStringLiteral("刷卡消费"), QStringLiteral("新增储值卡"), QStringLiteral("旧卡充值"),
                                     QStringLiteral("流水记录"), QStringLiteral("-"), QStringLiteral("系统帮助"),
                                     QStringLiteral("-"), QStringLiteral("临时离开"), QStringLiteral("退出系统")}));
    }

    void helpOpensTheDocumentThroughTheDesktop()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.toolAction(QStringLiteral("系统帮助"))->trigger();
        main.invoke(QStringLiteral("帮助"));
        QCOMPARE(m_dialogs->openedDocuments,
                 QStringList(2, m_env->path(QStringLiteral("help.chm"))));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // Without help.chm, 系统帮助 opens the program's own manual; with one,
    // help.chm as before.
    void helpOpensTheManualWithoutHelpChm()
    {
        const QString manual = m_env->path(QStringLiteral("manual/index.html"));
        QDir().mkpath(QFileInfo(manual).absolutePath());
        QFile(manual).open(QIODevice::WriteOnly);
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.toolAction(QStringLiteral("系统帮助"))->trigger();
        QFile(m_env->path(QStringLiteral("help.chm"))).open(QIODevice::WriteOnly);
        main.invoke(QStringLiteral("帮助"));
        QCOMPARE(m_dialogs->openedDocuments, (QStringList{manual, m_env->path(QStringLiteral("help.chm"))}));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void passwordRecoveryIsForTheAdministratorOnly()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        Session::logIn(QStringLiteral("0002"), QString());
        main.invoke(QStringLiteral("储值卡密码忘记，找回密码"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起，只有系统管理员有找回储值卡密码的权限！")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
    }

    void disabledItemDoesNothing()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.menuAction(QStringLiteral("退出系统"))->setEnabled(false);
        main.show();
        main.invoke(QStringLiteral("退出系统"));
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(main.isVisible());
    }

    void closingAsksFirst()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.show();
        m_dialogs->answers = {ui::Answer::Cancel};
        main.toolAction(QStringLiteral("退出系统"))->trigger();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("确实要退出本系统吗？"));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("系统提示"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Question);
        QCOMPARE(m_dialogs->messages[0].buttons, ui::Buttons::OkCancel);
        QVERIFY(main.isVisible());

        m_dialogs->answers = {ui::Answer::Ok};
        QVERIFY(main.close());
        QVERIFY(!main.isVisible());
    }

    // A second choice of a command brings back the window the first opened,
    // also from minimised.
    void childWindowsAreReused()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.show();
        main.invoke(QStringLiteral("刷卡消费"));
        QCOMPARE(main.workArea()->subWindowList().size(), 1);
        QMdiSubWindow *first = main.workArea()->subWindowList().first();
        QCOMPARE(first->windowTitle(), QStringLiteral("刷卡消费"));
        QVERIFY(qobject_cast<Txiaofei *>(first->widget()));
        main.toolAction(QStringLiteral("新增储值卡"))->trigger();
        QCOMPARE(main.workArea()->subWindowList().size(), 2);

        first->showMinimized();
        main.toolAction(QStringLiteral("刷卡消费"))->trigger();
        QCOMPARE(main.workArea()->subWindowList().size(), 2);
        QVERIFY(!first->isMinimized());
        QCOMPARE(main.workArea()->activeSubWindow(), first);

        // Closing destroys it; the next choice makes a new one.
        first->close();
        QTRY_COMPARE(main.workArea()->subWindowList().size(), 1);
        main.invoke(QStringLiteral("刷卡消费"));
        QCOMPARE(main.workArea()->subWindowList().size(), 2);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // A window chosen again gives the keyboard to the control it had last,
    // so that the next swipe lands there: never to the window itself, where
    // keys vanish, nor to the window left in front.
    void aWindowChosenAgainTakesTheKeyboard()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"), QStringLiteral("王芳"));
        TestEnv::addCard(QStringLiteral("8002"), QStringLiteral("8"), QStringLiteral("李雷"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QApplication::setActiveWindow(&main);

        QWidget *payment = main.openChild(QStringLiteral("刷卡消费"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(payment, "Edit1"));
        windowtest::readerSwipes(QStringLiteral("8001"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(payment, "Edit3"));

        QWidget *recharge = main.openChild(QStringLiteral("旧卡充值"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(recharge, "Edit1"));
        main.toolAction(QStringLiteral("刷卡消费"))->trigger();
        QCOMPARE(main.workArea()->activeSubWindow()->widget(), payment);
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(payment, "Edit3"));

        windowtest::readerSwipes(QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(payment, "Edit7")->text(), QStringLiteral("8"));
        QCOMPARE(ctl<QLineEdit>(recharge, "Edit1")->text(), QString());

        // Chosen again from the recharge window's last box.
        main.toolAction(QStringLiteral("旧卡充值"))->trigger();
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(recharge, "Edit1"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The clock reads as a wall clock does: the long date and time, no zone.
    void theClockShowsNoTimeZone()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        const QString shown = ctl<QLabel>(&main, "clockPane")->text();
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY2(!shown.contains(now.timeZoneAbbreviation()), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("UTC")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QLocale::system().toString(now.date(), QLocale::LongFormat)), qPrintable(shown));
        QVERIFY2(QRegularExpression(QStringLiteral("\\d{1,2}:\\d{2}:\\d{2}$")).match(shown).hasMatch(), qPrintable(shown));
    }

    // A shop name of megabytes: the caption and the label show its start.
    void aHugeShopNameIsCut()
    {
        const QString name = QStringLiteral("好") + QString(4 * 1024 * 1024, u'店');
        m_env->writeSettings((QStringLiteral("[程序参数]\n店铺名称=") + name + u'\n').toUtf8());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.windowTitle().size() <= 100 + 13);
        QVERIFY(main.windowTitle().startsWith(QStringLiteral("好店店")));
        QVERIFY(main.windowTitle().endsWith(QStringLiteral("…vadazoredV8.0")));
        QVERIFY(ctl<QLabel>(&main, "Label1")->text().size() <= 100);
        QVERIFY(ctl<QLabel>(&main, "Label1")->text().startsWith(QStringLiteral("好店店")));
    }

    void labelsAreCentred()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.show();
        main.resize(900, 700);
        QTRY_COMPARE(main.width(), 900);
        const int w = main.frameGeometry().width();
        const int h = main.frameGeometry().height();
        QCOMPARE(ctl<QLabel>(&main, "Label2")->x(), (w - ctl<QLabel>(&main, "Label2")->width()) / 2);
        QCOMPARE(ctl<QLabel>(&main, "Label2")->y(), (h - ctl<QLabel>(&main, "Label2")->height()) / 2);
        QCOMPARE(ctl<QLabel>(&main, "Label1")->x(), (w - ctl<QLabel>(&main, "Label1")->width()) / 2);
        QCOMPARE(ctl<QLabel>(&main, "Label1")->y(), (h - 4 * ctl<QLabel>(&main, "Label1")->height()) / 2);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
