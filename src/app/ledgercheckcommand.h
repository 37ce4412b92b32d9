#pragma once

// `vadazored --check`: the ledger check from the command line, for a
// scheduled job. It runs before the single-instance lock and without any
// window, so it also works while the program runs elsewhere on the same
// database; it only reads.
namespace ledgercheckcommand {

inline constexpr char kOption[] = "--check";

// Exit statuses: the books agree; a difference was found; the check could not run.
inline constexpr int kBalanced = 0;
inline constexpr int kDifferences = 1;
inline constexpr int kCannotCheck = 2;

bool requested(int argc, char **argv);

// Checks the database of the data folder: the report on standard output
// (UTF-8), an error on standard error.
int run(int &argc, char **argv);

} // namespace ledgercheckcommand
