#include "lists/collectionschart.h"

#include <QLocale>

namespace collections {

Money Chart::slotTotal(int slot) const
{
    qint64 units = 0;
    for (const QList<Money> &row : sums)
        units += row.value(slot).units();
    return Money::fromUnits(units);
}

Money Chart::operatorTotal(int op) const
{
    qint64 units = 0;
    for (const Money &m : sums.value(op))
        units += m.units();
    return Money::fromUnits(units);
}

Money Chart::total() const
{
    qint64 units = 0;
    for (int op = 0; op < operators.size(); ++op)
        units += operatorTotal(op).units();
    return Money::fromUnits(units);
}

QString Chart::slotLabel(int slot) const
{
    const QDate day = bars.value(slot);
    switch (step) {
    case Step::Day: return day.toString(QStringLiteral("MM-dd"));
    case Step::Month: return day.toString(QStringLiteral("yyyy-MM"));
    case Step::Year: return day.toString(QStringLiteral("yyyy"));
    }
    return {};
}

QString Chart::slotText(int slot) const
{
    const QDate day = bars.value(slot);
    switch (step) {
    case Step::Day: return QLocale().toString(day, QLocale::ShortFormat);
    case Step::Month: return QStringLiteral("%1年%2月").arg(day.year()).arg(day.month());
    case Step::Year: return QStringLiteral("%1年").arg(day.year());
    }
    return {};
}

QString Chart::operatorText(int op) const
{
    const QString id = operators.value(op);
    return id.isEmpty() ? QStringLiteral("（空）") : id;
}

Chart::Step Chart::stepFor(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid() || first.daysTo(last) < kMostDays)
        return Step::Day;
    const int months = (last.year() - first.year()) * 12 + last.month() - first.month() + 1;
    return months <= kMostMonths ? Step::Month : Step::Year;
}

QDate Chart::slotStart(Step step, const QDate &day)
{
    switch (step) {
    case Step::Day: return day;
    case Step::Month: return QDate(day.year(), day.month(), 1);
    case Step::Year: return QDate(day.year(), 1, 1);
    }
    return day;
}

QList<QDate> Chart::slotsOf(Step step, const QDate &first, const QDate &last)
{
    QList<QDate> result;
    if (!first.isValid() || !last.isValid() || first > last)
        return result;
    for (QDate slot = slotStart(step, first); slot <= last;) {
        result.append(slot);
        switch (step) {
        case Step::Day: slot = slot.addDays(1); break;
        case Step::Month: slot = slot.addMonths(1); break;
        case Step::Year: slot = slot.addYears(1); break;
        }
    }
    return result;
}

} // namespace collections
