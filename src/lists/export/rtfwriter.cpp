#include "lists/export/rtfwriter.h"

#include "base/textcodec.h"
#include "lists/export/formulatext.h"

namespace listexport {

namespace {

// A4 landscape with 1/2 inch margins, in twips.
constexpr int kPageWidth = 16838;
constexpr int kPageHeight = 11906;
constexpr int kMargin = 720;

void appendText(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x80) {
            if (c == u'\\' || c == u'{' || c == u'}')
                out.append('\\');
            out.append(char(c));
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append("\\line ");
        } else if (c < 0x20) {
            out.append(' ');
        } else {
            // One escape per UTF-16 unit, a signed 16-bit number, followed by
            // one fallback character for readers without Unicode (\uc1).
            out.append("\\u");
            out.append(QByteArray::number(int(qint16(c))));
            out.append('?');
        }
    }
}

// The name of a font in the font table: GBK bytes as \'hh, as the table's
// character set (134, GB2312) says.
QByteArray fontName(const QString &family)
{
    const QByteArray bytes = textcodec::encode(family, textcodec::Encoding::Gbk);
    QByteArray out;
    for (const char byte : bytes) {
        const uchar b = uchar(byte);
        if (b >= 0x20 && b < 0x80 && b != ';' && b != '\\' && b != '{' && b != '}') {
            out.append(char(b));
        } else {
            out.append("\\'");
            out.append(QByteArray::number(b, 16).rightJustified(2, '0'));
        }
    }
    return out;
}

// "#RRGGBB" as an RTF colour table entry; yellow when the text is not one.
QByteArray colourEntry(const QString &colour)
{
    bool ok = colour.size() == 7 && colour.startsWith(u'#');
    const uint rgb = ok ? colour.mid(1).toUInt(&ok, 16) : 0;
    const uint value = ok ? rgb : 0xFFFF00;
    return QByteArray("\\red") + QByteArray::number((value >> 16) & 0xFF) + "\\green"
           + QByteArray::number((value >> 8) & 0xFF) + "\\blue" + QByteArray::number(value & 0xFF) + ';';
}

QByteArray rowDefinition(qsizetype columns, bool shaded)
{
    QByteArray row = "\\trowd\\trgaph60\\trleft0\\trqc";
    const int usable = kPageWidth - 2 * kMargin;
    const int width = columns > 0 ? int(usable / columns) : usable;
    for (qsizetype c = 0; c < columns; ++c) {
        row += "\\clvertalc\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
               "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        if (shaded)
            row += "\\clcbpat2";
        row += "\\cellx" + QByteArray::number(width * (c + 1));
    }
    row += "\n\\pard\\intbl\\qc ";
    return row;
}

} // namespace

RtfWriter::RtfWriter(QIODevice *device, const Look &look) : m_out(device), m_look(look) {}

Status RtfWriter::begin(const QList<Column> &columns)
{
    m_columns = columns;
    m_rowStart = rowDefinition(columns.size(), false);
    m_footerStart = rowDefinition(columns.size(), true);

    // Font size in half points, from the grid's pixels at 96 pixels an inch.
    const int halfPoints = qMax(2, (m_look.fontPixels * 72 * 2 + 48) / 96);
    QByteArray head = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    head += fontName(m_look.fontFamily);
    head += ";}}\n{\\colortbl;\\red0\\green0\\blue0;" + colourEntry(m_look.footerColour) + "}\n";
    head += "\\paperw" + QByteArray::number(kPageWidth) + "\\paperh" + QByteArray::number(kPageHeight)
            + "\\margl" + QByteArray::number(kMargin) + "\\margr" + QByteArray::number(kMargin) + "\\margt"
            + QByteArray::number(kMargin) + "\\margb" + QByteArray::number(kMargin) + "\\landscape\n";
    head += "\\plain\\f0\\fs" + QByteArray::number(halfPoints) + "\n";
    m_out.append(head);

    QList<Cell> titles;
    for (const Column &column : columns)
        titles.append(Cell{column.title, std::nullopt, false});
    appendRow(m_rowStart, titles, false);
    return check();
}

Status RtfWriter::record(const QList<Cell> &cells)
{
    appendRow(m_rowStart, cells, false);
    return check();
}

Result<Outcome> RtfWriter::end(const QList<Cell> &footer)
{
    appendRow(m_footerStart, footer, true);
    m_out.append("\\pard\\par\n}\n");
    m_out.flush();
    if (Status ok = check(); !ok)
        return ok.error();
    return Outcome::Written;
}

void RtfWriter::appendRow(const QByteArray &rowStart, const QList<Cell> &cells, bool footer)
{
    m_row = rowStart;
    bool right = false;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const bool wantRight = footer && m_columns.value(c).footerRightAligned;
        if (wantRight != right) {
            m_row += wantRight ? "\\qr " : "\\qc ";
            right = wantRight;
        }
        // A text that a spreadsheet would take for a formula goes after the
        // mark of text (no other mark is read from a document).
        if (!footer && readAsFormula(cells[c]))
            appendText(m_row, u'\'' + cells[c].text);
        else if (!cells[c].null)
            appendText(m_row, cells[c].text);
        m_row += "\\cell ";
    }
    m_row += "\\row\n";
    m_out.append(m_row);
}

Status RtfWriter::check() const
{
    if (m_out.failed())
        return Error{m_out.errorString()};
    return {};
}

} // namespace listexport
