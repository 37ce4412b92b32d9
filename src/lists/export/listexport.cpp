#include "lists/export/listexport.h"

#include "lists/export/delimitedwriter.h"
#include "lists/export/footertotals.h"
#include "lists/export/htmlwriter.h"
#include "lists/export/rtfwriter.h"
#include "lists/export/xlswriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace listexport {

namespace {

// Records between two calls of the progress callback.
constexpr qint64 kProgressEvery = 1024;

std::unique_ptr<FormatWriter> makeWriter(Format format, QSaveFile &file, const QString &path, const Look &look,
                                         std::function<bool()> keepGoing)
{
    const QFileInfo info(path);
    switch (format) {
    case Format::Text: return std::make_unique<DelimitedWriter>(&file, DelimitedWriter::Style::Text);
    case Format::Csv: return std::make_unique<DelimitedWriter>(&file, DelimitedWriter::Style::Csv);
    case Format::Html: return std::make_unique<HtmlWriter>(&file, look, info.completeBaseName());
    case Format::Rtf: return std::make_unique<RtfWriter>(&file, look);
    case Format::Xls: return std::make_unique<XlsWriter>(&file, info.absolutePath(), look, std::move(keepGoing));
    }
    return nullptr;
}

} // namespace

QString cannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("无法创建文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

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

Result<Outcome> write(const QString &path, Format format, const QList<Column> &columns, RowSource &rows,
                      const Options &options)
{
    // Everything goes to a temporary file beside path, which replaces path
    // only at commit(); returning without commit() removes it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{cannotCreate(path, file.errorString())};

    qint64 written = 0;
    const auto keepGoing = [&options, &written] { return !options.progress || options.progress(written); };
    std::unique_ptr<FormatWriter> writer = makeWriter(format, file, path, options.look, keepGoing);
    if (!writer)
        return Error{cannotCreate(path, QStringLiteral("未知的文件类型"))};
    FooterTotals totals(columns);

    if (Status begun = writer->begin(columns); !begun)
        return Error{cannotWrite(path, begun.errorText())};
    for (;;) {
        Result<std::optional<QList<Cell>>> next = rows.next();
        if (!next)
            return next.error();
        if (!next->has_value())
            break;
        const QList<Cell> &cells = **next;
        if (cells.size() != columns.size()) {
            return Error{QStringLiteral("第%1条记录有%2个字段，列表有%3列")
                             .arg(written + 1)
                             .arg(cells.size())
                             .arg(columns.size())};
        }
        if (Status added = totals.add(cells); !added)
            return added.error();
        if (Status recorded = writer->record(cells); !recorded)
            return Error{cannotWrite(path, recorded.errorText())};
        ++written;
        if (written % kProgressEvery == 0 && !keepGoing())
            return Outcome::Cancelled;
    }
    if (!keepGoing())
        return Outcome::Cancelled;

    Result<Outcome> ended = writer->end(totals.cells());
    if (!ended)
        return Error{cannotWrite(path, ended.errorText())};
    if (*ended == Outcome::Cancelled)
        return Outcome::Cancelled;
    writer.reset(); // its temporary files go now
    if (!file.commit())
        return Error{cannotWrite(path, file.errorString())};
    return Outcome::Written;
}

} // namespace listexport
