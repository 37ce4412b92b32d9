#pragma once

#include "base/result.h"
#include "db/tablefill.h"
#include "jet/jetcell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class JetFile;
class JetTable;

// One of the four tables of the old program's database, read row by row and
// turned into the values the program stores, nothing lost on the way:
// text exactly as stored (blanks, line breaks, characters outside the BMP),
// no value kept as no value, CURRENCY exactly, DOUBLE rounded to 4 decimals,
// 日期 as the day and 时间 as the time of day, flags as booleans.
//
// What cannot be stored as it stands (text whose stored bytes are no text,
// an amount beyond what the program can book, a card without a number) is a
// problem of its row, and the import refuses the file; what is stored in
// another form worth knowing (an amount that had more than 4 decimals) is a
// note of its row, and the report tells it.
class OldTableReader {
public:
    struct Row {
        qint64 number = 0;    // position in the old table, from 1
        QString key;          // the text of the column that names the row (null when it holds none)
        TableFill::Row cells; // in the program's column order (schema::columns)
        QStringList problems;
        QStringList notes;
    };

    ~OldTableReader();
    OldTableReader(const OldTableReader &) = delete;
    OldTableReader &operator=(const OldTableReader &) = delete;

    // The table of the old file: every column the program keeps must be
    // there with a type its values can be read from; other columns are left.
    static Result<std::unique_ptr<OldTableReader>> open(const JetFile &file, const QString &table);

    QString table() const { return m_table; }
    qint64 recordedRows() const;
    // Reads the next row; false after the last.
    Result<bool> next(Row &row);
    // How the report names a row: table, position and key.
    QString nameOf(const Row &row) const;

private:
    enum class Kind {
        Text,    // text, or no value
        Key,     // text that must hold a value (卡号 of a card, 操作员 of an operator)
        Money,   // an amount, or no value
        Balance, // an amount; no value is read as 0, as the old program read it
        Day,     // 日期
        Time,    // 时间
        Flag,    // a permission flag
    };
    struct Column {
        int source = -1; // the column of the old table
        QString name;
        Kind kind = Kind::Text;
    };

    OldTableReader() = default;
    static Kind kindOf(const QString &table, const QString &column);
    void convert(const JetCell &cell, const Column &column, Row &row) const;

    QString m_table;
    QString m_keyColumn; // the column that names a row in the report
    int m_keySource = -1; // its position in the old table
    std::unique_ptr<JetTable> m_source;
    QList<Column> m_columns;
    QList<JetCell> m_cells;
};
