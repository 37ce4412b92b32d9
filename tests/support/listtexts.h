#pragma once

#include "lists/listmodel.h"

#include <QStringList>

// The texts a list shows, as the tests compare them.
namespace listtexts {

// One column, top to bottom.
inline QStringList column(const ListModel &list, int c)
{
    QStringList texts;
    for (int r = 0; r < list.rowCount(); ++r)
        texts << list.text(r, c);
    return texts;
}

// One row, left to right.
inline QStringList row(const ListModel &list, int r)
{
    QStringList texts;
    for (int c = 0; c < list.columnCount(); ++c)
        texts << list.text(r, c);
    return texts;
}

// The footer, left to right.
inline QStringList footer(const ListModel &list)
{
    QStringList texts;
    for (int c = 0; c < list.columnCount(); ++c)
        texts << list.footerText(c);
    return texts;
}

} // namespace listtexts
