#pragma once

#include "lists/export/listexport.h"
#include "lists/listmodel.h"

#include <functional>

class SqlListModel;

// A whole list written to a file as its grid shows it: the titles, every row
// in the list's order (read as it is written, on a thread of its own), the
// footer.
namespace listexporting {

// A list that is not open (its statement failed) has nothing to export.
inline const QString kListClosed = QStringLiteral("查询没有成功，没有可以导出的记录");

// What writes the file from the records' cells (listexport::write; a test
// can hand another). None: the program's own writers, Text and CSV straight
// from the rows' bytes (listexport::writeDelimitedRows), the others by
// listexport::write.
using Writer = std::function<Result<listexport::Outcome>(const QString &, listexport::Format,
                                                         const QList<listexport::Column> &, listexport::RowSource &,
                                                         const listexport::Options &)>;

// The list's columns as the export writes them: the grid's titles and footer.
QList<listexport::Column> columnsOf(const ListModel &list);

// Writes the list to path. feedback is told the records written now and then;
// false cancels the export, which leaves no file behind.
Result<listexport::Outcome> exportList(const SqlListModel &list, const QString &path, listexport::Format format,
                                       const ListModel::Feedback &feedback = {},
                                       const Writer &writer = {});

} // namespace listexporting
