#pragma once

#include "base/result.h"

#include <QByteArrayView>
#include <QString>

// The rows of one statement, read forward once: no row is kept after the
// next one is read, so memory does not grow with the rows. A value is
// converted only when it is asked for.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // Moves to the next row: false after the last. An error ends the reading
    // (an interrupted statement is one).
    virtual Result<bool> next() = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual QString text(int column) const = 0;
    // The value as UTF-8 text, valid until the next row is read.
    virtual QByteArrayView utf8(int column) const = 0;
};
