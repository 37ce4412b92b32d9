#pragma once

#include "lists/export/listexport.h"

class QIODevice;

namespace listexport {

// The writer of one file format. It receives the title row, then every
// record, then the footer row, and writes them to the file it was made for.
class FormatWriter {
public:
    virtual ~FormatWriter() = default;
    // The title row: the columns' captions.
    virtual Status begin(const QList<Column> &columns) = 0;
    // One record, with one cell per column.
    virtual Status record(const QList<Cell> &cells) = 0;
    // The footer row (a sum or count cell carries its figure as number, an
    // empty footer cell is null) and whatever the format puts after it. A
    // writer that still has work to do after the last row may be cancelled.
    virtual Result<Outcome> end(const QList<Cell> &footer) = 0;
};

} // namespace listexport
