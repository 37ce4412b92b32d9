#include "lists/export/xlswriter.h"

#include "lists/export/biff.h"
#include "lists/export/compoundfile.h"
#include "lists/export/outputbuffer.h"
#include "lists/export/sharedstringtable.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <climits>
#include <cstring>

namespace listexport {

namespace {

// Cell formats (indexes of XF records): 0 to 14 are the style formats every
// workbook carries, then the cell formats this writer uses.
constexpr quint16 kXfCentred = 15;
constexpr quint16 kXfFooterCentred = 16;
constexpr quint16 kXfFooterRight = 17;
constexpr quint16 kXfCentredWrapped = 18; // a text of several lines
constexpr int kStyleXfs = 15;

// Horizontal alignment and vertical alignment of an XF.
constexpr quint8 kAlignCentre = 2;
constexpr quint8 kAlignRight = 3;
constexpr quint8 kAlignBottom = 2;

// Colours of the default palette, by index, for the footer's shading.
struct PaletteColour {
    quint16 index;
    uint rgb;
};
constexpr PaletteColour kPalette[] = {
    {8, 0x000000},  {9, 0xFFFFFF},  {10, 0xFF0000}, {11, 0x00FF00}, {12, 0x0000FF}, {13, 0xFFFF00},
    {14, 0xFF00FF}, {15, 0x00FFFF}, {22, 0xC0C0C0}, {23, 0x808080}, {43, 0xFFFF99}, {51, 0xFFCC00},
};
constexpr quint16 kYellow = 13;
constexpr quint16 kSystemForeground = 0x40;
constexpr quint16 kSystemBackground = 0x41;

// Column widths, in characters.
constexpr int kMinWidth = 6;
constexpr int kMaxWidth = 60;

class Record {
public:
    explicit Record(quint16 type)
    {
        put16(type);
        put16(0); // data size, set by bytes()
    }
    Record &put8(quint8 v)
    {
        m_bytes.append(char(v));
        return *this;
    }
    Record &put16(quint16 v)
    {
        char raw[2];
        qToLittleEndian(v, raw);
        m_bytes.append(raw, 2);
        return *this;
    }
    Record &put32(quint32 v)
    {
        char raw[4];
        qToLittleEndian(v, raw);
        m_bytes.append(raw, 4);
        return *this;
    }
    // A string with a one-byte length (sheet and font names).
    Record &shortString(const QString &text)
    {
        const QString cut = text.left(255);
        bool wide = false;
        for (const QChar c : cut)
            wide = wide || c.unicode() > 0xFF;
        put8(quint8(cut.size())).put8(wide ? 1 : 0);
        for (const QChar c : cut)
            wide ? put16(c.unicode()) : put8(quint8(c.unicode()));
        return *this;
    }
    QByteArray bytes()
    {
        qToLittleEndian(quint16(m_bytes.size() - 4), m_bytes.data() + 2);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

QByteArray bof(quint16 type)
{
    return Record(biff::kBof)
        .put16(0x0600) // BIFF8
        .put16(type)
        .put16(0x0DBB) // build
        .put16(0x07CC) // year
        .put32(0x000100C1)
        .put32(0x00000106)
        .bytes();
}

QByteArray xf(bool style, quint8 align, quint8 usedAttributes, bool filled, quint16 fillColour, bool wrap = false)
{
    Record r(biff::kXf);
    r.put16(0).put16(0);                       // font 0, number format 0 (General)
    r.put16(style ? 0xFFF5 : 0x0001);          // locked; a style XF has no parent
    r.put8(quint8(align | (wrap ? 0x08 : 0) | (kAlignBottom << 4)));
    r.put8(0);                                 // no rotation
    r.put8(0);                                 // no indent
    r.put8(quint8(usedAttributes));
    r.put32(0);                                // no borders
    r.put32(filled ? quint32(1) << 26 : 0);    // fill pattern: solid
    r.put16(quint16((filled ? fillColour : kSystemForeground) | (kSystemBackground << 7)));
    return r.bytes();
}

quint16 footerColourIndex(const QString &colour)
{
    bool ok = colour.size() == 7 && colour.startsWith(u'#');
    const uint rgb = ok ? colour.mid(1).toUInt(&ok, 16) : 0;
    if (!ok)
        return kYellow;
    quint16 best = kYellow;
    int bestDistance = INT_MAX;
    for (const PaletteColour &p : kPalette) {
        const int dr = int((rgb >> 16) & 0xFF) - int((p.rgb >> 16) & 0xFF);
        const int dg = int((rgb >> 8) & 0xFF) - int((p.rgb >> 8) & 0xFF);
        const int db = int(rgb & 0xFF) - int(p.rgb & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = p.index;
        }
    }
    return best;
}

// The width a text takes, in characters of the grid's font: a Chinese
// character takes two.
int textWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

// A value as an RK number when it is a whole number of yuan or of fen within
// 30 bits, which the format stores without loss.
std::optional<quint32> rkValue(Money value)
{
    constexpr qint64 kLimit = qint64(1) << 29;
    const qint64 units = value.units();
    if (units % Money::kUnitsPerYuan == 0) {
        const qint64 yuan = units / Money::kUnitsPerYuan;
        if (yuan >= -kLimit && yuan < kLimit)
            return (quint32(qint32(yuan)) << 2) | 0x2;
    }
    if (units % 100 == 0) {
        const qint64 fen = units / 100;
        if (fen >= -kLimit && fen < kLimit)
            return (quint32(qint32(fen)) << 2) | 0x3;
    }
    return std::nullopt;
}

Error fileError(const QString &what)
{
    return Error{QStringLiteral("无法写入临时文件：%1").arg(what)};
}

} // namespace

XlsWriter::XlsWriter(QIODevice *device, const QString &tempFolder, const Look &look,
                     std::function<bool()> keepGoing)
    : m_device(device), m_tempFolder(tempFolder), m_look(look), m_keepGoing(std::move(keepGoing))
{
}

XlsWriter::~XlsWriter() = default;

Status XlsWriter::begin(const QList<Column> &columns)
{
    if (columns.size() > biff::kMaxColumns)
        return Error{QStringLiteral("列表有%1列，Excel工作表最多容纳%2列").arg(columns.size()).arg(biff::kMaxColumns)};
    m_columns = columns;

    const QString pattern = QDir(m_tempFolder).filePath(QStringLiteral(".vadazored-export-XXXXXX.tmp"));
    m_sheetFile = std::make_unique<QTemporaryFile>(pattern);
    m_stringFile = std::make_unique<QTemporaryFile>(pattern);
    if (!m_sheetFile->open())
        return Error{QStringLiteral("无法创建临时文件“%1”：%2")
                         .arg(QDir::toNativeSeparators(pattern), m_sheetFile->errorString())};
    if (!m_stringFile->open())
        return Error{QStringLiteral("无法创建临时文件“%1”：%2")
                         .arg(QDir::toNativeSeparators(pattern), m_stringFile->errorString())};
    m_sheets = std::make_unique<OutputBuffer>(m_sheetFile.get());
    m_strings = std::make_unique<SharedStringTable>(m_stringFile.get());
    return startSheet();
}

Status XlsWriter::record(const QList<Cell> &cells)
{
    if (m_pending) {
        if (Status written = writeRecord(*m_pending, false); !written)
            return written;
    }
    m_pending = cells;
    return sheetsFailed();
}

Result<Outcome> XlsWriter::end(const QList<Cell> &footer)
{
    if (m_pending) {
        if (Status written = writeRecord(*m_pending, true); !written)
            return written.error();
        m_pending.reset();
    }
    if (m_row >= biff::kMaxRows) {
        if (Status started = startSheet(); !started)
            return started.error();
    }
    if (Status written = writeRow(footer, RowKind::Footer); !written)
        return written.error();
    closeSheet();
    if (Status finished = m_strings->finish(); !finished)
        return fileError(finished.errorText());
    m_sheets->flush();
    if (Status failed = sheetsFailed(); !failed)
        return failed.error();

    // The workbook globals: everything up to the sheet list, the sheet list
    // (whose positions are known once the globals' size is), the strings.
    QByteArray head = globalsHead();
    QList<qsizetype> positionAt;
    for (const Sheet &sheet : std::as_const(m_sheetList)) {
        positionAt.append(head.size() + 4);
        head += Record(biff::kBoundSheet).put32(0).put8(0).put8(0).shortString(sheet.name).bytes();
    }
    const qint64 sstPosition = head.size();
    const QByteArray extSst = m_strings->extSst(quint32(sstPosition));
    const QByteArray eof = Record(biff::kEof).bytes();
    const qint64 globalsSize = head.size() + m_strings->size() + extSst.size() + eof.size();
    const qint64 streamSize = globalsSize + m_sheets->position();
    if (streamSize > CompoundFile::kMaxStreamSize)
        return Error{QStringLiteral("列表太长，Excel文件最大2 GB，请分段导出")};
    for (qsizetype i = 0; i < m_sheetList.size(); ++i)
        qToLittleEndian(quint32(globalsSize + m_sheetList[i].offset), head.data() + positionAt[i]);

    const CompoundFile file(QStringLiteral("Workbook"), quint32(streamSize));
    OutputBuffer out(m_device);
    out.append(file.header());
    out.append(head);
    if (!out.copyFrom(m_stringFile.get(), m_keepGoing))
        return out.failed() ? Result<Outcome>(Error{out.errorString()}) : Outcome::Cancelled;
    out.append(extSst);
    out.append(eof);
    if (!out.copyFrom(m_sheetFile.get(), m_keepGoing))
        return out.failed() ? Result<Outcome>(Error{out.errorString()}) : Outcome::Cancelled;
    out.appendZeros(file.padding());
    file.writeTail(out);
    out.flush();
    if (out.failed())
        return Error{out.errorString()};
    return Outcome::Written;
}

Status XlsWriter::startSheet()
{
    if (!m_sheetList.isEmpty())
        closeSheet();
    m_sheetList.append(Sheet{QStringLiteral("Sheet%1").arg(m_sheetList.size() + 1), m_sheets->position()});
    m_sheets->append(bof(biff::kWorksheet));
    m_colInfoAt = m_sheets->position();
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        m_sheets->append(Record(biff::kColInfo).put16(0).put16(0).put16(0).put16(0).put16(0).put16(0).bytes());
    m_dimensionsAt = m_sheets->position();
    m_sheets->append(Record(biff::kDimensions).put32(0).put32(0).put16(0).put16(0).put16(0).bytes());
    m_row = 0;
    m_widths = QList<int>(m_columns.size(), kMinWidth);

    QList<Cell> titles;
    for (const Column &column : std::as_const(m_columns))
        titles.append(Cell{column.title, std::nullopt, false});
    return writeRow(titles, RowKind::Title);
}

void XlsWriter::closeSheet()
{
    const bool first = m_sheetList.size() == 1;
    // Grid lines, headers, zeros, outline symbols; the first sheet is the
    // selected and active one.
    const quint16 options = first ? 0x06B6 : 0x00B6;
    m_sheets->append(Record(biff::kWindow2)
                         .put16(options)
                         .put16(0)
                         .put16(0)
                         .put16(kSystemForeground)
                         .put16(0)
                         .put16(0)
                         .put16(0)
                         .put16(0)
                         .put16(0)
                         .bytes());
    m_sheets->append(Record(biff::kEof).bytes());

    QByteArray widths;
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const int characters = qBound(kMinWidth, m_widths[c] + 2, kMaxWidth);
        widths += Record(biff::kColInfo)
                      .put16(quint16(c))
                      .put16(quint16(c))
                      .put16(quint16(characters * 256))
                      .put16(kXfCentred)
                      .put16(0)
                      .put16(0)
                      .bytes();
    }
    m_sheets->patch(m_colInfoAt, widths);
    m_sheets->patch(m_dimensionsAt, Record(biff::kDimensions)
                                        .put32(0)
                                        .put32(quint32(m_row))
                                        .put16(0)
                                        .put16(quint16(m_columns.size()))
                                        .put16(0)
                                        .bytes());
}

Status XlsWriter::writeRecord(const QList<Cell> &cells, bool last)
{
    // A full worksheet goes on in a new one; the last record does not take
    // a worksheet's last row, so that the footer follows it.
    if (m_row >= biff::kMaxRows || (last && m_row == biff::kMaxRows - 1)) {
        if (Status started = startSheet(); !started)
            return started;
    }
    return writeRow(cells, RowKind::Record);
}

Status XlsWriter::writeRow(const QList<Cell> &cells, RowKind kind)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (Status written = writeCell(int(c), cells[c], kind); !written)
            return written;
    }
    ++m_row;
    return sheetsFailed();
}

Status XlsWriter::writeCell(int column, const Cell &cell, RowKind kind)
{
    quint16 xf = kXfCentred;
    if (kind == RowKind::Footer)
        xf = m_columns.value(column).footerRightAligned ? kXfFooterRight : kXfFooterCentred;

    char raw[18];
    qToLittleEndian(quint16(m_row), raw + 4);
    qToLittleEndian(quint16(column), raw + 6);
    qToLittleEndian(xf, raw + 8);

    if (cell.null || (!cell.number && cell.text.isEmpty())) {
        // An empty cell; in the footer it keeps the row's shading.
        if (kind == RowKind::Footer) {
            qToLittleEndian(biff::kBlank, raw);
            qToLittleEndian(quint16(6), raw + 2);
            m_sheets->append(raw, 10);
        }
        return {};
    }
    if (cell.number) {
        writeNumber(column, xf, *cell.number);
        noteWidth(column, cell.text.isEmpty() ? cell.number->toString() : cell.text);
        return {};
    }
    if (cell.text.size() > SharedStringTable::kMaxChars) {
        return Error{QStringLiteral("“%1”列有一项内容长%2个字符，Excel单元格最多容纳%3个字符")
                         .arg(m_columns.value(column).title)
                         .arg(cell.text.size())
                         .arg(SharedStringTable::kMaxChars)};
    }
    quint32 index;
    if (cell.text.contains(u'\n') || cell.text.contains(u'\r')) {
        // A text typed on several lines keeps its lines, with Excel's line
        // break (LF), in a cell that wraps.
        QString lines = cell.text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(u'\r', u'\n');
        index = m_strings->add(lines);
        if (kind != RowKind::Footer)
            qToLittleEndian(kXfCentredWrapped, raw + 8);
    } else {
        index = m_strings->add(cell.text);
    }
    qToLittleEndian(biff::kLabelSst, raw);
    qToLittleEndian(quint16(10), raw + 2);
    qToLittleEndian(index, raw + 10);
    m_sheets->append(raw, 14);
    noteWidth(column, cell.text);
    return {};
}

void XlsWriter::writeNumber(int column, quint16 xf, Money value)
{
    char raw[18];
    qToLittleEndian(quint16(m_row), raw + 4);
    qToLittleEndian(quint16(column), raw + 6);
    qToLittleEndian(xf, raw + 8);
    if (const std::optional<quint32> rk = rkValue(value)) {
        qToLittleEndian(biff::kRk, raw);
        qToLittleEndian(quint16(10), raw + 2);
        qToLittleEndian(*rk, raw + 10);
        m_sheets->append(raw, 14);
        return;
    }
    // units / 10000 in binary floating point: the double nearest the amount.
    const double number = double(value.units()) / double(Money::kUnitsPerYuan);
    quint64 bits;
    std::memcpy(&bits, &number, sizeof bits);
    qToLittleEndian(biff::kNumber, raw);
    qToLittleEndian(quint16(14), raw + 2);
    qToLittleEndian(bits, raw + 10);
    m_sheets->append(raw, 18);
}

void XlsWriter::noteWidth(int column, const QString &text)
{
    int &widest = m_widths[column];
    if (widest >= kMaxWidth || text.size() * 2 <= widest)
        return;
    widest = qMax(widest, textWidth(text));
}

QByteArray XlsWriter::globalsHead() const
{
    QByteArray head = bof(biff::kGlobals);
    head += Record(biff::kCodePage).put16(biff::kUtf16CodePage).bytes();
    head += Record(biff::kWindow1)
                .put16(0x0168)
                .put16(0x001E)
                .put16(0x4000)
                .put16(0x2400)
                .put16(0x0038) // scroll bars and sheet tabs shown
                .put16(0)      // active sheet
                .put16(0)      // first visible tab
                .put16(1)      // selected sheets
                .put16(0x0258) // tab bar width ratio
                .bytes();

    // The grid's font, in twips (a pixel is 15 at 96 pixels an inch); the
    // format skips font index 4, so five records give 0 to 3 and 5.
    const quint16 height = quint16(qBound(20, m_look.fontPixels * 15, 8000));
    const QByteArray font = Record(biff::kFont)
                                .put16(height)
                                .put16(0)      // not italic, not struck out
                                .put16(0x7FFF) // automatic colour
                                .put16(400)    // normal weight
                                .put16(0)
                                .put8(0)
                                .put8(0)
                                .put8(134) // GB2312 character set
                                .put8(0)
                                .shortString(m_look.fontFamily)
                                .bytes();
    for (int i = 0; i < 5; ++i)
        head += font;

    head += xf(true, 0, 0x00, false, 0); // Normal
    for (int i = 1; i < kStyleXfs; ++i)
        head += xf(true, 0, 0xF4, false, 0);
    const quint16 fill = footerColourIndex(m_look.footerColour);
    constexpr quint8 kUsesAlignment = 0x10;
    constexpr quint8 kUsesFill = 0x40;
    head += xf(false, kAlignCentre, kUsesAlignment, false, 0);
    head += xf(false, kAlignCentre, kUsesAlignment | kUsesFill, true, fill);
    head += xf(false, kAlignRight, kUsesAlignment | kUsesFill, true, fill);
    head += xf(false, kAlignCentre, kUsesAlignment, false, 0, true);

    head += Record(biff::kStyle).put16(0x8000).put8(0).put8(0xFF).bytes(); // built-in "Normal"
    return head;
}

Status XlsWriter::sheetsFailed() const
{
    if (m_sheets->failed())
        return fileError(m_sheets->errorString());
    if (m_strings->failed())
        return fileError(m_strings->errorString());
    return {};
}

} // namespace listexport
