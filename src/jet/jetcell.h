#pragma once

#include <QString>
#include <QtGlobal>

// The column types of an Access (Jet 4) table, as far as the reader tells
// them apart.
enum class JetType {
    Boolean,     // YES/NO
    Byte,        // whole numbers
    Integer,
    LongInteger,
    Currency,    // exact, 1/10000
    Single,      // binary floating point
    Double,
    Numeric,     // DECIMAL: exact, with its own scale
    DateTime,
    Text,
    Memo,
    Other,       // anything else (binary, OLE, replication ids, ...)
};

struct JetColumn {
    QString name;
    JetType type = JetType::Other;
    int typeCode = 0; // the file's own number for the type, for messages
};

// One cell as the file holds it: nothing is converted in a way that could
// lose a digit or a character.
struct JetCell {
    enum class Kind {
        Null,       // the cell holds no value
        Boolean,    // flag
        Integer,    // integer (Byte, Integer, LongInteger)
        Currency,   // integer: the amount in 1/10000, exactly as stored
        Real,       // real (Single, Double)
        Decimal,    // text: the exact decimal digits of a Numeric cell
        DateTime,   // real: days since 1899-12-30, the time of day as the fraction
        Text,       // text (Text, Memo)
        Unreadable, // text: why the stored bytes are no value of the column's type
    };
    Kind kind = Kind::Null;
    bool flag = false;
    qint64 integer = 0;
    double real = 0;
    QString text;

    bool isNull() const { return kind == Kind::Null; }
};
