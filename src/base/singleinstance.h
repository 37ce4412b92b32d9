#pragma once

#include <QString>

// The lock that lets one copy of the program run at a time: an exclusive
// advisory lock (flock) on a file in the temporary folder, held until the
// program ends. The kernel releases it when the process ends in any way, so a
// run that crashed leaves nothing that blocks the next start.
//
// The lock works for every user of the machine: the file is created readable
// and writable by all, and a file another user created without write access
// for others (by an earlier version) is locked through a read-only handle,
// which flock allows.
class SingleInstance {
public:
    static const QString kLockName;

    enum class Outcome {
        Taken,         // this copy holds the lock
        HeldElsewhere, // another running copy holds it
        Unavailable,   // no lock can be had at all (see errorText)
    };

    explicit SingleInstance(const QString &name = kLockName);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Outcome acquire();
    // True only when this copy holds the lock.
    bool tryAcquire() { return acquire() == Outcome::Taken; }
    // Why the lock is unavailable.
    QString errorText() const { return m_error; }
    QString lockFilePath() const { return m_path; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
