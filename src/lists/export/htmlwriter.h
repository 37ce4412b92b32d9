#pragma once

#include "lists/export/formatwriter.h"
#include "lists/export/outputbuffer.h"

namespace listexport {

// An HTML page in UTF-8 holding one table: the title row, the records and the
// yellow footer row, in the grid's font, every cell centred as in the grid.
// Markup characters in a cell are escaped; a line break in a cell is a <br>.
class HtmlWriter : public FormatWriter {
public:
    HtmlWriter(QIODevice *device, const Look &look, const QString &title);

    Status begin(const QList<Column> &columns) override;
    Status record(const QList<Cell> &cells) override;
    Result<Outcome> end(const QList<Cell> &footer) override;

private:
    void appendCell(const QString &text, bool footer, bool rightAligned);
    // A record's text that a spreadsheet would take for a formula.
    void appendTextCell(const QString &text);
    Status check() const;

    OutputBuffer m_out;
    Look m_look;
    QString m_title;
    QList<Column> m_columns;
    QString m_footerCentred;
    QString m_footerRight;
    QString m_row;
};

} // namespace listexport
