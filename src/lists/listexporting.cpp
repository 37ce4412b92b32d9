/*
 * Exports the rows of a SqlListModel, in order, to a file. exportList chooses between two paths.
 * On the byte path, the rows are read and written as delimited bytes together through
 * backgroundread. On the general path, a ListRowSource feeds the chosen writer, which is
 * listexport::write unless another one is given. Both paths report progress through the list's
 * feedback, and a false answer from it makes the result Cancelled, whatever the writer returned.
 */
#include "lists/listexporting.h"

#include "lists/backgroundread.h"
#include "lists/export/delimitedrows.h"
#include "lists/listrowsource.h"
#include "lists/sqllistmodel.h"

#include <thread>

namespace listexporting {

// Each footer kind of the list maps one to one onto the export's kind; of the footer's alignment,
// only whether it includes right alignment is kept.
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

namespace {

// Text and CSV: the rows read and written as bytes, both on the reading
// thread (on the calling thread inside a transaction of the program's
// connection), while the calling thread tells the progress.
Result<listexport::Outcome> exportAsBytes(const SqlListModel &list, const QString &path, listexport::Format format,
                                          const QList<listexport::Column> &columns,
                                          const QList<ListModel::Kind> &kinds, const ListModel::Feedback &feedback)
{
    const SqlListModel::Statement statement = list.rowsInOrder();
    const std::thread::id caller = std::this_thread::get_id();
    listexport::Outcome outcome = listexport::Outcome::Written;
    bool stopped = false;
    const auto ran = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            auto rows = context.connection.queryEvery(statement.text, statement.bindings);
            if (!rows)
                return rows.error();
            // Stores the count so the other thread can show progress; feedback is called only when
            // the work runs on the calling thread.
            const auto keepGoing = [&](qint64 written) {
                context.done.store(written);
                // On the calling thread nobody else asks.
                if (std::this_thread::get_id() == caller && feedback && !feedback(written))
                    stopped = true;
                return !stopped && !context.cancelled();
            };
            auto written = listexport::writeDelimitedRows(path, format, columns, kinds, *rows.value(), 1, keepGoing);
            // The cursor is released inside the work, before it returns, on the same thread that
            // used it.
            rows.value().reset();
            if (!written)
                return written.error();
            outcome = written.value();
            return {};
        },
        feedback);
    if (!ran)
        return ran.error();
    // A false answer from feedback on the calling thread counts as cancelled even when the writer
    // finished.
    if (ran.value() == backgroundread::Outcome::Cancelled || stopped)
        return listexport::Outcome::Cancelled;
    return outcome;
}

} // namespace

Result<listexport::Outcome> exportList(const SqlListModel &list, const QString &path, listexport::Format format,
                                       const ListModel::Feedback &feedback, const Writer &chosenWriter)
{
    if (!list.isOpen())
        return Error{kListClosed};
    QList<ListModel::Kind> kinds;
    for (const ListModel::Column &c : list.columns())
        kinds << c.kind;
    // The byte path is taken only when no writer was chosen and the format and the column kinds
    // allow it.
    if (!chosenWriter && listexport::writesAsBytes(format, columnsOf(list), kinds))
        return exportAsBytes(list, path, format, columnsOf(list), kinds, feedback);
    const Writer writer = chosenWriter ? chosenWriter : Writer(listexport::write);
    bool cancelled = false;
    // Once tell has returned false it keeps returning false, so feedback is not asked again after
    // a cancel.
    auto tell = [&](qint64 written) {
        if (!cancelled && feedback && !feedback(written))
            cancelled = true;
        return !cancelled;
    };
    ListRowSource rows(list.rowsInOrder(), kinds, tell);
    listexport::Options options;
    options.progress = tell;
    const Result<listexport::Outcome> written = writer(path, format, columnsOf(list), rows, options);
    // A cancel, whether through tell or from the row source itself, overrides whatever the writer
    // returned, even an error.
    if (cancelled || rows.isCancelled())
        return listexport::Outcome::Cancelled;
    return written;
}

} // namespace listexporting
