#pragma once

#include "base/result.h"
#include "db/records.h"

#include <QStringList>

#include <optional>

// Statements on 卡信息.
class CardStore {
public:
    static Result<std::optional<CardRecord>> find(const QString &number);
    static Result<bool> exists(const QString &number);
    // The stored password, or nullopt when the card does not exist.
    static Result<std::optional<QString>> password(const QString &number);
    // select distinct 使用单位: one entry per distinct value, empty for no value.
    static Result<QStringList> organisations();

    static Status insert(const CardRecord &card);
    // Lowers the balance by amount only where it covers the amount; answers
    // the balance the card holds after it, as the database booked it, or
    // nullopt when no card was debited.
    static Result<std::optional<Money>> debit(const QString &number, Money amount);
    // Raises the balance of card.number by amount and rewrites its holder
    // fields (organisation, name, sex, remark) from card, only where the new
    // balance stays within Money's limit; answers the balance after it, or
    // nullopt when no card was changed (no such card, or beyond the limit).
    static Result<std::optional<Money>> recharge(const CardRecord &card, Money amount);
    // Sets the balance to 0 only where it still equals expected.
    static Result<bool> clearBalance(const QString &number, Money expected);

    // Whether another card than the one numbered oldNumber holds number.
    static Result<bool> heldByAnother(const QString &number, const QString &oldNumber);
    // Rewrites the card numbered oldNumber with card's number and holder
    // fields (organisation, name, sex, remark); answers the rows changed.
    static Result<int> rewrite(const QString &oldNumber, const CardRecord &card);
    // The balance, or nullopt when the card does not exist.
    static Result<std::optional<Money>> balance(const QString &number);
    // Deletes the card; answers the rows deleted.
    static Result<int> remove(const QString &number);
    // Stores a new password; answers the rows changed.
    static Result<int> setPassword(const QString &number, const QString &password);
};
