#include "domain/transactions/balanceclearing.h"

#include "base/clock.h"
#include "base/permissions.h"
#include "db/cardstore.h"
#include "db/journalstore.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "db/transaction.h"

Result<bool> BalanceClearing::permitted(const QString &operatorId)
{
    return OperatorStore::flag(operatorId, permissions::kBalanceClearing);
}

Result<BalanceClearing::Outcome> BalanceClearing::clear(const CardRecord &card, const QString &handler)
{
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();
    const Result<bool> cleared = CardStore::clearBalance(card.number, card.balance);
    if (!cleared)
        return cleared.error();
    if (!cleared.value())
        return Outcome::Changed;

    JournalRecord row = JournalRecord::onCard(card, schema::kClearing, -card.balance, -card.balance, Clock::now(),
                                              handler);
    row.booking = transaction.booking();
    if (Status inserted = JournalStore::insert(row); !inserted)
        return inserted.error();
    if (Status committed = transaction.commitBooking(); !committed)
        return committed.error();
    return Outcome::Cleared;
}
