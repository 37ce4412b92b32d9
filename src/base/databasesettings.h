#pragma once

#include "base/result.h"

#include <QList>
#include <QString>

#include <utility>

class IniFile;

// Which database the program works on, from the section [数据库] of myini.ini.
//
// Without the section (or without its key engine) the program keeps its own
// SQLite file of the data folder. engine=PostgreSQL names a server in
// libpq's own terms: the keys host, port, dbname and user, and/or conninfo, a
// libpq connection string ("host=10.0.0.5 dbname=vadazored" or
// "postgresql://kasse@10.0.0.5/vadazored"); a key given on its own line wins
// over the same parameter in conninfo. Whatever is not given is left to libpq:
// its defaults and the environment (PGHOST, PGPORT, PGUSER, ...).
//
// Several servers are named as libpq names them, in comma-separated lists
// (host=10.0.0.5,10.0.0.6 port=5432,5432): a primary and its standby. The
// connection that saves then goes to whichever of them accepts writes
// (target_session_attrs=read-write, unless the section says otherwise). The
// key 读取 says where the reading connections (lists, finds, exports,
// reports, the ledger check) go: 读取=standby to a standby when one is
// reachable (target_session_attrs=prefer-standby), otherwise, and by default,
// where the saves go.
//
// A password is never read from myini.ini: it comes from ~/.pgpass or
// PGPASSWORD. A section that names one is refused, and so is anything the
// reader does not know, so that a typing error never sends a counter to the
// wrong database.
struct DatabaseSettings {
    enum class Engine { SQLite, PostgreSQL };
    using Parameter = std::pair<QString, QString>; // libpq keyword, value

    enum class Reading { Primary, Standby };

    Engine engine = Engine::SQLite;
    Reading reading = Reading::Primary;
    // The libpq parameters given, each keyword once, in the order first given.
    QList<Parameter> parameters;

    // The value of a parameter, empty when it is not given.
    QString parameter(const QString &keyword) const;

    // How many servers the parameters name (host or hostaddr lists); 1 when
    // they name none (libpq's default).
    int serverCount() const;

    // The parameters as one libpq connection string, every value quoted:
    // host='10.0.0.5' dbname='vadazored'. Empty when none is given.
    QString connectionString() const;

    // Reads the section from myini.ini of the data folder. A missing file
    // or section means SQLite.
    static Result<DatabaseSettings> read();
    static Result<DatabaseSettings> fromIni(const IniFile &ini);

    // A libpq connection string, in keyword=value form or as a postgresql://
    // URI, split into its parameters (the URI's parts under libpq's keywords).
    static Result<QList<Parameter>> parseConnectionString(const QString &text);
};
