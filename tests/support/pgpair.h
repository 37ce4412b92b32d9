#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL primary and a standby streaming from it, made for one test by
// scripts/with-postgres-pair.sh in a temporary folder on two loopback ports
// (as the user postgres when run as root), stopped and removed when the
// object goes. Synchronous (the primary waits for the standby's disk before
// a commit returns) unless VADAZORED_TEST_PG_STANDBY=async.
//
// What a failover needs of it: the processes to freeze and kill, and the
// standby to promote.
class PgPair {
public:
    PgPair();
    ~PgPair();
    PgPair(const PgPair &) = delete;
    PgPair &operator=(const PgPair &) = delete;

    // Whether PostgreSQL's server programs are installed (the Debian package
    // postgresql): without them the tests that need a pair skip.
    static bool installed();

    // Why the pair could not be made (PostgreSQL missing, say); empty once
    // it runs.
    QString error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    bool synchronous() const { return m_synchronous; }

    // libpq connection strings to the server's database "postgres" as its
    // superuser: each server alone, and both, primary first.
    QString primary() const { return m_primary; }
    QString standby() const { return m_standby; }
    QString both() const { return m_both; }

    // Runs a statement as the superuser on one server (or the standby's
    // conninfo...) and answers the first column of the first row; an empty
    // string on failure, with the reason in *error.
    static QString scalar(const QString &conninfo, const QString &statement, QString *error = nullptr);

    // The primary's postmaster and every process it started.
    QList<qint64> primaryProcesses() const;
    // Stops them all at once and kills them (SIGKILL), as when the server's
    // machine dies; returns once none of them runs.
    bool killPrimary();
    // The standby's process that receives the primary's log, and the
    // primary's that sends it (0 when there is none).
    qint64 walReceiver() const;
    qint64 walSender() const;
    // Promotes the standby and waits until it takes writes.
    bool promoteStandby(QString *error);

private:
    QString script() const;

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_error;
    bool m_synchronous = true;
    QString m_primary, m_standby, m_both;
};
