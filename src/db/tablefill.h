#pragma once

#include "base/money.h"
#include "base/result.h"
#include "db/dialect.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <map>
#include <memory>
#include <variant>

// Fills one of the four tables with many rows inside the caller's
// transaction: the rows of another database brought over whole.
//
// A row gives one cell per column, in the table's column order
// (schema::columns), each a typed value or no value at all (NULL), which is
// kept as such. Cells are stored as the program stores them: money in whole
// 1/10000 yuan, a day as yyyy-MM-dd, a time of day as HH:mm:ss. Many rows go
// into one statement; the statements are prepared once and run again, on
// the engine's own statement where it has one (dialect::bulkStatement).
class TableFill {
public:
    using Cell = std::variant<std::monostate, QString, Money, QDate, QTime, bool>;
    using Row = QList<Cell>;

    // Rows one statement writes.
    static constexpr int kRowsPerStatement = 100;

    explicit TableFill(const QString &table);
    TableFill(const TableFill &) = delete;
    TableFill &operator=(const TableFill &) = delete;

    // Adds a row; a statement's worth of rows is written at once.
    Status add(const Row &row);
    // Writes the rows still gathered.
    Status finish();
    qint64 written() const { return m_written; }

private:
    Status write();

    QString m_table;
    QStringList m_columns;
    QVariantList m_values; // the gathered rows' stored values, row after row
    int m_rows = 0;
    qint64 m_written = 0;
    struct Statement {
        std::unique_ptr<dialect::BulkStatement> native; // the engine's own, where it has one
        QSqlQuery query;                                 // otherwise
    };
    std::map<int, Statement> m_statements; // by number of rows
};
