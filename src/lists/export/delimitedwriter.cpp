#include "lists/export/delimitedwriter.h"

#include "base/textcodec.h"
#include "lists/export/formulatext.h"

namespace listexport {

namespace {

// Rows are encoded in batches of about this many characters.
constexpr qsizetype kEncodeBatch = 64 * 1024;

bool isBreak(char16_t c)
{
    return c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

DelimitedWriter::DelimitedWriter(QIODevice *device, Style style) : m_out(device), m_style(style)
{
    m_text.reserve(kEncodeBatch + 4096);
}

Status DelimitedWriter::begin(const QList<Column> &columns)
{
    startRow();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c > 0)
            m_text.append(m_style == Style::Csv ? u';' : u'\t');
        appendCell(columns[c].title);
    }
    return flushText(false);
}

Status DelimitedWriter::record(const QList<Cell> &cells)
{
    startRow();
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            m_text.append(m_style == Style::Csv ? u';' : u'\t');
        if (cells[c].null)
            appendCell(QString());
        else if (readAsFormula(cells[c]))
            appendCell(u'\'' + cells[c].text); // the spreadsheets' mark of text
        else
            appendCell(cells[c].text);
    }
    return flushText(false);
}

Result<Outcome> DelimitedWriter::end(const QList<Cell> &footer)
{
    if (Status written = record(footer); !written)
        return written.error();
    if (Status flushed = flushText(true); !flushed)
        return flushed.error();
    return Outcome::Written;
}

void DelimitedWriter::startRow()
{
    if (!m_firstRow)
        m_text.append(u"\r\n");
    m_firstRow = false;
}

void DelimitedWriter::appendCell(const QString &text)
{
    const bool csv = m_style == Style::Csv;
    if (csv)
        m_text.append(u'"');
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const e = p + text.size();
    const char16_t *run = p;
    for (; p != e; ++p) {
        const char16_t c = *p;
        if (c > u'"')
            continue;
        if (isBreak(c)) {
            m_text.append(QStringView(run, p));
            m_text.append(u' ');
            // CR LF is one line break, so one blank.
            if (c == u'\r' && p + 1 != e && p[1] == u'\n')
                ++p;
            run = p + 1;
        } else if (csv && c == u'"') {
            m_text.append(QStringView(run, p + 1));
            m_text.append(u'"');
            run = p + 1;
        }
    }
    m_text.append(QStringView(run, e));
    if (csv)
        m_text.append(u'"');
}

Status DelimitedWriter::flushText(bool force)
{
    if (m_text.size() >= kEncodeBatch || (force && !m_text.isEmpty())) {
        m_out.append(textcodec::encode(m_text, textcodec::Encoding::Gbk));
        m_text.resize(0);
    }
    if (force)
        m_out.flush();
    if (m_out.failed())
        return Error{m_out.errorString()};
    return {};
}

} // namespace listexport
