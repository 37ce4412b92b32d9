#include "domain/ledger/ledgercheck.h"

#include "base/clock.h"
#include "db/database.h"
#include "db/ledgerstore.h"
#include "db/transaction.h"

const QString LedgerCheck::kDamaged = QStringLiteral(
    "数据库文件已损坏，账目无法核对：从损坏的数据库读出的余额和合计是不可信的。"
    "请不要再用它收款，用最近的备份恢复数据（系统设置 → 数据恢复），然后重新核对。损坏之处：");

Result<LedgerReport> LedgerCheck::run()
{
    LedgerReport report;
    report.checkedAt = Clock::now();
    report.databasePath = Database::path();

    // Every statement below reads the same state of the database.
    Transaction view;
    if (Status begun = view.begin(); !begun)
        return begun.error();

    // A damaged database answers the sums wrong without an error (an index
    // that lost its entries finds no card): nothing is reported from one.
    const auto damage = LedgerStore::damage();
    if (!damage)
        return damage.error();
    if (!damage->isEmpty())
        return Error{kDamaged + u'\n' + damage->mid(0, kMostProblemsShown).join(u'\n')};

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
