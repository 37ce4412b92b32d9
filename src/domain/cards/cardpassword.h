#pragma once

#include "base/result.h"

#include <QString>

#include <optional>

// The password change window's boxes, trimmed, as its save reads them.
struct PasswordChangeForm {
    QString number;        // Edit1
    QString oldPassword;   // Edit2
    QString newPassword;   // Edit3
    QString newAgain;      // Edit4
};

// A change refused by its checks: the message (caption "错误") and the box
// to focus.
struct PasswordChangeRefusal {
    enum class Focus { None, OldPassword, NewPassword };
    QString message;
    Focus focus = Focus::None;
};

// Changing a card's password, and looking a forgotten one up.
class CardPassword {
public:
    static const QString kNoSuchCard;       // "此卡号不存在!"
    static const QString kIncomplete;       // "请将信息填写完整！"
    static const QString kWrongOld;         // "旧密码不正确！"
    static const QString kPasswordsDiffer;  // "两次密码不一致！"
    static const QString kChanged;          // "储值卡密码修改成功！请操作人员提醒持卡人牢记密码！"

    // Whether a card of that number exists.
    static Result<bool> exists(const QString &number);

    // The checks in order: a card number, the old password is the stored
    // one (exact; a card that does not exist counts as one with an empty
    // password), the new password typed twice alike.
    static Result<std::optional<PasswordChangeRefusal>> check(const PasswordChangeForm &form);

    enum class Outcome { Changed, NoSuchCard };
    // Stores the new password on exactly one card; NoSuchCard (the card went
    // meanwhile) changes nothing.
    static Result<Outcome> change(const QString &number, const QString &newPassword);

    // The stored password of the card numbered exactly number; nullopt when
    // there is no such card.
    static Result<std::optional<QString>> recover(const QString &number);
};
