#include "domain/transactions/cardrecharge.h"

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"

const QString CardRecharge::kBeyondLimit =
    QStringLiteral("充值后的卡内余额将超出允许的范围（最多%1元），不能充值")
        .arg(Money::fromUnits(Money::kMaxUnits).toString());

Result<Money> CardRecharge::newBalance(std::optional<Money> balance, const QString &amountText)
{
    if (!balance)
        return Error{QStringLiteral("还没有读取储值卡，请先刷卡或输入卡号后回车")};
    const Result<Money> amount = Money::parse(amountText);
    if (!amount)
        return amount.error();
    const Result<Money> sum = balance->plus(amount.value());
    if (!sum || !sum.value().withinLimit())
        return Error{kBeyondLimit};
    return sum;
}

Result<CardRecharge::Settled> CardRecharge::book(const Booking &booking,
                                                const std::function<Status(const Booked &)> &beforeCommit)
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();

    const auto changed = CardStore::recharge(booking.card, booking.amount);
    if (!changed)
        return changed.error();
    if (!changed.value()) {
        transaction.rollback();
        const auto exists = CardStore::exists(booking.card.number);
        if (!exists)
            return exists.error();
        return Settled{exists.value() ? Outcome::BeyondLimit : Outcome::NoSuchCard, {}};
    }
    const Money after = *changed.value();
    const Result<Money> before = after.minus(booking.amount);
    if (!before)
        return before.error();

    const QDateTime now = Clock::now();
    CollectionRecord collection;
    collection.remark = booking.card.remark;
    collection.amount = booking.received;
    collection.date = now.date();
    collection.time = now.time();
    collection.category = schema::kRecharge;
    collection.handler = booking.handler;
    if (Status inserted = JournalStore::insert(collection); !inserted)
        return inserted.error();

    JournalRecord row = JournalRecord::onCard(booking.card, schema::kRecharge, booking.amount, booking.received,
                                              now, booking.handler);
    row.booking = transaction.booking();
    if (Status inserted = JournalStore::insert(row); !inserted)
        return inserted.error();

    const Booked booked{before.value(), after, now, transaction.booking()};
    if (beforeCommit) {
        if (Status done = beforeCommit(booked); !done)
            return done.error();
    }
    if (Status committed = transaction.commitBooking(); !committed)
        return committed.error();
    Booked done = booked;
    done.confirmedAfterReconnect = transaction.confirmedAfterReconnect();
    return Settled{Outcome::Recharged, done};
}
