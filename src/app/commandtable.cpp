#include "app/commandtable.h"

#include "base/permissions.h"

namespace commandtable {

namespace {
using P = permissions::Flag;
using commands::MenuCommand;
using commands::Mode;
using commands::ToolCommand;
} // namespace

const commands::Table &table()
{
    static const commands::Table commandTable{
        {QStringLiteral("系统设置"), QStringLiteral("储值卡操作"), QStringLiteral("报表查询"), QStringLiteral("系统帮助")},
        {
            {QStringLiteral("系统设置"), QStringLiteral("操作人员及权限设置"), Mode::Child, QStringLiteral("操作人员设置"), P::kOperators},
            {QStringLiteral("系统设置"), QStringLiteral("修改操作人员密码"), Mode::Child, QStringLiteral("修改操作人员密码"), 0},
            {QStringLiteral("系统设置"), QStringLiteral("小票打印及店铺名称设置"), Mode::Modal, QString(), P::kReceiptSettings},
            {QStringLiteral("系统设置"), QStringLiteral("数据备份"), Mode::Other, QString(), P::kBackup},
            {QStringLiteral("系统设置"), QStringLiteral("数据恢复"), Mode::Other, QString(), P::kRestore},
            {QStringLiteral("系统设置"), QStringLiteral("数据初始化"), Mode::Other, QString(), 0},
            {QStringLiteral("系统设置"), QStringLiteral("账目核对"), Mode::Child, QStringLiteral("账目核对"), 0},
            {QStringLiteral("系统设置"), QStringLiteral("导入旧版数据"), Mode::Child, QStringLiteral("导入旧版数据"), 0},
            {QStringLiteral("系统设置"), QStringLiteral("退出系统"), Mode::Other, QString(), 0},
            {QStringLiteral("储值卡操作"), QStringLiteral("新增储值卡"), Mode::Child, QStringLiteral("新增储值卡"), P::kNewCard},
            {QStringLiteral("储值卡操作"), QStringLiteral("旧卡充值"), Mode::Child, QStringLiteral("旧卡充值"), P::kRecharge},
            {QStringLiteral("储值卡操作"), QStringLiteral("刷卡消费"), Mode::Child, QStringLiteral("刷卡消费"), P::kPayment},
            {QStringLiteral("储值卡操作"), QString(), Mode::Separator, QString(), 0},
            {QStringLiteral("储值卡操作"), QStringLiteral("储值卡密码修改"), Mode::Child, QStringLiteral("储值卡密码修改"), P::kCardPassword},
            {QStringLiteral("储值卡操作"), QStringLiteral("储值卡密码忘记，找回密码"), Mode::Child,
             QStringLiteral("储值卡密码忘记，找回密码"), 0},
            {QStringLiteral("报表查询"), QStringLiteral("充值历史记录"), Mode::Child, QStringLiteral("充值历史记录"), P::kRechargeHistory},
            {QStringLiteral("报表查询"), QStringLiteral("卡操作流水记录"), Mode::Child, QStringLiteral("卡操作流水记录"), P::kJournal},
            {QStringLiteral("报表查询"), QStringLiteral("操作员收款报表"), Mode::Child, QStringLiteral("操作人员收款报表"), P::kCollections},
            {QStringLiteral("系统帮助"), QStringLiteral("帮助"), Mode::Other, QString(), 0},
            {QStringLiteral("系统帮助"), QStringLiteral("关于"), Mode::Modal, QString(), 0},
        },
        {
            {QStringLiteral("刷卡消费"), QStringLiteral("刷卡消费"), P::kPayment},
            {QStringLiteral("新增储值卡"), QStringLiteral("新增储值卡"), P::kNewCard},
            {QStringLiteral("旧卡充值"), QStringLiteral("旧卡充值"), P::kRecharge},
            {QStringLiteral("流水记录"), QStringLiteral("卡操作流水记录"), P::kJournal},
            {QString(), QString(), 0},
            {QStringLiteral("系统帮助"), QString(), 0},
            {QString(), QString(), 0},
            {QStringLiteral("临时离开"), QString(), 0},
            {QStringLiteral("退出系统"), QString(), 0},
        },
    };
    return commandTable;
}

} // namespace commandtable
