#pragma once

#include "db/rowcursor.h"
#include "lists/listmodel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// The cells of the rows a cursor reads, as a list holds them and as its grid
// shows them: for reading a whole list in one pass (a find, an export). A
// date's shown form is worked out once per day, not once per row.
class CellReader {
public:
    // The list's columns, read from the cursor's columns first, first + 1, ...
    CellReader(QList<ListModel::Kind> kinds, int first);

    int size() const { return int(m_kinds.size()); }
    ListModel::Kind kind(int column) const { return m_kinds[column]; }
    bool isNull(const RowCursor &row, int column) const { return row.isNull(m_first + column); }
    // Text, Money for money columns, invalid for no value.
    QVariant stored(const RowCursor &row, int column) const;
    QString text(const RowCursor &row, int column);

private:
    QList<ListModel::Kind> m_kinds;
    int m_first;
    QHash<QString, QString> m_dates;
};
