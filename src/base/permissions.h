#pragma once

#include <QString>

// The thirteen permission flags of an operator (columns "1" to "13" of 操作员)
// and the built-in administrator.
namespace permissions {

enum Flag : int {
    kOperators = 1,        // 操作人员及权限设置
    kReceiptSettings = 2,  // 小票打印及店铺名称设置
    kBackup = 3,           // 数据备份
    kRestore = 4,          // 数据恢复
    kCardPassword = 5,     // 储值卡密码修改
    kNewCard = 6,          // 新增储值卡
    kRecharge = 7,         // 旧卡充值
    kPayment = 8,          // 刷卡消费
    kRechargeHistory = 9,  // 充值历史记录
    kJournal = 10,         // 卡操作流水记录
    kCollections = 11,     // 操作员收款报表
    kCardEdit = 12,        // 储值卡修改/删除, read at the moment of use
    kBalanceClearing = 13, // 手动清除卡内余额, read at the moment of use
};
constexpr int kFlagCount = 13;

// The operator the program itself creates; only it may initialise the data
// and recover card passwords.
inline const QString kAdministratorId = QStringLiteral("0001");
inline const QString kAdministratorName = QStringLiteral("系统管理员");

} // namespace permissions
