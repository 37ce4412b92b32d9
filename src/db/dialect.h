#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSqlDatabase;
class QSqlError;
class RowCursor;

// Everything that differs from one database engine to another, in one place:
// how a connection is made ready, the column types of the tables, how the
// schema version is kept, expressions the statements need that the engines
// spell differently, and how an engine's errors read. The embedded engine is
// SQLite; the statements elsewhere are plain SQL with bound values.
namespace dialect {

// The engines: SQLite, the one file of the data folder (one counter), and
// PostgreSQL, a server that several counters share. The program's connection
// sets the engine when it opens; everything below speaks that engine.
enum class Engine { SQLite, PostgreSQL };
void setEngine(Engine engine);
Engine engine();

// The Qt driver of the engine.
QString driverName();

// Options of the program's connection: how long a statement waits for
// another writer before it fails.
QString connectOptions();

// Makes the program's freshly opened connection ready for its saves: every
// committed save is on disk when the commit returns (one disk sync per save,
// through a write-ahead log beside the file), and the text order of the
// lists is available. An error leaves the connection unusable.
Status prepareConnection(QSqlDatabase &db);

// A connection that builds a new database file under a temporary name: a
// plain rollback journal, so that the finished file is complete by itself
// when it is renamed into place.
Status prepareNewFile(QSqlDatabase &db);

// A connection that only reads (the ledger check from the command line): the
// text order of the lists, nothing that writes.
Status prepareReader(QSqlDatabase &db);

enum class Failure;

// Whether the connection may write: the write lock is taken and let go at
// once. Fails on a read-only file or folder and on a database another
// program keeps locked; failure and engineText (when given) tell which, and
// the engine's own words.
Status probeWritable(QSqlDatabase &db, Failure *failure = nullptr, QString *engineText = nullptr);

// Folds the write-ahead log back into the database file and empties it, so
// that the file alone holds every committed save.
Status checkpoint(QSqlDatabase &db);

// The files the engine keeps beside the database file at path while it is
// open, or leaves after a crash (write-ahead log, its index, rollback journal).
QStringList companionFiles(const QString &path);

// Column types of the program's tables.
enum class ColumnType {
    Key,          // the row id, given by the database
    Money,        // whole 1/10000 yuan
    Text,
    CaselessText, // a key compared without regard to letter case (card number, operator id)
    Flag,         // a permission flag, false unless set
};
QString columnType(ColumnType type);

// The version of the table layout stored in the database file; 0 in a file
// that never stored one.
Result<int> schemaVersion(QSqlDatabase &db);
// The statement that stores the version (run inside the transaction that
// makes the layout so).
QString setSchemaVersionStatement(int version);

// An ORDER BY term that sorts a text column as a Chinese reader expects:
// Chinese by pinyin (安, 陈, 李, 王, 张, 赵), no value first.
QString textOrder(const QString &quotedColumn);
// Whether that order puts no value in one place with the empty text (their
// rows then by the next key), as a server does; on SQLite no value comes
// before the empty text.
bool textOrderTiesNoValueWithEmpty();

// The text order's sort keys worked out in the program, for ordering many
// distinct values without the engine: on SQLite the order is the program's
// own (the function textOrder() calls), and these are its very keys, whose
// bytes compare (as memcmp, then the shorter first) as the engine orders the
// texts. nullptr on a server, whose collation is its own. Not to be shared
// between threads.
class TextOrderKeys {
public:
    virtual ~TextOrderKeys() = default;
    // The key of a text given as UTF-8, appended to key; false when the
    // text cannot be sorted.
    virtual bool append(QByteArrayView utf8, QByteArray &key) = 0;
    // Two texts in that order: less than 0, 0 (the same place) or more, as
    // their keys compare; nullopt when either cannot be sorted.
    virtual std::optional<int> compare(QByteArrayView a, QByteArrayView b) = 0;
};
std::unique_ptr<TextOrderKeys> textOrderKeys();

// The engine's own check of the file's structure: empty when sound,
// otherwise what it found. Full: every page, and every index against its
// table. Quick: every page, without comparing the indexes with their tables
// (about half the work).
enum class Check { Full, Quick };
Result<QStringList> integrityProblems(QSqlDatabase &db, Check check = Check::Full);

// An index of a table: its name, its table, and for a partial index the
// condition of the rows it holds (empty: every row).
struct TableIndex {
    QString name;
    QString table;
    QString condition;
};
// A cheaper check of what the lists and sums rely on: every table and every
// index of those given that the database holds is read whole, page by page,
// and each index's entries are counted against the rows of its table. Finds
// an index that lost or gained entries and a page of them that cannot be
// read, in a fraction of the full check's time (which looks up every row in
// every index); empty when sound, otherwise what it found.
Result<QStringList> indexProblems(QSqlDatabase &db, const QList<TableIndex> &indexes);

// An expression giving a money column (whole 1/10000 yuan) as the shortest
// decimal text the lists show: 37.5, 0, -35.5, 100.
QString moneyText(const QString &quotedColumn);

// What kind of trouble an engine error is, as far as the operator is concerned.
enum class Failure {
    Other,
    ReadOnly,   // the file or its folder cannot be written (a server: the user may not write)
    DiskFull,
    Busy,       // another program holds the database
    IoError,
    CannotOpen,
    Corrupt,
    LockTimeout,    // a server: another counter kept the rows locked longer than the wait allows
    ConnectionLost, // a server: the line to it is gone
};
Failure failureOf(const QSqlError &error);
// The Chinese sentence shown for a failure (empty for Other).
QString failureMessage(Failure failure);

// The text of a database error as the operator is shown it: for the failures
// above a Chinese sentence with the database's own text after it, otherwise
// the database's own text.
QString errorText(const QSqlError &error);

// A server's connection.

// How long a statement waits for rows another counter has locked before it
// gives up with Failure::LockTimeout.
constexpr int kLockTimeoutSeconds = 5;

// Whether db's line to the server is known to be gone (after a statement
// failed on it). Never for SQLite.
bool connectionLost(const QSqlDatabase &db);

// Reads whatever the server sent while db stood idle, without waiting: a
// server that went away, or ended the session, has closed the line, and
// connectionLost() knows it afterwards (no question is sent).
void takeIdleInput(const QSqlDatabase &db);

// The server's id of db's session (0 for SQLite).
qint64 sessionId(const QSqlDatabase &db);
// Which run of which server db reached (the moment the server started):
// another after the server restarted, or when a standby took over. Empty
// for SQLite.
QString serverInstance(const QSqlDatabase &db);
// Whether db reached a standby (a server that only reads while it follows
// its primary). Never for SQLite.
bool onStandby(const QSqlDatabase &db);
// Waits until the server has ended the session of that id (a session whose
// line broke), ending it when it lingers, so that whatever it was committing
// is done or undone for good. At once for SQLite and for id 0.
Status endSession(QSqlDatabase &db, qint64 session);

// While one transaction writes a whole database (the import of the old
// program's data): room in memory for its pages, so that the indexes stay in
// the cache instead of being written out and read back. The connection's
// usual cache comes back when the object goes. Nothing on a server.
class BulkWriteCache {
public:
    explicit BulkWriteCache(const QSqlDatabase &db);
    ~BulkWriteCache();
    BulkWriteCache(const BulkWriteCache &) = delete;
    BulkWriteCache &operator=(const BulkWriteCache &) = delete;

private:
    QSqlDatabase m_db;
    QVariant m_usual; // invalid: nothing to put back
};

// Two card numbers (or operator ids) are the same to the engine when their
// keys are equal: on SQLite the Latin letters compare without case (NOCASE);
// on a server, letters of every script do (ICU at the second level, as the
// server's collation of those columns). For finding such numbers before
// anything is written.
QByteArray caselessKey(const QString &text);

// A condition: subject contains pattern (a LIKE pattern with "\" as escape),
// Latin letters compared without regard to case, on every engine.
QString containsCondition(const QString &subject, const QString &pattern);

// The tables of the database the connection sees (a server: those of its
// current schema), views included.
Result<QStringList> tablesOf(QSqlDatabase &db);
// The columns of a table of the database, in table order.
Result<QStringList> columnsOf(QSqlDatabase &db, const QString &table);

// What the engine needs in a new database before the tables (a server: the
// caseless collation of card numbers and operator ids).
QStringList preparationStatements();

// Within a transaction: waits until no other counter is making the tables of
// a new database, and keeps them from starting until the transaction ends.
Status holdCreationLock(QSqlDatabase &db);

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


// Reading a database file of unknown origin (a restore). The connection
// runs nothing the file brings: its triggers and views are off, and so are
// the functions its schema names; the file's own structure cannot be
// written through the connection.
Status distrustSchema(QSqlDatabase &db);

// While a statement runs on db, tick is called now and then (every few
// thousand steps of the engine); when it answers false the statement ends
// with an error. nullptr: no longer. The function must live until it is
// taken off.
void watchStatements(QSqlDatabase &db, const std::function<bool()> *tick);

// Copying rows from a database file of unknown origin: an expression that
// gives the column of the row as it stands when it holds a value of the
// column's type (required: never none), and otherwise ends the statement
// with an error naming the table, the row's id and the column. The
// connection must have checkedValues() registered.
QString checkedValue(const QString &table, const QString &column, ColumnType type, bool required,
                     const QString &quotedIdColumn);
Status registerCheckedValues(QSqlDatabase &db);

// Moves whatever a journal beside db's database holds into the file itself
// and leaves the file needing no journal, so that it can be moved alone.
Status keepInOneFile(QSqlDatabase &db);

// Text tests for finding rows, each true or false (never unknown) for texts
// that hold a value: whether text contains, starts with the bound parameter;
// whether it matches a LIKE pattern (with "\" escaping) letting the case of
// ASCII letters differ; an integer as its decimal digits.
QString containsText(const QString &text, const QString &parameter);
QString startsWithText(const QString &text, const QString &parameter);
QString likeIgnoringAsciiCase(const QString &text, const QString &parameter);
QString integerText(const QString &integer);

// A table of the connection's own, gone when it closes, for numbered texts
// (id, value): the statement that makes it.
QString createTemporaryTextTable(const QString &table, const QString &idColumn, const QString &textColumn);

// Connections that only read (long reads on a thread of their own): the
// options they open with, and what makes them ready.
QString readingConnectOptions();
Status prepareReadingConnection(QSqlDatabase &db);

// Whether the connection is inside a transaction now.
bool inTransaction(const QSqlDatabase &db);

// A function that ends the statement running on the connection with an
// error, callable from any thread while the connection is open; empty when
// the engine has no such thing.
std::function<void()> interrupter(const QSqlDatabase &db);

// Writing many rows in one transaction: a statement run again and again with
// new values for its placeholders ("?", in order), bound straight to the
// engine, without Qt SQL's bookkeeping for each value (which costs more than
// the engine's own work). nullptr when the engine has none (Qt SQL's query
// serves then).
class BulkStatement {
public:
    virtual ~BulkStatement() = default;
    // Runs the statement once; answers the rows it changed. A value is no
    // value (NULL) when null, a whole number (flags as 1 and 0), or text.
    virtual Result<int> run(const QVariantList &values) = 0;
};
Result<std::unique_ptr<BulkStatement>> bulkStatement(const QSqlDatabase &db, const QString &statement);

// The engine's own forward cursor over a query, which converts a value only
// when it is asked for; nullptr when the engine has none, or the statement
// is not a query (Qt SQL's query serves then). On a server the cursor lives
// in a transaction: the connection's own when it is in one, else one begun
// for it and ended when it goes, so only a connection that only reads may
// use it.
Result<std::unique_ptr<RowCursor>> nativeCursor(const QSqlDatabase &db, const QString &statement,
                                                const QList<std::pair<QString, QVariant>> &bindings);

// A cursor over a query whose every row will be read (a pass over a whole
// list, an export), streamed by a server as it makes the rows; nullptr where
// the engine has no such stream (nativeCursor() serves then). Only on a
// connection that only reads: while the rows stream, the connection runs a
// statement only after settleStreams(), which reads the rest into memory.
Result<std::unique_ptr<RowCursor>> streamingCursor(const QSqlDatabase &db, const QString &statement,
                                                   const QList<std::pair<QString, QVariant>> &bindings);
void settleStreams(const QSqlDatabase &db);

} // namespace dialect
