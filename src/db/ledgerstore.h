#pragma once

#include "base/money.h"
#include "base/result.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statements of the ledger check: whole-database sums that compare the
// cards with their journal, and the totals of the books. Each reads the
// whole table; the check runs them in one read transaction.
class ReadingConnection;

// Each runs on the program's connection, or on the reading connection given
// (a standby's, say).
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
    static Result<QStringList> damage(ReadingConnection *on = nullptr);
    // Cards whose balance differs from the sum of their journal amounts, by
    // card number.
    static Result<QList<CardAgainstJournal>> cardsOutOfBalance(ReadingConnection *on = nullptr);
    // Card numbers in the journal that no card holds, with their rows and
    // sum, by card number.
    static Result<QList<JournalCard>> journalWithoutCard(ReadingConnection *on = nullptr);
    static Result<qint64> cardCount(ReadingConnection *on = nullptr);
    // The sum of every card's balance.
    static Result<Money> totalBalance(ReadingConnection *on = nullptr);
    static Result<qint64> journalRowCount(ReadingConnection *on = nullptr);
    // 收款记录 summed by 类别, by category.
    static Result<QList<CategoryTotal>> collectionsByCategory(ReadingConnection *on = nullptr);

    struct JournalTotals {
        Money amount;   // sum of 流水.金额
        Money received; // sum of 流水.实收金额
    };
    static Result<JournalTotals> journalTotals(ReadingConnection *on = nullptr);
    struct HandlerTotal {
        QString handler; // 收款记录.经手人 (empty when the rows hold none)
        qint64 rows = 0;
        Money sum;
    };
    // 收款记录 summed by 经手人 (the collections per operator), by operator id.
    static Result<QList<HandlerTotal>> collectionsByHandler(ReadingConnection *on = nullptr);
    // The rows of one of the four tables.
    static Result<qint64> rowCount(const QString &table, ReadingConnection *on = nullptr);
};
