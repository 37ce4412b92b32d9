#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

#include <memory>

class JetTable;
struct MdbHandleOwner;

// An Access database file in the Jet 4 format (Access 2000 to 2003), opened
// read-only through mdbtools' libmdb. The file is never written.
//
// A Jet 4 database password is no obstacle: it only guards the file against
// Access itself; the pages are readable without it, and mdbtools reads them.
class JetFile {
public:
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    // Opens the file at path. An error, saying why, when it is no Jet 4
    // database or its catalogue cannot be read.
    static Result<std::unique_ptr<JetFile>> open(const QString &path);

    QString path() const { return m_path; }
    // The tables of the database (not the system's own).
    QStringList tables() const;
    // The table of that name, exactly as the file spells it.
    Result<std::unique_ptr<JetTable>> table(const QString &name) const;

private:
    JetFile(const QString &path, std::shared_ptr<MdbHandleOwner> handle);
    QString m_path;
    std::shared_ptr<MdbHandleOwner> m_handle;
};
