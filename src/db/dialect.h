#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;

// Everything that differs from one database engine to another, in one place:
// how a connection is made ready, expressions the statements need that the
// engines spell differently, and how an engine's errors read. The embedded
// engine is SQLite; the statements elsewhere are plain SQL with bound values.
namespace dialect {

// The Qt driver of the engine.
QString driverName();

// Options of the program's connection: how long a statement waits for
// another writer before it fails.
QString connectOptions();

// Makes a freshly opened connection ready for the program: durability and
// journal settings. An error leaves the connection as it was.
Status prepareConnection(QSqlDatabase &db);

// An expression giving a money column (whole 1/10000 yuan) as the shortest
// decimal text the lists show: 37.5, 0, -35.5, 100.
QString moneyText(const QString &quotedColumn);

// The text of a database error as the operator is shown it.
QString errorText(const QSqlError &error);

// The database as a file, for backup and restore.

// Whether the file at path begins the way a database file of the engine
// does. Reads the first bytes only, so a large file of another kind is
// refused at once.
bool hasDatabaseHeader(const QString &path);

// Writes everything committed in db's database, as it stands now, into a new
// file at path (which must not exist), consistent while the program runs and
// in any journal mode, and leaves that file whole on its own: it needs no
// journal beside it.
Status copyDatabase(QSqlDatabase &db, const QString &path);

// Reads every page and index of db's database; an error names what is wrong.
// Meant for a connection of its own: it enlarges that connection's cache.
Status checkIntegrity(QSqlDatabase &db);

// Moves whatever a journal beside db's database holds into the file itself
// and leaves the file needing no journal, so that it can be moved alone.
Status keepInOneFile(QSqlDatabase &db);

// The files the engine may keep beside the database file at path (its
// journals), whether they exist or not.
QStringList sideFiles(const QString &databasePath);

} // namespace dialect
