#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/session.h"
#include "db/database.h"
#include "domain/ledger/ledgercheck.h"
#include "lists/dm1frm.h"
#include "windows/shell/mainfrm.h"
#include "windows/shell/zhangmuheduifrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestZhangmuhedui : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;

    QString report(QWidget *window) { return ctl<QPlainTextEdit>(window, "Memo1")->toPlainText(); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dm = std::make_unique<TDM1>();
        m_windows = std::make_unique<ChildWindows>(*m_dm);
        TestEnv::addCard(QStringLiteral("A001"), QStringLiteral("0"), QStringLiteral("王芳"));
    }
    void cleanup()
    {
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        m_env.reset();
    }

    // "账目核对" stands in the 系统设置 menu; the administrator gets the
    // report at once, a second check after a change shows the change, and
    // the report prints through the preview.
    void administratorChecksAndPrints()
    {
        Session::logIn(QStringLiteral("0001"), QString());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        QStringList items;
        for (QAction *a : main.menuBar()->actions()[0]->menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"操作人员及权限设置", "修改操作人员密码", "小票打印及店铺名称设置", "数据备份",
                                     "数据恢复", "数据初始化", "账目核对", "导入旧版数据", "退出系统"}));
        QVERIFY(main.menuAction(QStringLiteral("账目核对"))->isEnabled());
        main.show();

        main.invoke(QStringLiteral("账目核对"));
        QCOMPARE(main.workArea()->subWindowList().size(), 1);
        QMdiSubWindow *sub = main.workArea()->subWindowList().first();
        QCOMPARE(sub->windowTitle(), QStringLiteral("账目核对"));
        auto *window = qobject_cast<Tzhangmuhedui *>(sub->widget());
        QVERIFY(window);
        QVERIFY(report(window).contains(QStringLiteral("储值卡：1 张；流水记录：0 条")));
        QVERIFY(report(window).endsWith(QStringLiteral("结论：账目相符。")));

        // Changed behind the program's back, then checked again.
        TestEnv::exec(R"(UPDATE "卡信息" SET "金额" = 55000 WHERE "卡号" = 'A001')");
        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
        QVERIFY2(report(window).contains(QStringLiteral("    A001\t5.5\t0\t5.5")), qPrintable(report(window)));
        QVERIFY(report(window).contains(QStringLiteral("结论：发现差异")));

        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn2"), Qt::LeftButton);
        QCOMPARE(m_dialogs->printed.size(), 1);
        QVERIFY(m_dialogs->printed[0].preview);
        const QStringList printed = m_dialogs->printed[0].document.texts;
        const qsizetype at = printed.indexOf(QStringLiteral("    A001"));
        QVERIFY2(at >= 0, qPrintable(printed.join(u'|')));
        QCOMPARE(printed.mid(at, 4), (QStringList{"    A001", "5.5", "0", "5.5"}));
        QCOMPARE(printed.last(), QStringLiteral("结论：发现差异（1 张储值卡余额不符，0 条流水记录的卡号不存在），请核查。"));
        QVERIFY(m_dialogs->messages.isEmpty());

        // Chosen again: the same window, checked anew.
        TestEnv::exec(R"(UPDATE "卡信息" SET "金额" = 0 WHERE "卡号" = 'A001')");
        main.invoke(QStringLiteral("账目核对"));
        QCOMPARE(main.workArea()->subWindowList().size(), 1);
        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
        QVERIFY(report(window).endsWith(QStringLiteral("结论：账目相符。")));
    }

    // A damaged database is not checked: the error says so and what to do,
    // and the window shows no report to print.
    void damagedDatabaseIsNotChecked()
    {
        for (int n = 2; n <= 6; ++n)
            TestEnv::addCard(QStringLiteral("A00%1").arg(n), QStringLiteral("100"));
        Database::close();
        TestEnv::emptyIndex(AppPaths::databaseFile(), QStringLiteral("卡信息_卡号"));
        Session::logIn(QStringLiteral("0001"), QString());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.show();

        main.invoke(QStringLiteral("账目核对"));
        QVERIFY2(m_dialogs->lastText().startsWith(LedgerCheck::kDamaged + u'\n'), qPrintable(m_dialogs->lastText()));
        QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Error);
        auto *window = qobject_cast<Tzhangmuhedui *>(main.workArea()->subWindowList().value(0)->widget());
        QVERIFY(window);
        QCOMPARE(report(window), QString());
        QVERIFY(!ctl<QPushButton>(window, "BitBtn2")->isEnabled());
    }

    void otherOperatorsAreRefused()
    {
        Session::logIn(QStringLiteral("0002"), QString());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.invoke(QStringLiteral("账目核对"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起，只有系统管理员有账目核对的权限！")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(main.workArea()->subWindowList().isEmpty());
    }
};

QTEST_MAIN(TestZhangmuhedui)
#include "tst_zhangmuhedui.moc"
