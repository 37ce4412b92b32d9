#pragma once

#include "base/money.h"
#include "base/result.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The list export of the journal and the recharge history: a whole list, in
// the grid's order, written to a text, CSV, HTML, RTF or Excel file with a
// title row before the records and the footer row after them.
namespace listexport {

// The file types of the save dialog, by their position in its type list
// ("文本|*.TXT|CSV|*.CSV|HTLM|*.HTM|RTF|*.RTF|XLS|*.XLS").
enum class Format { Text = 1, Csv = 2, Html = 3, Rtf = 4, Xls = 5 };

// The save dialog's types, in order, as the file dialog takes them.
QStringList fileTypes();
// The extension a format writes, in lower case: "txt", "csv", "htm", "rtf", "xls".
QString extension(Format format);
// The name written for the name chosen: when its last three characters are
// not the format's extension (letter case ignored), "." and the extension are
// appended ("abc" -> "abc.xls"; "abc.XLS" and "abcxls" stay).
QString completedName(const QString &chosen, Format format);

// One cell of a record, as the grid shows it.
struct Cell {
    QString text;                // the text the grid shows ("08:05:03" for a time)
    std::optional<Money> number; // money fields: the value, which the Excel file holds as a number
    bool null = false;           // the field holds no value: an empty cell
};

enum class FooterKind { Empty, Text, Sum, CountNonNull };

struct Column {
    QString title;                      // the grid's caption of the column
    FooterKind footer = FooterKind::Empty;
    QString footerText;                 // FooterKind::Text
    bool footerRightAligned = false;    // "合计金额" stands right-aligned in the journal
};

// The grid's look, carried into the HTML and RTF files.
struct Look {
    QString fontFamily = QStringLiteral("宋体");
    int fontPixels = 12;
    QString footerColour = QStringLiteral("#FFFF00"); // the yellow footer
};

// The records in the grid's current order, read as they are written so that
// memory does not grow with the list.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The next record, or nullopt after the last one. An error ends the export.
    virtual Result<std::optional<QList<Cell>>> next() = 0;
};

enum class Outcome { Written, Cancelled };

struct Options {
    Look look;
    // Called now and then with the records written so far (every 1,024
    // records, after the last one, and while an Excel file is put together
    // from its parts); false cancels. Called on the thread that runs write().
    std::function<bool(qint64 rowsWritten)> progress;
};

// Writes title row, every record of rows, and the footer row, whose sums and
// counts are worked out from the very records written (so the two always
// agree). The file is written under a temporary name beside path and renamed
// over path only when complete: a cancelled or failed export leaves no file
// behind and an existing file at path untouched. The error of a failed export
// is the row source's own, or names the file and the reason.
//
// Text and CSV are GB18030; HTML is UTF-8; RTF is ASCII with \uN escapes;
// XLS is an Excel 97 workbook whose worksheets hold 65,536 rows each: a
// longer list goes on in further worksheets, each with the title row, and the
// footer row stands on the last one.
Result<Outcome> write(const QString &path, Format format, const QList<Column> &columns, RowSource &rows,
                      const Options &options = {});

// The errors of an export whose file cannot be made, or written, with the
// system's reason.
QString cannotCreate(const QString &path, const QString &reason);
QString cannotWrite(const QString &path, const QString &reason);

} // namespace listexport
