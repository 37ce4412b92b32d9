#pragma once

#include "base/result.h"
#include "lists/backgroundread.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// A read-only list that a grid shows: its columns, each row's cells as stored
// and as shown, a footer row of fixed texts, counts and sums, the title
// markers of its sort, and finding a row by its shown text.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Text, Money, Date, Time };
    struct Column {
        QString field;
        Kind kind = Kind::Text;
    };
    enum class Footer { Empty, Text, CountNonNull, Sum };
    struct FooterCell {
        Footer kind = Footer::Empty;
        QString text;
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    struct SortKey {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    enum class Match { Anywhere, WholeField, FromBeginning };
    enum class Direction { Down, Up, All };
    struct FindRequest {
        QString text;
        int column = -1; // -1: every column
        Match match = Match::Anywhere;
        Direction direction = Direction::Down;
        bool caseSensitive = false;
    };
    // Told now and then how far a long read has come; false cancels it.
    using Feedback = backgroundread::Feedback;

    ListModel(QList<Column> columns, QList<FooterCell> footer, QObject *parent = nullptr);

    const QList<Column> &columns() const { return m_columns; }
    int columnOf(const QString &field) const;
    void setTitles(const QStringList &titles) { m_titles = titles; }
    QString title(int column) const { return m_titles.value(column); }
    const FooterCell &footerCell(int column) const { return m_footer[column]; }

    // Stored value of a cell: text, Money for money columns, invalid for no
    // value.
    virtual QVariant value(int row, int column) const = 0;
    QVariant value(int row, const QString &field) const { return value(row, columnOf(field)); }
    QString text(int row, int column) const;

    // Footer text of a column: a fixed text, the count of values or the sum
    // over every listed row.
    virtual QString footerText(int column) const = 0;

    // Whether a click on a title sorts the list; toggleSort: one key replaces
    // the order, addKey appends a further key (or reverses one present). A
    // cancelled sort leaves the order as it was.
    virtual bool isSortable() const { return false; }
    virtual Status toggleSort(int column, bool addKey, const Feedback &feedback = {});
    const QList<SortKey> &sortKeys() const { return m_sortKeys; }

    // The next row after (or before) currentRow whose shown text matches, in
    // the list's order; nullopt when no row matches (or the find was
    // cancelled); an error when the rows cannot be read.
    virtual Result<std::optional<int>> find(const FindRequest &request, int currentRow,
                                            const Feedback &feedback = {}) = 0;

    // An id of a listed row (-1 when there is none), and where the row of an
    // id stands now (-1 when it is not listed): a grid keeps its current row
    // across a sort with these.
    virtual qint64 rowId(int row) const { return row; }
    virtual int rowOfId(qint64 id) const { return id >= 0 && id < rowCount() ? int(id) : -1; }

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A stored value as a grid shows it: money in its shortest form, a date
    // in the short date form, a time as "hh:mm:ss". Callable on any thread.
    static QString displayText(const QVariant &stored, Kind kind);
    static bool matches(const QString &text, const FindRequest &request);

signals:
    // Reading rows failed while the grid was drawing them.
    void readFailed(const QString &error) const;
    void reopened();

protected:
    // The next key list of a title click.
    QList<SortKey> toggledKeys(int column, bool addKey) const;

    QList<Column> m_columns;
    QList<FooterCell> m_footer;
    QStringList m_titles;
    QList<SortKey> m_sortKeys;
};
