#pragma once

#include "db/rowcursor.h"
#include "lists/listmodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The cells of the rows a cursor reads, as a list holds them and as its grid
// shows them: for reading a whole list in one pass (a find, an export). A
// value that comes again (a name, a category, a day, an amount) is shown, and
// matched by a find, once: later rows share the text and the answer.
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

private:
    struct Column {
        QHash<QByteArray, QString> texts;
        QHash<qint64, QString> amounts;
        QHash<QByteArray, bool> textMatches;
        QHash<qint64, bool> amountMatches;
        std::optional<bool> nullMatches;
    };
    QString shown(const RowCursor &row, int column) const;

    QList<ListModel::Kind> m_kinds;
    int m_first;
    std::vector<Column> m_columns;
};
