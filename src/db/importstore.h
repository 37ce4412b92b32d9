#pragma once

#include "base/result.h"

// Statements of bringing another database's rows over (the import of the old
// program's data).
class ImportStore {
public:
    // Whether the database holds any card, journal row or collection.
    static Result<bool> holdsBookings();
    // Deletes every row of the four tables, inside the caller's transaction.
    static Status emptyTables();
};
