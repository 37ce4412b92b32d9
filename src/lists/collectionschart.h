#pragma once

#include "base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The collections of a period as the report's chart shows them: one bar per
// day (per month over a longer period, per year over a very long one), each
// stacked from the operators' sums of that day, as the database sums them
// (a deleted card's negative balance counts against its operator on its
// day).
namespace collections {

struct Chart {
    enum class Step { Day, Month, Year };
    // A period up to this many days long is shown day by day; up to this
    // many months month by month; a longer one year by year.
    static constexpr int kMostDays = 62;
    static constexpr int kMostMonths = 120;

    Step step = Step::Day;
    // The first day of every bar, every day (month, year) of the period in
    // order, whether or not it holds collections.
    QList<QDate> bars;
    // Every operator with collections in the period, in order of id.
    QStringList operators;
    // sums[o][s]: operator o's collections in slot s (0 where none).
    QList<QList<Money>> sums;

    bool isEmpty() const { return operators.isEmpty(); }
    Money slotTotal(int slot) const;
    Money operatorTotal(int op) const;
    Money total() const;
    // A bar's label under the axis ("06-01", "2024-06", "2024"), and the
    // day or month it stands for in words (a tool tip).
    QString slotLabel(int slot) const;
    QString slotText(int slot) const;
    // An operator as the legend names it (an empty id stands as "（空）").
    QString operatorText(int op) const;

    // The bars of a period (none when the first day is after the last).
    static Step stepFor(const QDate &first, const QDate &last);
    static QList<QDate> slotsOf(Step step, const QDate &first, const QDate &last);
    // The slot a stored day ("yyyy-MM-dd") or a grouped key ("yyyy-MM",
    // "yyyy") falls in: its first day.
    static QDate slotStart(Step step, const QDate &day);
};

} // namespace collections
