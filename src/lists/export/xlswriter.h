#pragma once

#include "lists/export/formatwriter.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace listexport {

class OutputBuffer;
class SharedStringTable;

// An Excel 97 workbook (BIFF8 in a compound file). Each worksheet starts with
// the title row; a list longer than a worksheet's 65,536 rows goes on in the
// next worksheet, and the footer row stands on the last one, after at least
// one record when there are records. Amounts, sums and counts are numbers,
// other cells text; an empty field leaves its cell empty. The footer row is
// shaded in the footer colour and every cell centred, as in the grid; a text
// of several lines keeps them (as LF, Excel's line break) and wraps.
//
// The worksheets and the string table are written to temporary files in
// tempFolder as the rows come, since the workbook's first part must know
// their sizes; end() puts the workbook together from them. Memory stays the
// same however long the list is.
class XlsWriter : public FormatWriter {
public:
    // keepGoing is asked now and then while the workbook is put together;
    // false cancels.
    XlsWriter(QIODevice *device, const QString &tempFolder, const Look &look, std::function<bool()> keepGoing);
    ~XlsWriter() override;

    Status begin(const QList<Column> &columns) override;
    Status record(const QList<Cell> &cells) override;
    Result<Outcome> end(const QList<Cell> &footer) override;

private:
    struct Sheet {
        QString name;
        qint64 offset; // of its BOF in the file of worksheets
    };
    enum class RowKind { Title, Record, Footer };

    Status startSheet();
    void closeSheet();
    Status writeRecord(const QList<Cell> &cells, bool last);
    Status writeRow(const QList<Cell> &cells, RowKind kind);
    Status writeCell(int column, const Cell &cell, RowKind kind);
    void writeNumber(int column, quint16 xf, Money value);
    void noteWidth(int column, const QString &text);
    QByteArray globalsHead() const;
    Status sheetsFailed() const;

    QIODevice *m_device;
    QString m_tempFolder;
    Look m_look;
    std::function<bool()> m_keepGoing;

    std::unique_ptr<QTemporaryFile> m_sheetFile;
    std::unique_ptr<QTemporaryFile> m_stringFile;
    std::unique_ptr<OutputBuffer> m_sheets;
    std::unique_ptr<SharedStringTable> m_strings;

    QList<Column> m_columns;
    QList<Sheet> m_sheetList;
    int m_row = 0;               // next row of the current worksheet
    qint64 m_colInfoAt = 0;      // where the current worksheet's column widths stand
    qint64 m_dimensionsAt = 0;   // and its used range
    QList<int> m_widths;         // widest text of each column in the current worksheet
    std::optional<QList<Cell>> m_pending; // the latest record, written once the next one (or the end) is known
};

} // namespace listexport
