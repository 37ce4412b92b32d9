#pragma once

#include <QString>

// A PostgreSQL database of its own for one test, on the server that
// VADAZORED_TEST_PG names (a libpq connection string to a role that may
// create databases, as scripts/with-postgres.sh exports it). The database is
// created empty, under a name no other test or process uses, and dropped
// again, with whatever is still connected to it, when the object goes.
//
// Without VADAZORED_TEST_PG the PostgreSQL rows of a test skip:
//   if (engine == "PostgreSQL") VADAZORED_REQUIRE_POSTGRES();
class PgTestDatabase {
public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    // The server's connection string, empty when no test server is set.
    static QString serverConnectionString();
    static bool available() { return !serverConnectionString().isEmpty(); }

    // Whether the server's process of a session (pg_backend_pid) has ended
    // and so closed its line: the test server runs on this machine.
    static bool sessionProcessGone(qint64 pid);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    // The server's connection string with this database as dbname.
    QString connectionString() const;

private:
    QString m_name;
    QString m_error;
};

#define VADAZORED_REQUIRE_POSTGRES()                                                              \
    do {                                                                                          \
        if (!PgTestDatabase::available())                                                         \
            QSKIP("VADAZORED_TEST_PG names no PostgreSQL server (scripts/with-postgres.sh sets it)"); \
    } while (false)
