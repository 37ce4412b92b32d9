#include "lists/export/listexport.h"

// The writers of the five formats are not built yet.
namespace listexport {

QStringList fileTypes()
{
    return {QStringLiteral("文本 (*.TXT)"), QStringLiteral("CSV (*.CSV)"), QStringLiteral("HTLM (*.HTM)"),
            QStringLiteral("RTF (*.RTF)"), QStringLiteral("XLS (*.XLS)")};
}

QString extension(Format format)
{
    switch (format) {
    case Format::Text: return QStringLiteral("txt");
    case Format::Csv: return QStringLiteral("csv");
    case Format::Html: return QStringLiteral("htm");
    case Format::Rtf: return QStringLiteral("rtf");
    case Format::Xls: return QStringLiteral("xls");
    }
    return {};
}

QString completedName(const QString &chosen, Format format)
{
    const QString ext = extension(format);
    if (chosen.right(3).compare(ext, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + ext;
}

Result<Outcome> write(const QString &, Format, const QList<Column> &, RowSource &, const Options &)
{
    return Error{QStringLiteral("导出功能尚未完成")};
}

} // namespace listexport
