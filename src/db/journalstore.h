#pragma once

#include "base/result.h"
#include "db/records.h"

// Statements on 流水 and 收款记录, the two books every money operation writes to.
class JournalStore {
public:
    static Status insert(const JournalRecord &row);
    static Status insert(const CollectionRecord &row);

    // Carries the journal rows of the card numbered oldNumber over to card's
    // number and holder fields (organisation, name, sex; the rows' remarks
    // stay); answers the rows changed.
    static Result<int> moveCard(const QString &oldNumber, const CardRecord &card);
    // Deletes every journal row of the card; answers the rows deleted.
    static Result<int> removeCard(const QString &number);
};
