#pragma once

#include "base/result.h"
#include "db/records.h"

#include <optional>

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

    // A journal row as it stands now, with what the journal tells of its
    // card at that row: the sum of the card's amounts over its rows up to and
    // including this one, in the order of the rows' ids (the balance the row
    // left), and whether a card of that number exists now. One statement, so
    // all of it as at one moment.
    struct RowOnCard {
        qint64 id = 0;
        JournalRecord row;
        Money balanceThrough;
        bool cardExists = false;
    };
    // nullopt: no row of that id.
    static Result<std::optional<RowOnCard>> rowOnCard(qint64 id);
    // The id of the first row a save wrote, by its booking id; nullopt when
    // the journal holds none (the card was deleted since, say).
    static Result<std::optional<qint64>> firstRowOf(const QString &booking);
};
