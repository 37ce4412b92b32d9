#pragma once

#include "base/result.h"
#include "db/readingconnection.h"

#include <atomic>
#include <functional>

// Long reads of the lists (a sort, a find, a report) run on a thread of their
// own with a reading connection of their own, while the window's thread waits:
// it is told now and then how far the read has come, and can cancel it.
namespace backgroundread {

// Called on the waiting thread when the read starts and then about twenty
// times a second with the steps done so far; answers false to cancel.
using Feedback = std::function<bool(qint64 done)>;

enum class Outcome { Done, Cancelled };

// What the work is given: its connection, and a count of its steps.
struct Context {
    ReadingConnection &connection;
    std::atomic<qint64> &done;
    bool cancelled() const { return connection.isInterrupted(); }
};

// Runs work and waits for it. When the program's connection is inside a
// transaction the work runs on it instead, on the calling thread, so that it
// sees the rows the transaction has written (a list re-run inside a save).
// Once cancelled, whatever the work answers, the outcome is Cancelled.
Result<Outcome> run(const std::function<Status(Context &)> &work, const Feedback &feedback = {});

} // namespace backgroundread
