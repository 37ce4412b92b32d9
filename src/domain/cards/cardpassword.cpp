#include "domain/cards/cardpassword.h"

#include "db/cardstore.h"
#include "db/transaction.h"

const QString CardPassword::kNoSuchCard = QStringLiteral("此卡号不存在!");
const QString CardPassword::kIncomplete = QStringLiteral("请将信息填写完整！");
const QString CardPassword::kWrongOld = QStringLiteral("旧密码不正确！");
const QString CardPassword::kPasswordsDiffer = QStringLiteral("两次密码不一致！");
const QString CardPassword::kChanged = QStringLiteral("储值卡密码修改成功！请操作人员提醒持卡人牢记密码！");

Result<bool> CardPassword::exists(const QString &number)
{
    return CardStore::exists(number);
}

Result<std::optional<PasswordChangeRefusal>> CardPassword::check(const PasswordChangeForm &form)
{
    using Focus = PasswordChangeRefusal::Focus;
    using Answer = std::optional<PasswordChangeRefusal>;
    if (form.number.isEmpty())
        return Answer(PasswordChangeRefusal{kIncomplete, Focus::None});
    const Result<std::optional<QString>> stored = CardStore::password(form.number);
    if (!stored)
        return stored.error();
    if (form.oldPassword != stored.value().value_or(QString()))
        return Answer(PasswordChangeRefusal{kWrongOld, Focus::OldPassword});
    if (form.newPassword != form.newAgain)
        return Answer(PasswordChangeRefusal{kPasswordsDiffer, Focus::NewPassword});
    return Answer();
}

Result<CardPassword::Outcome> CardPassword::change(const QString &number, const QString &newPassword)
{
    // In a transaction only so that anything but exactly one card changed
    // can be taken back.
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();
    const Result<int> changed = CardStore::setPassword(number, newPassword);
    if (!changed)
        return changed.error();
    if (changed.value() == 0)
        return Outcome::NoSuchCard;
    if (changed.value() != 1)
        return Error{QStringLiteral("卡号“%1”对应%2张卡，密码没有修改").arg(number).arg(changed.value())};
    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return Outcome::Changed;
}

Result<std::optional<QString>> CardPassword::recover(const QString &number)
{
    return CardStore::password(number);
}
