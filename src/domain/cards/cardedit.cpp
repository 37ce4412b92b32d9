#include "domain/cards/cardedit.h"

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/journalstore.h"
#include "db/records.h"
#include "db/schema.h"
#include "db/transaction.h"

const QString CardEdit::kNumberEmpty = QStringLiteral("卡号不能为空！");
const QString CardEdit::kNumberTaken = QStringLiteral("该卡号已经存在！");
const QString CardEdit::kSaved = QStringLiteral("卡信息修改成功！");
const QString CardEdit::kDeleteQuestion = QStringLiteral("确实删除本卡号？该操作不可恢复！");
const QString CardEdit::kDeleteCaption = QStringLiteral("删除询问");
const QString CardEdit::kDeleted = QStringLiteral("卡号删除成功！");
const QString CardEdit::kDeletedRemark = QStringLiteral("删除储值卡");

QString CardEdit::cardGone(const QString &oldNumber)
{
    return QStringLiteral("卡号“%1”已不存在（可能已被修改或删除），没有做任何更改！").arg(oldNumber);
}

Result<std::optional<CardEditRefusal>> CardEdit::check(const CardEditForm &form)
{
    using Answer = std::optional<CardEditRefusal>;
    if (form.number.isEmpty())
        return Answer(CardEditRefusal{kNumberEmpty, false});
    const Result<bool> taken = CardStore::heldByAnother(form.number, form.oldNumber);
    if (!taken)
        return taken.error();
    if (taken.value())
        return Answer(CardEditRefusal{kNumberTaken, true});
    return Answer();
}

Result<CardEdit::Outcome> CardEdit::save(const CardEditForm &form)
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();

    CardRecord card;
    card.number = form.number;
    card.organisation = form.organisation;
    card.name = form.name;
    card.sex = form.sex;
    card.remark = form.remark;
    const Result<int> rewritten = CardStore::rewrite(form.oldNumber, card);
    if (!rewritten)
        return rewritten.error();
    if (rewritten.value() == 0)
        return Outcome::NoSuchCard;
    if (const Result<int> moved = JournalStore::moveCard(form.oldNumber, card); !moved)
        return moved.error();

    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return Outcome::Done;
}

Result<CardEdit::Outcome> CardEdit::remove(const QString &oldNumber, const QString &handler)
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();

    // The balance the card holds now, not the one a list showed earlier.
    const Result<std::optional<Money>> balance = CardStore::balance(oldNumber);
    if (!balance)
        return balance.error();
    if (!balance.value())
        return Outcome::NoSuchCard;

    const QDateTime moment = Clock::now();
    CollectionRecord collection;
    collection.remark = kDeletedRemark;
    collection.amount = -*balance.value();
    collection.date = moment.date();
    collection.time = moment.time();
    collection.category = schema::kRecharge;
    collection.handler = handler;
    if (Status booked = JournalStore::insert(collection); !booked)
        return booked.error();

    const Result<int> removed = CardStore::remove(oldNumber);
    if (!removed)
        return removed.error();
    if (removed.value() != 1)
        return Outcome::NoSuchCard;
    if (const Result<int> history = JournalStore::removeCard(oldNumber); !history)
        return history.error();

    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return Outcome::Done;
}
