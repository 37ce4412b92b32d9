#pragma once

#include "base/result.h"
#include "lists/listfilter.h"
#include "lists/listmodel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <list>
#include <optional>
#include <vector>

// A read-only list of rows of one table, shared by the windows that show it.
//
// Rows are read from the database as the grid needs them, a page at a time,
// so that a list of millions of rows opens at once; the row count and the
// footer's counts and sums are worked out by the database when the list
// opens. The list holds the rows there were at its opening: rows written
// later show at the next opening. Sorting by one or more columns and finding
// a row work on the whole list, not only on the rows already read; they read
// on a thread of their own (see backgroundread), so that a long list can show
// its progress and be cancelled. Re-running repeats the last statement
// (filter and sort).
class SqlListModel : public ListModel {
    Q_OBJECT
public:
    SqlListModel(QString table, QList<Column> columns, QList<FooterCell> footer, QObject *parent = nullptr);

    const QString &table() const { return m_table; }

    // Replaces the statement and opens the list. On error the list stays
    // closed (empty) and keeps the statement. A cancelled opening (reading
    // the order of a sorted list) leaves the list as it was.
    Status open(const ListFilter &filter, const Feedback &feedback = {});
    // Opens again with the statement it last received.
    Status rerun(const Feedback &feedback = {});
    void close();
    bool isOpen() const { return m_open; }
    const ListFilter &filter() const { return m_filter; }

    // How a title click sorts: the rows listed at the opening, keeping the
    // footer (the default), or by running the statement again with the
    // order, which lists the rows there are now and counts them again.
    void setSortRerunsStatement(bool reruns) { m_sortReruns = reruns; }

    bool isSortable() const override { return true; }
    Status toggleSort(int column, bool addKey, const Feedback &feedback = {}) override;
    Status setSortKeys(const QList<SortKey> &keys, const Feedback &feedback = {});

    Result<std::optional<int>> find(const FindRequest &request, int currentRow,
                                    const Feedback &feedback = {}) override;

    using ListModel::value;
    QVariant value(int row, int column) const override;
    qint64 rowId(int row) const override;
    int rowOfId(qint64 id) const override;
    QString footerText(int column) const override;

    // The list's rows in its order as one statement: the id, then every
    // column; for reading the whole list in one pass (an export).
    struct Statement {
        QString text;
        QList<sql::Binding> bindings;
    };
    Statement rowsInOrder() const;

    int rowCount(const QModelIndex &parent = {}) const override;

    static constexpr int kPageSize = 256;
    static constexpr int kCachedPages = 256;

private:
    struct Page {
        std::vector<qint64> ids;
        std::vector<QVariant> cells; // ids.size() * columnCount
    };
    // What an opening reads: the count, the last id, the footer's figures,
    // the order of a sorted list.
    struct Loaded {
        int count = 0;
        qint64 top = 0;
        QList<QVariant> footerValues;
        std::vector<qint64> orderedIds;
    };

    // nullopt: cancelled.
    Result<std::optional<Loaded>> load(const ListFilter &filter, const QList<SortKey> &keys,
                                       const Feedback &feedback) const;
    Result<std::optional<std::vector<qint64>>> readOrder(const ListFilter &filter, qint64 top,
                                                         const QList<SortKey> &keys, const Feedback &feedback) const;
    void apply(Loaded loaded, const QList<SortKey> &keys);
    void reset();
    const Page *page(int index) const;
    Result<Page> fetchPage(int index) const;
    QString selectList() const;
    QString orderClause() const { return orderClause(false); }
    QString orderClause(bool reversed) const;
    QString orderClause(const QList<SortKey> &keys, bool reversed) const;
    // The listed rows' condition: the filter's, and no row written after the
    // opening. With that bound checked row by row, the engine may read a
    // whole column through an index that holds it.
    QString listCondition(const ListFilter &filter, bool idBoundPerRow = false) const;
    QList<sql::Binding> listBindings(const ListFilter &filter, qint64 top) const;
    void dropCache() const;
    Result<std::optional<int>> scanInTableOrder(const FindRequest &request, const QList<int> &searched, bool forward,
                                                qint64 fromId, bool inclusive, const Feedback &feedback) const;
    Result<std::optional<int>> findInSortedOrder(const FindRequest &request, const QList<int> &searched,
                                                 int currentRow, const Feedback &feedback) const;
    // A value as read from the table, as the list holds it: text, Money for
    // money columns, invalid for no value.
    static QVariant stored(const QVariant &read, Kind kind);

    QString m_table;

    ListFilter m_filter;
    bool m_open = false;
    bool m_sortReruns = false;
    int m_rowCount = 0;
    int m_count = 0;   // rows at the opening
    qint64 m_top = 0;  // the last id at the opening
    QList<QVariant> m_footerValues;
    std::vector<qint64> m_orderedIds; // used while sorted

    mutable QHash<int, Page> m_pages;
    mutable std::list<int> m_recent; // most recently used first
};
