#pragma once

#include "lists/export/formatwriter.h"
#include "lists/export/outputbuffer.h"

#include <QByteArray>

namespace listexport {

// An RTF document holding one table on an A4 landscape page: the title row,
// the records and the footer row shaded in the footer colour, in the grid's
// font, cells centred as in the grid. The file is plain ASCII: characters
// beyond it are \uN escapes, "\", "{" and "}" are escaped, a tab or line
// break in a cell is \tab or \line.
class RtfWriter : public FormatWriter {
public:
    RtfWriter(QIODevice *device, const Look &look);

    Status begin(const QList<Column> &columns) override;
    Status record(const QList<Cell> &cells) override;
    Result<Outcome> end(const QList<Cell> &footer) override;

private:
    void appendRow(const QByteArray &rowStart, const QList<Cell> &cells, bool footer);
    Status check() const;

    OutputBuffer m_out;
    Look m_look;
    QList<Column> m_columns;
    QByteArray m_rowStart;    // row definition of the title row and records
    QByteArray m_footerStart; // the same, shaded
    QByteArray m_row;
};

} // namespace listexport
