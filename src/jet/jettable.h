#pragma once

#include "base/result.h"
#include "jet/jetcell.h"

#include <QList>
#include <QString>

#include <memory>

struct MdbHandleOwner;
struct S_MdbTableDef;

// One table of an Access (Jet 4) file, read row by row in the order the file
// keeps them. Made by JetFile::table().
class JetTable {
public:
    ~JetTable();
    JetTable(const JetTable &) = delete;
    JetTable &operator=(const JetTable &) = delete;

    QString name() const;
    const QList<JetColumn> &columns() const;
    // The position of the column of that name (exactly as the file spells
    // it), -1 when the table has none.
    int columnIndex(const QString &name) const;
    // The number of rows the table's definition records.
    qint64 recordedRows() const;

    // Reads the next row into cells, one per column. False after the last
    // row; an error when the rows read do not add up to the rows the table
    // records (the reader passed over rows it could not read).
    Result<bool> next(QList<JetCell> &cells);
    // How many rows next() has read.
    qint64 rowsRead() const;

private:
    friend class JetFile;
    // Takes over the table's definition, read with its columns.
    static std::unique_ptr<JetTable> open(std::shared_ptr<MdbHandleOwner> handle, S_MdbTableDef *definition);
    struct Private;
    explicit JetTable(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
