#pragma once

#include "base/result.h"
#include "domain/ledger/ledgerreport.h"

// The ledger self-check: reads the whole database in one consistent view
// (saves made meanwhile by the program elsewhere are not half-seen) and
// reports where the cards and their journal disagree, and the totals.
class LedgerCheck {
public:
    // Where the check reads: the program's own connection (what it has just
    // written included), or where the reading connections go (on a server,
    // a standby when the settings say 读取=standby).
    enum class Source { Program, Reading };

    // The database's own check runs first: a damaged database is not
    // checked, and the error says so and what to do.
    static Result<LedgerReport> run(Source source = Source::Program);

    static const QString kDamaged; // the database is damaged: restore the last backup
    static constexpr int kMostProblemsShown = 5;
};
