#pragma once

#include "base/money.h"
#include "base/result.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statements of the ledger check: whole-database sums that compare the
// cards with their journal, and the totals of the books. Each reads the
// whole table; the check runs them in one read transaction.
class LedgerStore {
public:
    struct CardAgainstJournal {
        QString number;   // 卡号
        Money balance;    // 卡信息.金额
        Money journalSum; // sum of the card's 流水.金额 (0 without rows)
    };
    struct JournalCard {
        QString number; // 流水.卡号 (empty when the rows hold none)
        qint64 rows = 0;
        Money sum;
    };
    struct CategoryTotal {
        QString category; // 收款记录.类别
        qint64 rows = 0;
        Money sum;
    };

    // What a check of the tables and their indexes found wrong with the
    // database (an index that lost or gained entries, a page of them that
    // cannot be read): empty when sound. Reads every table and index whole.
    static Result<QStringList> damage();
    // Cards whose balance differs from the sum of their journal amounts, by
    // card number.
    static Result<QList<CardAgainstJournal>> cardsOutOfBalance();
    // Card numbers in the journal that no card holds, with their rows and
    // sum, by card number.
    static Result<QList<JournalCard>> journalWithoutCard();
    static Result<qint64> cardCount();
    // The sum of every card's balance.
    static Result<Money> totalBalance();
    static Result<qint64> journalRowCount();
    // 收款记录 summed by 类别, by category.
    static Result<QList<CategoryTotal>> collectionsByCategory();

    struct JournalTotals {
        Money amount;   // sum of 流水.金额
        Money received; // sum of 流水.实收金额
    };
    static Result<JournalTotals> journalTotals();
    struct HandlerTotal {
        QString handler; // 收款记录.经手人 (empty when the rows hold none)
        qint64 rows = 0;
        Money sum;
    };
    // 收款记录 summed by 经手人 (the collections per operator), by operator id.
    static Result<QList<HandlerTotal>> collectionsByHandler();
    // The rows of one of the four tables.
    static Result<qint64> rowCount(const QString &table);
};
