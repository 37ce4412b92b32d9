#pragma once

#include "base/result.h"
#include "db/rowcursor.h"
#include "db/sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A connection that only reads, for a long read on a thread of its own (a Qt
// SQL connection belongs to the thread that opened it): it opens the file the
// program's connection has open, so that the window's thread stays free, and
// it can be interrupted from any thread.
//
// A read that must see what the program's connection has written and not yet
// committed (a list re-run inside a save) runs on the program's connection
// itself, on the calling thread.
class ReadingConnection {
public:
    // Where a reading connection opens: the program's database file. Read on
    // the thread of the program's connection.
    struct Target {
        QString path;
        QString options;
    };
    static Target programTarget();
    // Whether the program's connection is inside a transaction now.
    static bool programInTransaction();

    // A connection of the calling thread's own to the target's file.
    static Result<std::unique_ptr<ReadingConnection>> open(const Target &target);
    // The program's own connection (on its own thread only).
    static std::unique_ptr<ReadingConnection> program();
    ~ReadingConnection();
    ReadingConnection(const ReadingConnection &) = delete;
    ReadingConnection &operator=(const ReadingConnection &) = delete;

    // Runs a query; its rows are read through the cursor, which must be let
    // go of before the connection.
    Result<std::unique_ptr<RowCursor>> query(const QString &statement, const QList<sql::Binding> &bindings = {});
    // The same for a query whose every row will be read (a pass over a
    // whole list, an export): a server may stream it, which is quicker for
    // many rows. Letting its cursor go early still reads the rest.
    Result<std::unique_ptr<RowCursor>> queryEvery(const QString &statement, const QList<sql::Binding> &bindings = {});

    // A read transaction: the statements run between begin and end see the
    // database as it was at one moment, whatever other connections write.
    // Inside a transaction of the program's connection they already do.
    Status beginRead();
    void endRead();

    // What a count of every index against its table found wrong with the
    // database (dialect::indexProblems): empty when sound.
    Result<QStringList> indexProblems();

    // Whether the connection reached a standby server, which only reads: it
    // cannot hold a table of its own either.
    bool onStandby() const;

    // Ends the statement running now (and any started later) with an error;
    // callable from any thread.
    void interrupt();
    bool isInterrupted() const { return m_interrupted.load(); }

private:
    ReadingConnection() = default;

    QString m_name; // empty: the program's connection
    QSqlDatabase m_db;
    bool m_reading = false;
    std::atomic<bool> m_interrupted{false};
    std::mutex m_interruptLock;
    std::function<void()> m_interrupter;
};
