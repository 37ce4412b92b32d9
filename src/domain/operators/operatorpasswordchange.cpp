#include "domain/operators/operatorpasswordchange.h"

#include "db/operatorstore.h"

const QString OperatorPasswordChange::kWrongOldPassword = QStringLiteral("旧密码不正确！");
const QString OperatorPasswordChange::kPasswordsDiffer = QStringLiteral("两次密码不一致！");
const QString OperatorPasswordChange::kChanged = QStringLiteral("修改成功！");
const QString OperatorPasswordChange::kNotChanged =
    QStringLiteral("密码没有修改：该操作人员已经不存在，或者密码刚被修改过，请重试！");

Result<OperatorPasswordChange::Outcome> OperatorPasswordChange::change(const QString &operatorId,
                                                                       const QString &oldPassword,
                                                                       const QString &newPassword,
                                                                       const QString &newPasswordAgain)
{
    const auto op = OperatorStore::find(operatorId);
    if (!op)
        return op.error();
    const QString stored = op.value() ? op.value()->password : QString();
    if (oldPassword != stored)
        return Outcome::WrongOldPassword;
    if (newPassword != newPasswordAgain)
        return Outcome::PasswordsDiffer;
    const Result<int> changed = OperatorStore::changePassword(operatorId, oldPassword, newPassword);
    if (!changed)
        return changed.error();
    return changed.value() == 1 ? Outcome::Changed : Outcome::NotChanged;
}
