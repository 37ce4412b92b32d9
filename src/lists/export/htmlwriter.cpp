#include "lists/export/htmlwriter.h"

#include "lists/export/formulatext.h"

namespace listexport {

namespace {

void appendEscaped(QString &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&': out.append(u"&amp;"); break;
        case u'<': out.append(u"&lt;"); break;
        case u'>': out.append(u"&gt;"); break;
        case u'"': out.append(u"&quot;"); break;
        case u'\'': out.append(u"&#39;"); break;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append(u"<br>");
            break;
        case u'\n': out.append(u"<br>"); break;
        default: out.append(c);
        }
    }
}

QString escaped(QStringView text)
{
    QString out;
    appendEscaped(out, text);
    return out;
}

} // namespace

HtmlWriter::HtmlWriter(QIODevice *device, const Look &look, const QString &title)
    : m_out(device), m_look(look), m_title(title)
{
}

Status HtmlWriter::begin(const QList<Column> &columns)
{
    m_columns = columns;
    m_footerCentred = QStringLiteral("<td bgcolor=\"%1\" align=\"center\">").arg(escaped(m_look.footerColour));
    m_footerRight = QStringLiteral("<td bgcolor=\"%1\" align=\"right\" style=\"text-align: right\">")
                        .arg(escaped(m_look.footerColour));
    const QString font = escaped(m_look.fontFamily);
    const QString colour = escaped(m_look.footerColour);
    QString head;
    head += u"<!DOCTYPE html>\n<html>\n<head>\n"
            u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            u"<title>";
    head += escaped(m_title);
    head += u"</title>\n<style>\n";
    head += QStringLiteral("table { border-collapse: collapse; font-family: '%1'; font-size: %2px; }\n")
                .arg(font)
                .arg(m_look.fontPixels);
    head += u"td { border: 1px solid #808080; padding: 1px 4px; text-align: center; white-space: pre; }\n";
    head += QStringLiteral("tr.footer td { background-color: %1; }\n").arg(colour);
    head += u"</style>\n</head>\n<body>\n";
    head += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n");
    m_out.append(head.toUtf8());

    m_row = QStringLiteral("<tr>");
    for (const Column &column : columns)
        appendCell(column.title, false, false);
    m_row += u"</tr>\n";
    m_out.append(m_row.toUtf8());
    return check();
}

Status HtmlWriter::record(const QList<Cell> &cells)
{
    m_row = QStringLiteral("<tr>");
    for (const Cell &cell : cells) {
        if (readAsFormula(cell))
            appendTextCell(cell.text);
        else
            appendCell(cell.null ? QString() : cell.text, false, false);
    }
    m_row += u"</tr>\n";
    m_out.append(m_row.toUtf8());
    return check();
}

Result<Outcome> HtmlWriter::end(const QList<Cell> &footer)
{
    m_row = QStringLiteral("<tr class=\"footer\">");
    for (qsizetype c = 0; c < footer.size(); ++c)
        appendCell(footer[c].null ? QString() : footer[c].text, true, m_columns.value(c).footerRightAligned);
    m_row += u"</tr>\n</table>\n</body>\n</html>\n";
    m_out.append(m_row.toUtf8());
    m_out.flush();
    if (Status ok = check(); !ok)
        return ok.error();
    return Outcome::Written;
}

void HtmlWriter::appendCell(const QString &text, bool footer, bool rightAligned)
{
    // The style sheet sets the look for browsers; the attributes repeat it
    // for spreadsheet programs, which read only those.
    if (!footer)
        m_row += u"<td align=\"center\">";
    else if (rightAligned)
        m_row += m_footerRight;
    else
        m_row += m_footerCentred;
    appendEscaped(m_row, text);
    m_row += u"</td>";
}

void HtmlWriter::appendTextCell(const QString &text)
{
    // In the text format (LibreOffice reads sdnum, Excel the style), so that
    // a spreadsheet does not take the text for a formula.
    m_row += u"<td align=\"center\" sdnum=\"2052;0;@\" style=\"mso-number-format:'\\@'\">";
    appendEscaped(m_row, text);
    m_row += u"</td>";
}

Status HtmlWriter::check() const
{
    if (m_out.failed())
        return Error{m_out.errorString()};
    return {};
}

} // namespace listexport
