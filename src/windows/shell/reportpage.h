#pragma once

#include "receipts/printdocument.h"

#include <QString>
#include <QStringList>

// A report of the shell's windows (the ledger check, the import of the old
// data) as one printed page: A4 wide, as long as the report needs (at least
// A4), one line each, the tab-separated fields of a line at their own tab
// positions. A very long report is cut, telling the window to read the rest in.
PrintDocument reportPage(const QString &title, const QStringList &lines, const QString &window);
