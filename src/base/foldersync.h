#pragma once

#include <QString>

#include <functional>

// A file renamed into place, or removed, is on disk only once its folder's
// entries are: until then a power cut can bring the old name back (the old
// file, or a removed journal beside a database). Every rename that puts a
// finished file in place, and every removal that must stay done, is followed
// by syncing the folder.
namespace foldersync {

// Writes the folder's entries to disk; false when the folder cannot be
// opened or synced.
bool sync(const QString &folder);
// The folder of the file at path.
bool syncFolderOf(const QString &path);

// Tests: called with each folder synced, before it is synced. An empty
// function: none.
void setObserverForTesting(std::function<void(const QString &folder)> observer);

} // namespace foldersync
