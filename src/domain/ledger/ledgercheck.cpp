#include "domain/ledger/ledgercheck.h"

#include "base/clock.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/ledgerstore.h"
#include "db/readingconnection.h"
#include "db/transaction.h"

#include <memory>

const QString LedgerCheck::kDamaged = QStringLiteral(
    "数据库文件已损坏，账目无法核对：从损坏的数据库读出的余额和合计是不可信的。"
    "请不要再用它收款，用最近的备份恢复数据（系统设置 → 数据恢复），然后重新核对。损坏之处：");

Result<LedgerReport> LedgerCheck::run(Source source)
{
    LedgerReport report;
    report.checkedAt = Clock::now();
    report.databasePath = Database::path();

    // Every statement below reads the same state of the database.
    Transaction view;
    std::unique_ptr<ReadingConnection> reading;
    if (source == Source::Reading && Database::onServer()) {
        auto opened = ReadingConnection::open(ReadingConnection::programTarget());
        if (!opened)
            return opened.error();
        reading = std::move(opened).value();
        if (Status begun = reading->beginRead(); !begun)
            return begun.error();
    } else if (Status begun = view.begin(); !begun) {
        return begun.error();
    }
    if (reading ? reading->onStandby() : dialect::onStandby(Database::connection()))
        report.databasePath += QStringLiteral("（读自备用服务器）");
    ReadingConnection *on = reading.get();

    // A damaged database answers the sums wrong without an error (an index
    // that lost its entries finds no card): nothing is reported from one.
    const auto damage = LedgerStore::damage(on);
    if (!damage)
        return damage.error();
    if (!damage->isEmpty())
        return Error{kDamaged + u'\n' + damage->mid(0, kMostProblemsShown).join(u'\n')};

    const auto cards = LedgerStore::cardCount(on);
    if (!cards)
        return cards.error();
    report.cardCount = cards.value();
    const auto journalRows = LedgerStore::journalRowCount(on);
    if (!journalRows)
        return journalRows.error();
    report.journalRowCount = journalRows.value();

    const auto outOfBalance = LedgerStore::cardsOutOfBalance(on);
    if (!outOfBalance)
        return outOfBalance.error();
    for (const LedgerStore::CardAgainstJournal &card : outOfBalance.value()) {
        const Result<Money> difference = card.balance.minus(card.journalSum);
        if (!difference)
            return difference.error();
        report.differences.append({card.number, card.balance, card.journalSum, difference.value()});
    }

    const auto withoutCard = LedgerStore::journalWithoutCard(on);
    if (!withoutCard)
        return withoutCard.error();
    for (const LedgerStore::JournalCard &card : withoutCard.value())
        report.journalWithoutCard.append({card.number, card.rows, card.sum});

    const auto total = LedgerStore::totalBalance(on);
    if (!total)
        return total.error();
    report.totalBalance = total.value();

    const auto collections = LedgerStore::collectionsByCategory(on);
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

    if (view.isActive())
        view.rollback(); // nothing was written
    return report;
}
