#include "domain/ledger/ledgercheck.h"

#include "base/clock.h"
#include "db/database.h"
#include "db/ledgerstore.h"
#include "db/transaction.h"

Result<LedgerReport> LedgerCheck::run()
{
    LedgerReport report;
    report.checkedAt = Clock::now();
    report.databasePath = Database::path();

    // Every statement below reads the same state of the database.
    Transaction view;
    if (Status begun = view.begin(); !begun)
        return begun.error();

    const auto cards = LedgerStore::cardCount();
    if (!cards)
        return cards.error();
    report.cardCount = cards.value();
    const auto journalRows = LedgerStore::journalRowCount();
    if (!journalRows)
        return journalRows.error();
    report.journalRowCount = journalRows.value();

    const auto outOfBalance = LedgerStore::cardsOutOfBalance();
    if (!outOfBalance)
        return outOfBalance.error();
    for (const LedgerStore::CardAgainstJournal &card : outOfBalance.value()) {
        const Result<Money> difference = card.balance.minus(card.journalSum);
        if (!difference)
            return difference.error();
        report.differences.append({card.number, card.balance, card.journalSum, difference.value()});
    }

    const auto withoutCard = LedgerStore::journalWithoutCard();
    if (!withoutCard)
        return withoutCard.error();
    for (const LedgerStore::JournalCard &card : withoutCard.value())
        report.journalWithoutCard.append({card.number, card.rows, card.sum});

    const auto total = LedgerStore::totalBalance();
    if (!total)
        return total.error();
    report.totalBalance = total.value();

    const auto collections = LedgerStore::collectionsByCategory();
    if (!collections)
        return collections.error();
    Money collected;
    for (const LedgerStore::CategoryTotal &c : collections.value()) {
        report.collections.append({c.category, c.rows, c.sum});
        const Result<Money> sum = collected.plus(c.sum);
        if (!sum)
            return sum.error();
        collected = sum.value();
    }
    report.collectionsTotal = collected;

    view.rollback(); // nothing was written
    return report;
}
