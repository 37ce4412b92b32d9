#include "lists/findfilter.h"

#include "base/money.h"
#include "db/dialect.h"
#include "db/schema.h"

namespace findfilter {

namespace {

// The days of a day column, one after another by its index.
const QString kFirstDay = QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %1 IS NOT NULL");
const QString kNextDay = QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %1 > :after");
constexpr int kMostDays = 20000;
constexpr int kMostListedDays = 1000;

// A condition that holds for every row.
const QString kAny = QStringLiteral("1 = 1");
const QString kNone = QStringLiteral("1 = 0");

// Whether no character of the needle has a case: comparing with case
// ignored is then the same as comparing as it is (digits, Chinese,
// punctuation).
bool isCaseless(const QString &needle)
{
    for (QChar c : needle) {
        if (c.isLower() || c.isUpper() || c.isTitleCase() || c.toCaseFolded() != c)
            return false;
    }
    return true;
}

bool isAscii(const QString &needle)
{
    for (QChar c : needle) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

class Builder {
public:
    Builder(const ListModel::FindRequest &request) : m_request(request) {}

    // The shown text itself is the expression's text.
    QString onText(const QString &expression)
    {
        const QString text = QStringLiteral("coalesce(%1, '')").arg(expression);
        const QString &n = m_request.text;
        if (m_request.caseSensitive || isCaseless(n)) {
            const QString p = bind(sql::text(n)); // an empty needle is an empty text
            switch (m_request.match) {
            case ListModel::Match::Anywhere: return dialect::containsText(text, p);
            case ListModel::Match::WholeField: return text + QStringLiteral(" = ") + p;
            case ListModel::Match::FromBeginning: return dialect::startsWithText(text, p);
            }
        }
        if (isAscii(n)) {
            // ASCII letters of either case; besides, the two letters that
            // fold to an ASCII one (the Kelvin sign, the long s).
            const QString escaped = likeEscaped(n);
            QString pattern;
            switch (m_request.match) {
            case ListModel::Match::Anywhere: pattern = u'%' + escaped + u'%'; break;
            case ListModel::Match::WholeField: pattern = escaped; break;
            case ListModel::Match::FromBeginning: pattern = escaped + u'%'; break;
            }
            return QStringLiteral("(%1 OR %2 OR %3)")
                .arg(dialect::likeIgnoringAsciiCase(text, bind(pattern)),
                     dialect::containsText(text, bind(QStringLiteral("\u212A"))),
                     dialect::containsText(text, bind(QStringLiteral("\u017F"))));
        }
        return kAny;
    }

    // An amount, shown in its shortest form (-35.5, 0.05, 100).
    QString onMoney(const QString &column)
    {
        const QString &n = m_request.text;
        if (n.isEmpty())
            return kNone;
        for (QChar c : n) {
            if (!c.isDigit() && c != u'.' && c != u'-')
                return kNone;
            if (c.unicode() > '9')
                return kNone;
        }
        if (m_request.match == ListModel::Match::WholeField) {
            const Result<Money> amount = Money::parse(n);
            if (!amount || amount.value().toString() != n)
                return kNone;
            return QStringLiteral("%1 = %2").arg(column, bind(qlonglong(amount.value().units())));
        }
        // The digits shown are the digits of the stored whole number (1/10000
        // yuan), but for an amount under one yuan, whose "0." is not.
        QString digits = n;
        digits.remove(u'.');
        digits.remove(u'-');
        return QStringLiteral("(%1 OR abs(%2) < 10000)")
            .arg(dialect::containsText(dialect::integerText(QStringLiteral("abs(%1)").arg(column)), bind(digits)),
                 column);
    }

    // A time of day: a stored "HH:mm:ss" is shown as it is; another form
    // may be shown otherwise, and is looked at.
    QString onTime(const QString &column)
    {
        const QString stored = onText(column);
        if (stored == kAny)
            return kAny;
        return QStringLiteral("(CASE WHEN length(%1) = 8 THEN (CASE WHEN %2 THEN 1 ELSE 0 END) ELSE 1 END = 1)")
            .arg(column, stored);
    }

    // A day: the days the column holds whose shown form matches.
    Result<QString> onDay(ReadingConnection &connection, const QString &table, const QString &column)
    {
        QStringList matching;
        auto cursor = connection.query(kFirstDay.arg(column, table));
        if (!cursor)
            return cursor.error();
        QString day;
        {
            const Result<bool> read = cursor.value()->next();
            if (!read)
                return read.error();
            if (read.value() && !cursor.value()->isNull(0))
                day = cursor.value()->text(0);
        }
        cursor.value().reset();
        for (int count = 0; !day.isNull(); ++count) {
            if (count > kMostDays || connection.isInterrupted())
                return kAny;
            if (ListModel::matches(ListModel::displayText(day, ListModel::Kind::Date), m_request))
                matching << day;
            auto next = connection.query(kNextDay.arg(column, table), {{QStringLiteral(":after"), day}});
            if (!next)
                return next.error();
            const Result<bool> read = next.value()->next();
            if (!read)
                return read.error();
            day = read.value() && !next.value()->isNull(0) ? next.value()->text(0) : QString();
        }
        if (matching.size() > kMostListedDays)
            return kAny;
        if (matching.isEmpty())
            return kNone;
        QStringList parameters;
        for (const QString &d : matching)
            parameters << bind(d);
        return QStringLiteral("%1 IN (%2)").arg(column, parameters.join(QStringLiteral(", ")));
    }

    QList<sql::Binding> bindings;

private:
    QString bind(const QVariant &value)
    {
        const QString name = QStringLiteral(":find%1").arg(bindings.size());
        bindings.append({name, value});
        return name;
    }

    static QString likeEscaped(const QString &text)
    {
        QString out;
        for (QChar c : text) {
            if (c == u'\\' || c == u'%' || c == u'_')
                out += u'\\';
            out += c;
        }
        return out;
    }

    const ListModel::FindRequest &m_request;
};

} // namespace

Result<Condition> build(ReadingConnection &connection, const QString &table, const QList<Searched> &columns,
                        const ListModel::FindRequest &request)
{
    // Every shown text, the empty one of no value too, holds the empty text.
    if (request.text.isEmpty() && request.match != ListModel::Match::WholeField)
        return Condition{};
    Builder builder(request);
    QStringList pieces;
    for (const Searched &s : columns) {
        const QString column = schema::quoted(s.field);
        QString piece;
        switch (s.kind) {
        case ListModel::Kind::Text:
            piece = builder.onText(column);
            break;
        case ListModel::Kind::Money:
            piece = builder.onMoney(column);
            break;
        case ListModel::Kind::Time:
            piece = builder.onTime(column);
            break;
        case ListModel::Kind::Date: {
            auto day = builder.onDay(connection, schema::quoted(table), column);
            if (!day)
                return day.error();
            piece = day.value();
            break;
        }
        }
        if (piece == kAny)
            return Condition{};
        // No value is shown as the empty text.
        if (s.kind != ListModel::Kind::Text && ListModel::matches(QString(), request))
            piece = piece == kNone ? column + QStringLiteral(" IS NULL")
                                   : QStringLiteral("(%1 OR %2 IS NULL)").arg(piece, column);
        if (piece != kNone)
            pieces << piece;
    }
    if (pieces.isEmpty())
        return Condition{kNone, {}};
    return Condition{u'(' + pieces.join(QStringLiteral(" OR ")) + u')', builder.bindings};
}

} // namespace findfilter
