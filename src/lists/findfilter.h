#pragma once

#include "base/result.h"
#include "db/readingconnection.h"
#include "db/sql.h"
#include "lists/listmodel.h"

#include <QList>
#include <QString>

// A condition that lets the database pass over the rows a find cannot match:
// it holds for every row whose shown text matches (and perhaps for a few
// more, which the find then looks at itself), so that a find over millions of
// rows reads only the few that may match. Where no such condition can be
// told (a needle with letters of a case a text may fold to), there is none.
namespace findfilter {

struct Searched {
    QString field;
    ListModel::Kind kind;
};

struct Condition {
    QString text; // empty: every row may match
    QList<sql::Binding> bindings;
};

// table: for learning which days a day column holds (by its index).
Result<Condition> build(ReadingConnection &connection, const QString &table, const QList<Searched> &columns,
                        const ListModel::FindRequest &request);

} // namespace findfilter
