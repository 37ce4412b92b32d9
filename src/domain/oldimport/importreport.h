#pragma once

#include "base/money.h"
#include "domain/ledger/ledgerreport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the import of the old program's database did, and the books of the
// old file beside the books of the program's database after it, so that the
// shop can see that every row and every yuan came over.
struct ImportReport {
    enum class Outcome {
        Imported,  // every row is in the program's database
        Refused,   // nothing was written: the file or the database is not fit for it (refusals)
        Cancelled, // the operator stopped it; nothing was written
        Failed,    // nothing was written: an error on the way (refusals)
    };

    struct HandlerTotal {
        QString handler; // 经手人
        qint64 rows = 0;
        Money sum;
    };
    // The figures of one side: the old file as read, or the program's
    // database after the import.
    struct Books {
        qint64 cards = 0;
        qint64 journalRows = 0;
        qint64 collectionRows = 0;
        qint64 operators = 0;
        Money cardBalances;    // sum of 卡信息.金额
        Money journalAmount;   // sum of 流水.金额
        Money journalReceived; // sum of 流水.实收金额
        Money collections;     // sum of 收款记录.金额
        QList<HandlerTotal> perOperator; // 收款记录 by 经手人
        QList<LedgerReport::CardDifference> outOfBalance; // cards whose journal does not add up
        QList<LedgerReport::UnknownCard> journalWithoutCard;
    };

    Outcome outcome = Outcome::Failed;
    QString source;       // the old file
    QString databasePath; // where it went
    QDateTime at;
    QStringList refusals; // why nothing was imported
    QStringList notes;    // values stored in another form, and what else the shop should know
    bool replaced = false;  // the database held bookings, which the import replaced
    QString safetyCopy;     // where they were saved first
    bool administratorAdded = false; // the old file had no operator "0001": the program's own was kept
    Books old;
    Books imported; // after the import, as the ledger check reads the database

    // Whether the counts and sums of both sides are the same.
    bool booksAgree() const;
    // The report as the operator reads it, one line each; the fields of a
    // table row are separated by tabs.
    QStringList lines() const;
};
