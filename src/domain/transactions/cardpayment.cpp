#include "domain/transactions/cardpayment.h"

#include "base/clock.h"
#include "db/cardstore.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"

namespace {

Error noCardYet()
{
    return Error{QStringLiteral("还没有读取储值卡，请先刷卡或输入卡号后回车")};
}

} // namespace

Result<CardPayment::Live> CardPayment::liveCheck(std::optional<Money> balance, const QString &amountText)
{
    if (amountText.isEmpty())
        return Live{};
    const Result<Money> amount = Money::parse(amountText);
    if (!amount)
        return amount.error();
    if (!balance)
        return noCardYet();
    if (*balance < amount.value())
        return Live{Live::Kind::AboveBalance, Money()};
    const Result<Money> remaining = balance->minus(amount.value());
    if (!remaining)
        return remaining.error();
    return Live{Live::Kind::Remaining, remaining.value()};
}

Result<CardPayment::Check> CardPayment::checkSave(std::optional<Money> balance, const QString &amountText)
{
    if (!balance)
        return Check{Check::Kind::NoCard, Money()};
    if (amountText.isEmpty())
        return Check{Check::Kind::NoAmount, Money()};
    const Result<Money> amount = Money::parse(amountText);
    if (!amount)
        return amount.error();
    if (amount.value().isNegative())
        return Check{Check::Kind::Negative, amount.value()};
    if (amount.value() > *balance)
        return Check{Check::Kind::AboveBalance, amount.value()};
    return Check{Check::Kind::Ok, amount.value()};
}

Result<std::optional<bool>> CardPayment::passwordMatches(const QString &cardNumber, const QString &entered)
{
    const auto stored = CardStore::password(cardNumber);
    if (!stored)
        return stored.error();
    if (!stored.value())
        return std::optional<bool>();
    return std::optional<bool>(*stored.value() == entered);
}

Result<CardPayment::Settled> CardPayment::book(const Booking &booking,
                                              const std::function<Status(const Booked &)> &beforeCommit)
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();

    const auto debited = CardStore::debit(booking.card.number, booking.amount);
    if (!debited)
        return debited.error();
    if (!debited.value()) {
        transaction.rollback();
        const auto exists = CardStore::exists(booking.card.number);
        if (!exists)
            return exists.error();
        return Settled{exists.value() ? Outcome::NotCovered : Outcome::NoSuchCard, {}};
    }
    const Money after = *debited.value();
    const Result<Money> before = after.plus(booking.amount);
    if (!before)
        return before.error();

    const QDateTime moment = Clock::now();
    JournalRecord row = JournalRecord::onCard(booking.card, schema::kPayment, -booking.amount, -booking.amount, moment,
                                              booking.handler);
    row.booking = transaction.booking();
    if (Status inserted = JournalStore::insert(row); !inserted)
        return inserted.error();

    const Booked booked{before.value(), after, moment, transaction.booking()};
    if (beforeCommit) {
        if (Status done = beforeCommit(booked); !done)
            return done.error();
    }
    if (Status committed = transaction.commitBooking(); !committed)
        return committed.error();
    Booked done = booked;
    done.confirmedAfterReconnect = transaction.confirmedAfterReconnect();
    return Settled{Outcome::Paid, done};
}
