#pragma once

#include "lists/export/listexport.h"

namespace listexport {

// A spreadsheet takes a cell whose text begins with "=", "+", "-", "@", a
// tab or a carriage return for a formula: a card holder named "=1+1" would
// show 2, a HYPERLINK would send the row away. Such a text cell is written
// so that it reads as text; an amount is a number and stays one ("-35.5").
inline bool readAsFormula(const Cell &cell)
{
    if (cell.null || cell.number || cell.text.isEmpty())
        return false;
    const char16_t first = cell.text.front().unicode();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

} // namespace listexport
