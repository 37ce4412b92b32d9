#pragma once

#include "lists/export/listexport.h"
#include "lists/listmodel.h"

#include <functional>

class RowCursor;

namespace listexport {

// TXT and CSV written straight from the bytes the database gives: the same
// file DelimitedWriter makes from the records' cells (see there), without a
// text object per cell. Each row is put together in UTF-8 and the rows are
// converted to GB18030 in large batches.
//
// rows: the list's rows in its order, its columns from the cursor's column
// first on, of the kinds given. A column whose footer sums must be of money.
// keepGoing is asked every 1,024 records with the records written so far;
// false cancels. The file is written as write() writes it: under a temporary
// name, renamed over path when complete.
Result<Outcome> writeDelimitedRows(const QString &path, Format format, const QList<Column> &columns,
                                   const QList<ListModel::Kind> &kinds, RowCursor &rows, int first,
                                   const std::function<bool(qint64 rowsWritten)> &keepGoing);

// Whether writeDelimitedRows() writes the format for these columns.
bool writesAsBytes(Format format, const QList<Column> &columns, const QList<ListModel::Kind> &kinds);

} // namespace listexport
