#pragma once

#include "base/databasesettings.h"
#include "base/result.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTime>
#include <QVariant>

// The program's one database connection.
//
// The embedded engine is SQLite, one file. A missing file is created with the
// four tables and the built-in administrator; an existing file is used only if
// it is this system's database, and is never overwritten otherwise. A file of
// an earlier table layout is brought up to date in place when it is opened.
//
// While the connection is open the engine keeps a write-ahead log and its
// index beside the file (database.mdb-wal, -shm); closing folds the log back
// into the file, so that after a normal end the folder holds the one file.
class Database {
public:
    static const QString kConnectionName;

    // Why the last open failed.
    enum class OpenProblem {
        None,
        NotThisSystems, // the file is not this system's database; it was not touched
        CannotWrite,    // the file or its folder cannot be written
        ServerSwitching, // of several servers, none takes writes and a standby answers
        Other,
    };

    // Said when of several servers none takes writes, but a standby
    // answers: the primary is lost and the standby not yet promoted.
    static const QString kServerSwitching;

    // Opens the database file at path for the program (creating it when
    // missing), ready to read and write: an earlier layout is upgraded, and a
    // file that cannot be written is refused at once, not at the first save.
    static Status open(const QString &path);
    // Opens the database the settings name: the file of the data folder
    // (SQLite) or a PostgreSQL server's database, which several counters
    // share. An empty server database gets the four tables and operator
    // "0001" in one transaction; a database that holds anything else, or
    // these tables with other columns, is refused untouched.
    static Status open(const DatabaseSettings &settings);
    static Status openForReading(const DatabaseSettings &settings);
    // Whether the program works on a database server (several counters).
    static bool onServer();
    // The libpq connection string of a connection that only reads (lists,
    // finds, exports, reports, the ledger check): to a standby when the
    // settings say 读取=standby and one answers, else where the saves go.
    // Empty for SQLite.
    static QString readingConnectionString();
    // Which server, and which run of it, the connection reached (a server
    // restarted, or a standby promoted in its place, is another): a session
    // id means something only on the same one. Empty for SQLite.
    static QString serverInstance();
    // Opens an existing database file only to read it (the ledger check run
    // beside the program): nothing is created, upgraded or written.
    static Status openForReading(const QString &path);
    // Opens the same file (or server database) again (after a restore
    // replaced it, say).
    static Status reopen();

    // A server's line that broke is made again at the next action: every
    // statement and transaction calls this first. Outside a transaction it
    // reconnects when the line is known to be gone, to whichever of the
    // servers named now takes writes (an error when that fails too, which
    // says so when the servers are being switched); inside one it answers
    // the loss, since what the transaction did is gone with the line.
    static Status ensureConnected();
    // Every failed statement or commit on the program's connection is told
    // here: a failure that shows the server's line gone (the server ended
    // the session, say) marks the line for making again at the next action,
    // even where the client library has not noticed the loss yet.
    static void noteFailure(const QSqlError &error);
    // Whether the server's line is known to be gone. Never for SQLite.
    static bool lineLost();
    // Kept by Transaction: whether a transaction is open on the connection.
    static void setInTransaction(bool open);
    // Folds the write-ahead log into the file, then closes the connection.
    static void close();
    static bool isOpen();
    static QSqlDatabase connection();

    // The file the connection is open on, or the server database as
    // "PostgreSQL：" and its connection parameters (empty when closed).
    static QString path();
    // Whether the last open() made a new, empty database because there was
    // no file.
    static bool createdNew();
    static OpenProblem lastOpenProblem();

    // Folds the write-ahead log into the file now, so that the file alone
    // holds every committed save (before copying it, say).
    static Status checkpoint();

    // How dates and times are stored: the day as "yyyy-MM-dd", the time of day
    // as "HH:mm:ss", so that text order is time order and ranges work.
    static QVariant dateValue(const QDate &date);
    static QVariant timeValue(const QTime &time);
    static QDate toDate(const QVariant &stored);
    static QTime toTime(const QVariant &stored);
};
