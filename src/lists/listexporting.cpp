#include "lists/listexporting.h"

#include "lists/listrowsource.h"
#include "lists/sqllistmodel.h"

namespace listexporting {

QList<listexport::Column> columnsOf(const ListModel &list)
{
    QList<listexport::Column> columns;
    for (int c = 0; c < list.columnCount(); ++c) {
        const ListModel::FooterCell &footer = list.footerCell(c);
        listexport::Column column;
        column.title = list.title(c);
        switch (footer.kind) {
        case ListModel::Footer::Empty: column.footer = listexport::FooterKind::Empty; break;
        case ListModel::Footer::Text: column.footer = listexport::FooterKind::Text; break;
        case ListModel::Footer::Sum: column.footer = listexport::FooterKind::Sum; break;
        case ListModel::Footer::CountNonNull: column.footer = listexport::FooterKind::CountNonNull; break;
        }
        column.footerText = footer.text;
        column.footerRightAligned = footer.alignment.testFlag(Qt::AlignRight);
        columns.append(column);
    }
    return columns;
}

Result<listexport::Outcome> exportList(const SqlListModel &list, const QString &path, listexport::Format format,
                                       const ListModel::Feedback &feedback, const Writer &writer)
{
    if (!list.isOpen())
        return Error{kListClosed};
    QList<ListModel::Kind> kinds;
    for (const ListModel::Column &c : list.columns())
        kinds << c.kind;
    bool cancelled = false;
    auto tell = [&](qint64 written) {
        if (!cancelled && feedback && !feedback(written))
            cancelled = true;
        return !cancelled;
    };
    ListRowSource rows(list.rowsInOrder(), kinds, tell);
    listexport::Options options;
    options.progress = tell;
    const Result<listexport::Outcome> written = writer(path, format, columnsOf(list), rows, options);
    if (cancelled || rows.isCancelled())
        return listexport::Outcome::Cancelled;
    return written;
}

} // namespace listexporting
