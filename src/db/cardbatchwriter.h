#pragma once

#include "base/result.h"
#include "db/records.h"

#include <QSqlQuery>
#include <QStringList>

#include <map>

// Writes the cards of a batch issue, inside the caller's transaction: the
// card rows and the journal rows of a run of card numbers.
//
// Everything but the card number is the same for every card of a batch, so a
// statement writes many cards at once: the shared values are bound once per
// statement and only the numbers vary, listed in a VALUES table. (Binding
// every shared text again for every card would cost more than writing the
// rows: each bound text is converted again on each execution.) The
// statements are prepared once per batch and run again and again.
class CardBatchWriter {
public:
    // Most cards one statement writes.
    static constexpr int kCardsPerStatement = 250;

    // card and journal: the rows every card of the batch shares (their card
    // numbers are ignored).
    CardBatchWriter(const CardRecord &card, const JournalRecord &journal);

    // Inserts the card rows of numbers, in their order, then their journal
    // rows. At most kCardsPerStatement numbers.
    Status write(const QStringList &numbers);

private:
    struct Statements {
        QSqlQuery cards;
        QSqlQuery journal;
    };
    Result<Statements *> statementsFor(int count);

    CardRecord m_card;
    JournalRecord m_journal;
    QStringList m_placeholders; // ":n0", ":n1", ...
    std::map<int, Statements> m_statements; // by number of cards (a query is moved, never copied)
};
