#pragma once

#include "base/result.h"

#include <QString>

#include <functional>

// Copies of the database file, and a database file put back from a copy.
//
// A copy is taken from the open connection by the engine's online copy, so it
// holds every committed save in any journal mode, while the program runs. It
// is written under a temporary name beside its target and takes the target's
// name only once complete: a copy that fails leaves the earlier file of that
// name as it was.
namespace backup {

enum class Existing {
    Replace, // a file of the target's name is replaced
    Keep,    // a file of the target's name is never touched: the copy fails
};

// Writes a copy of the open database to target. The target's folder must
// exist; it is not created.
Status write(const QString &target, Existing existing = Existing::Replace);

// Putting a copy back, in two steps: first a checked working copy of the
// chosen file beside the database, then the swap.
//
// The chosen file itself is only read: the check runs on a working copy, so
// that opening it can neither roll back a journal nor leave one beside the
// chosen file. The working copy must be a sound database of this system
// (the engine's own check passes, every table and column is there); it is
// left whole in its one file. Answers the working copy's path.
Result<QString> prepareRestore(const QString &source, const QString &databasePath);

// Closes the program's connection, removes the journals the old database may
// have left beside it (so none is replayed onto the new file), and renames
// the working copy over the database file. The connection stays closed on
// success. When the rename fails, the working copy is removed and the old
// database opened again (Database::isOpen() tells whether that worked).
Status replaceDatabase(const QString &preparedCopy, const QString &databasePath);

// Removes a working copy that will not be used.
void discard(const QString &preparedCopy);

// Tests: runs just before each rename that puts a finished file in place (a
// copy over its target, a working copy over the database); answering false
// makes that rename fail. An empty function: no hook.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
void setRenameHookForTesting(RenameHook hook);

} // namespace backup
