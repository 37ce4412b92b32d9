#include "base/textutil.h"

#include <QLocale>
#include <QRegularExpression>

namespace textutil {

QString trimmed(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString clockTimeFormat(const QLocale &locale)
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString shown(const QString &text)
{
    if (text.size() <= kMostShownCharacters)
        return text;
    return text.left(kMostShownCharacters - 1) + QStringLiteral("…");
}

} // namespace textutil
