#pragma once

#include "base/result.h"
#include "domain/ledger/ledgerreport.h"

// The ledger self-check: reads the whole database in one consistent view
// (saves made meanwhile by the program elsewhere are not half-seen) and
// reports where the cards and their journal disagree, and the totals.
class LedgerCheck {
public:
    static Result<LedgerReport> run();
};
