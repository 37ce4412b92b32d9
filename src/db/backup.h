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

// How far a long piece of work has come: done of total steps (the same
// total at every call). Answering false cancels the work.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Putting a copy back, in two steps: first a new database beside the
// database, built from the chosen file, then the swap.
//
// The chosen file is read as the engine reads it, with the journal or
// write-ahead log beside it (a database folder copied while the program ran,
// or left by a crash), and it is only read: the work is done on a copy of it
// and its journals, so that nothing is rolled back or left beside it. The
// new database is made by this program: its tables and indexes and nothing
// else, holding every row of the file's four tables with its id, each value
// checked against its column's type. A file of an earlier layout is brought
// to this one first, as at a start. Refused, with the reason: a file that is
// not a database, a damaged one, one without this system's tables and
// columns, one of a later layout, a value of another type than its column's
// (a balance stored as text, a fraction of 1/10000 yuan), card numbers or
// operator ids that repeat. The new database is left whole in its one file.
// Answers its path, or an empty path when progress cancelled the work;
// either way nothing of the work stays behind when it does not succeed.
//
// The work runs on a thread of its own; progress is called on the calling
// thread, at the start, about twenty times a second while the work runs
// (whatever the engine is doing: a cancel ends its statement at once), and
// at the end. A cancel at the end counts.
Result<QString> prepareRestore(const QString &source, const QString &databasePath, const Progress &progress = {});

// Closes the program's connection, removes the journals the old database may
// have left beside it (so none is replayed onto the new file), and renames
// the working copy over the database file. The connection stays closed on
// success. When the rename fails, the working copy is removed and the old
// database opened again (Database::isOpen() tells whether that worked).
Status replaceDatabase(const QString &preparedCopy, const QString &databasePath);

// Removes a working copy that will not be used.
void discard(const QString &preparedCopy);

// Removes what a backup or a restore that never finished (the program was
// killed, the power cut) left behind: the hidden temporary files this
// program makes in the backup folder and beside the database, and nothing
// else. Only while no other copy of the program runs.
void removeLeftovers(const QString &databaseFolder, const QString &backupFolder);

// Tests: runs just before each rename that puts a finished file in place (a
// copy over its target, a working copy over the database); answering false
// makes that rename fail. An empty function: no hook.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
void setRenameHookForTesting(RenameHook hook);

} // namespace backup
