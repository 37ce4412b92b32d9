#pragma once

#include "base/result.h"

#include <QString>

// The logged-in operator replacing their own password. Passwords are taken
// exactly as typed: no trimming, letter case counts.
class OperatorPasswordChange {
public:
    static const QString kWrongOldPassword; // "旧密码不正确！"
    static const QString kPasswordsDiffer;  // "两次密码不一致！"
    static const QString kChanged;          // "修改成功！"
    static const QString kNotChanged;       // the row was gone or changed meanwhile

    enum class Outcome { Changed, WrongOldPassword, PasswordsDiffer, NotChanged };

    // Checks the old password against the stored one (no value counts as
    // empty), then the two new ones against each other, then writes the new
    // password only where the stored one is still the old password.
    static Result<Outcome> change(const QString &operatorId, const QString &oldPassword,
                                  const QString &newPassword, const QString &newPasswordAgain);
};
