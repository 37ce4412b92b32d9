#pragma once

#include "db/rowcursor.h"
#include "lists/bytekeys.h"
#include "lists/listmodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The cells of the rows a cursor reads, as a list holds them and as its grid
// shows them: for reading a whole list in one pass (a find, an export). In a
// column of few values (names, categories, days) a value that comes again is
// shown, and matched by a find, once: later rows share the text and the
// answer. A column of ever new values (card numbers, times) is worked out row
// by row, which is quicker than looking through thousands of kept values.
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
    // Whether the cell's shown text matches the find.
    bool matches(const RowCursor &row, int column, const ListModel::FindRequest &request);

    // A time stored as this program stores it ("HH:mm:ss"), which shows as
    // it is.
    static bool isStoredTime(QByteArrayView stored);

private:
    struct Column {
        bytekeys::Map<QString> texts;
        bytekeys::NumberMap<QString> amounts;
        bytekeys::Map<bool> textMatches;
        bytekeys::NumberMap<bool> amountMatches;
        std::optional<bool> nullMatches;
        // Whether values are kept at all: until the column shows it holds
        // more values than are worth keeping.
        bool keeping = true;
        qint64 looked = 0;
        qint64 found = 0;
    };
    // Counts a look for a kept value; stops keeping in a column where too
    // few are found again.
    static void count(Column &kept, bool found, size_t size);
    QString shown(const RowCursor &row, int column) const;

    QList<ListModel::Kind> m_kinds;
    int m_first;
    std::vector<Column> m_columns;
};
