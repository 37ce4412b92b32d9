#include "lists/backgroundread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace backgroundread {

namespace {
constexpr auto kFeedbackInterval = std::chrono::milliseconds(50);
} // namespace

Result<Outcome> run(const std::function<Status(Context &)> &work, const Feedback &feedback)
{
    std::atomic<qint64> done{0};
    if (ReadingConnection::programInTransaction()) {
        const auto connection = ReadingConnection::program();
        Context context{*connection, done};
        if (feedback && !feedback(0))
            return Outcome::Cancelled;
        if (Status status = work(context); !status)
            return status.error();
        return Outcome::Done;
    }

    const ReadingConnection::Target target = ReadingConnection::programTarget();
    std::mutex lock;
    std::condition_variable finishedSignal;
    bool finished = false;
    bool cancelRequested = false;
    ReadingConnection *live = nullptr;
    Status status;

    std::thread worker([&] {
        auto opened = ReadingConnection::open(target);
        if (!opened) {
            const std::lock_guard guard(lock);
            status = opened.error();
            finished = true;
            finishedSignal.notify_all();
            return;
        }
        {
            const std::lock_guard guard(lock);
            live = opened.value().get();
            if (cancelRequested)
                live->interrupt();
        }
        Context context{*opened.value(), done};
        Status outcome = work(context);
        {
            const std::lock_guard guard(lock);
            live = nullptr;
        }
        opened.value().reset(); // closed on the thread that opened it
        const std::lock_guard guard(lock);
        status = std::move(outcome);
        finished = true;
        finishedSignal.notify_all();
    });

    auto cancel = [&] {
        const std::lock_guard guard(lock);
        cancelRequested = true;
        if (live)
            live->interrupt();
    };
    if (feedback && !feedback(0))
        cancel();
    for (;;) {
        {
            std::unique_lock guard(lock);
            if (finishedSignal.wait_for(guard, kFeedbackInterval, [&] { return finished; }))
                break;
            if (cancelRequested)
                continue;
        }
        if (feedback && !feedback(done.load()))
            cancel();
    }
    worker.join();
    if (cancelRequested)
        return Outcome::Cancelled;
    if (!status)
        return status.error();
    return Outcome::Done;
}

} // namespace backgroundread
