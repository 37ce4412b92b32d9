#pragma once

#include "base/result.h"

#include <QString>

// A transaction on the program's connection that rolls back unless committed.
//
// Each transaction carries a booking id of its own. A save that writes
// journal rows stores it on them (JournalRecord::booking) and commits with
// commitBooking(): when the line to a database server breaks during the
// commit, so that nobody knows whether the server took it, the connection is
// made again and the journal asked, instead of leaving the operator to guess
// or to book the same payment twice.
class Transaction {
public:
    Transaction() = default;
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Status begin();
    // A commit whose outcome is unknown (the line broke) is an error that
    // says so.
    Status commit();
    // Commits a save whose journal rows carry booking(). When the outcome is
    // unknown: reconnects (to whichever server now takes writes), waits until
    // the server has finished with the old session (when it is the same
    // server: on another, a promoted standby, the old session is not there),
    // and looks the booking up. Booked: success, and
    // confirmedAfterReconnect() tells it. Not booked: an error saying so.
    // Cannot be checked now: an error saying that, with the booking id.
    Status commitBooking();
    void rollback();
    bool isActive() const { return m_active; }

    QString booking() const { return m_booking; }
    bool confirmedAfterReconnect() const { return m_confirmedAfterReconnect; }

    static const QString kCommitUnknown;    // the line broke during the commit
    static const QString kNotBooked;        // ... and the save is not in the database
    static const QString kBookingUnchecked; // ... and it cannot be checked now (%1: booking id)

private:
    enum class CommitResult { Committed, Failed, Unknown };
    CommitResult commitOnce(QString *error);

    bool m_active = false;
    QString m_booking;
    qint64 m_session = 0; // the server's id of the session the transaction ran in
    QString m_instance;   // ... and which server that was (Database::serverInstance)
    bool m_confirmedAfterReconnect = false;
};
