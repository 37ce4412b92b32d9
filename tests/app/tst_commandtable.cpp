#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/session.h"
#include "db/records.h"
#include "lists/dm1frm.h"
#include "windows/shell/mainfrm.h"

#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QTest>

namespace {

// The permission flag of every command, written out here independently of
// app/commandtable.cpp: two flags swapped there must not pass. 0: always.
struct Expected {
    const char *item;
    int flag;
    const char *windowKey; // child windows only
};

const Expected kMenu[] = {
    {"操作人员及权限设置", 1, "操作人员设置"},
    {"修改操作人员密码", 0, "修改操作人员密码"},
    {"小票打印及店铺名称设置", 2, nullptr},
    {"数据备份", 3, nullptr},
    {"数据恢复", 4, nullptr},
    {"数据初始化", 0, nullptr},
    {"账目核对", 0, "账目核对"},
    {"导入旧版数据", 0, "导入旧版数据"},
    {"退出系统", 0, nullptr},
    {"新增储值卡", 6, "新增储值卡"},
    {"旧卡充值", 7, "旧卡充值"},
    {"刷卡消费", 8, "刷卡消费"},
    {"储值卡密码修改", 5, "储值卡密码修改"},
    {"储值卡密码忘记，找回密码", 0, "储值卡密码忘记，找回密码"},
    {"充值历史记录", 9, "充值历史记录"},
    {"卡操作流水记录", 10, "卡操作流水记录"},
    {"操作员收款报表", 11, "操作人员收款报表"},
    {"帮助", 0, nullptr},
    {"关于", 0, nullptr},
};

const Expected kToolBar[] = {
    {"刷卡消费", 8, nullptr},   {"新增储值卡", 6, nullptr}, {"旧卡充值", 7, nullptr}, {"流水记录", 10, nullptr},
    {"系统帮助", 0, nullptr}, {"临时离开", 0, nullptr},   {"退出系统", 0, nullptr},
};

} // namespace

class TestCommandTable : public QObject {
    Q_OBJECT
private slots:
    void everyCommandHasItsFlag()
    {
        const commands::Table &table = commandtable::table();
        QStringList items;
        for (const auto &command : table.menu) {
            if (command.mode != commands::Mode::Separator)
                items << command.item;
        }
        QStringList expectedItems;
        for (const Expected &e : kMenu)
            expectedItems << QString::fromUtf8(e.item);
        QCOMPARE(items, expectedItems);
        for (const Expected &e : kMenu) {
            const QString item = QString::fromUtf8(e.item);
            const auto command = std::find_if(table.menu.begin(), table.menu.end(),
                                              [&](const commands::MenuCommand &c) { return c.item == item; });
            QVERIFY2(command->flag == e.flag, qPrintable(QStringLiteral("%1: flag %2, not %3").arg(item).arg(command->flag).arg(e.flag)));
            if (e.windowKey) {
                QCOMPARE(command->mode, commands::Mode::Child);
                QCOMPARE(command->windowKey, QString::fromUtf8(e.windowKey));
            }
        }

        QStringList tools;
        for (const auto &tool : table.toolBar) {
            if (!tool.caption.isEmpty())
                tools << tool.caption;
        }
        QStringList expectedTools;
        for (const Expected &e : kToolBar)
            expectedTools << QString::fromUtf8(e.item);
        QCOMPARE(tools, expectedTools);
        for (const Expected &e : kToolBar) {
            const QString caption = QString::fromUtf8(e.item);
            const auto tool = std::find_if(table.toolBar.begin(), table.toolBar.end(),
                                           [&](const commands::ToolCommand &t) { return t.caption == caption; });
            QVERIFY2(tool->flag == e.flag, qPrintable(QStringLiteral("tool %1: flag %2, not %3").arg(caption).arg(tool->flag).arg(e.flag)));
        }
    }

    // What an operator holding one flag alone finds enabled after the login.
    void oneFlagEnablesItsCommandsOnly_data()
    {
        QTest::addColumn<int>("flag");
        for (int flag = 1; flag <= permissions::kFlagCount; ++flag)
            QTest::newRow(qPrintable(QStringLiteral("flag %1").arg(flag))) << flag;
    }
    void oneFlagEnablesItsCommandsOnly()
    {
        QFETCH(int, flag);
        TestEnv env(false);
        ScriptedDialogs dialogs;
        TDM1 dm;
        ChildWindows windows(dm);
        TMAIN main(commandtable::table(), windows);
        QVERIFY(main.prepare());
        OperatorRecord op;
        op.id = QStringLiteral("0002");
        op.flags[flag - 1] = true;
        main.applyPermissions(op);

        for (const Expected &e : kMenu) {
            const bool enabled = e.flag == 0 || e.flag == flag;
            QVERIFY2(main.menuAction(QString::fromUtf8(e.item))->isEnabled() == enabled, e.item);
        }
        for (const Expected &e : kToolBar) {
            const bool enabled = e.flag == 0 || e.flag == flag;
            QVERIFY2(main.toolAction(QString::fromUtf8(e.item))->isEnabled() == enabled, e.item);
        }
    }
};

QTEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
