#pragma once

#include "base/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the ledger check found: whether every card's balance agrees with its
// journal, journal rows of cards that no longer exist, the money the cards
// still hold (owed to the customers) and what the collections took in.
struct LedgerReport {
    struct CardDifference {
        QString number;   // 卡号
        Money balance;    // the card's balance
        Money journalSum; // the sum of its journal amounts
        Money difference; // balance - journalSum
    };
    struct UnknownCard {
        QString number; // a card number of the journal that no card holds
        qint64 rows = 0;
        Money sum;
    };
    struct CategoryTotal {
        QString category;
        qint64 rows = 0;
        Money sum;
    };

    QDateTime checkedAt;
    QString databasePath;
    qint64 cardCount = 0;
    qint64 journalRowCount = 0;
    QList<CardDifference> differences;
    QList<UnknownCard> journalWithoutCard;
    Money totalBalance;
    QList<CategoryTotal> collections;
    Money collectionsTotal;

    // No card out of balance and no journal row without its card.
    bool balanced() const { return differences.isEmpty() && journalWithoutCard.isEmpty(); }
    qint64 journalRowsWithoutCard() const;

    // The report as the operator reads it, one line each; the fields of a
    // table row are separated by tabs.
    QStringList lines() const;
};
