#pragma once

#include "base/money.h"
#include "base/result.h"
#include "lists/backgroundread.h"
#include "lists/collectionschart.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class MemoryListModel;
class TDM1;

// The collections per operator of a period: the total of each operator, the
// collections one by one (by category, then day), and the grand total, read
// from 收款记录 in one read so that the three always agree.
namespace collections {

// A period: the days it covers (none: every collection) and the texts the
// printed report shows for its start and its end.
struct Period {
    std::optional<QDate> first;
    std::optional<QDate> last;
    QString startText;
    QString endText;
};
// "当天", "本月", "本年" of the day given (the program's clock, local time),
// and a range of two days, shown in the short date form.
Period today(const QDate &day);
Period thisMonth(const QDate &day);
Period thisYear(const QDate &day);
Period range(const QDate &first, const QDate &last);
// Every collection, with no period texts.
Period everything();

struct Results {
    std::vector<QVariant> totals; // 经手人, 总金额 per operator
    std::vector<QVariant> detail; // 经手人, 类别, 日期, 时间, 金额, 备注 per collection
    std::optional<Money> grandTotal; // nullopt: no collections, the database gives no sum
    // The period's chart, per day (or month, or year) and operator: empty
    // for a period without days (every collection).
    Chart chart;
};

// Reads the three results of a period and its chart in one read; nullopt
// when cancelled.
Result<std::optional<Results>> read(const Period &period, const backgroundread::Feedback &feedback = {});

// The chart of a period alone (every collection: none); nullopt when
// cancelled.
Result<std::optional<Chart>> readChart(const Period &period, const backgroundread::Feedback &feedback = {});

// The three lists of the data module for the report (ADOQuery6, ADOQuery11,
// ADOQuery14), empty.
MemoryListModel *createTotalsModel(QObject *parent);
MemoryListModel *createDetailModel(QObject *parent);
MemoryListModel *createGrandTotalModel(QObject *parent);

// Shows results in the data module's three lists; clear empties them.
void show(TDM1 &dataModule, Results results);
void clear(TDM1 &dataModule);

} // namespace collections
