#pragma once

#include "lists/export/formatwriter.h"
#include "lists/export/outputbuffer.h"

namespace listexport {

// The two line formats, in the GBK family (GB18030, so that a character
// outside GBK is kept, not turned into "?"); rows are separated by CR LF, with
// no line end after the last row.
//  - Text: cells separated by one tab, as they stand.
//  - CSV: every cell in double quotes with a quote inside doubled, cells
//    separated by ";".
// A line break or tab inside a cell becomes one blank, so that a row stays one
// line and a cell one field. A text cell that a spreadsheet would read as a
// formula (it begins with "=", "+", "-", "@", a tab or a carriage return) is
// written after a "'", so that it reads as text; amounts stay numbers.
class DelimitedWriter : public FormatWriter {
public:
    enum class Style { Text, Csv };
    DelimitedWriter(QIODevice *device, Style style);

    Status begin(const QList<Column> &columns) override;
    Status record(const QList<Cell> &cells) override;
    Result<Outcome> end(const QList<Cell> &footer) override;

private:
    void startRow();
    void appendCell(const QString &text);
    Status flushText(bool force);

    OutputBuffer m_out;
    Style m_style;
    QString m_text; // rows not yet encoded
    bool m_firstRow = true;
};

} // namespace listexport
