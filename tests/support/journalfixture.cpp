#include "support/journalfixture.h"

#include "base/money.h"
#include "db/database.h"

#include <QDate>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace journalfixture {

QList<JournalRow> journal(int count)
{
    static const QStringList names{QStringLiteral("王小明"), QStringLiteral("李红"), QStringLiteral("张三"),
                                   QStringLiteral("Wang"), QStringLiteral("赵六")};
    static const QStringList units{QStringLiteral("一车间"), QStringLiteral("二车间"), QStringLiteral("办公室")};
    static const QStringList categories{QStringLiteral("新卡充值"), QStringLiteral("旧卡充值"),
                                        QStringLiteral("刷卡消费"), QStringLiteral("旧卡清空")};
    QList<JournalRow> rows;
    for (int i = 0; i < count; ++i) {
        JournalRow r;
        r.card = QStringLiteral("C%1").arg(i % 37, 3, 10, QLatin1Char('0'));
        r.name = i % 23 == 0 ? QString() : names[i % names.size()];
        r.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
        r.unit = units[i % units.size()];
        r.category = i == 150 ? QStringLiteral("") : categories[i % categories.size()];
        r.amount = (qint64((i * 37) % 101) - 50) * 2500;
        r.received = qint64(i) * 100;
        r.date = QDate(2024, 5, 20).addDays(i % 15).toString(Qt::ISODate);
        r.time = QStringLiteral("08:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        r.remark = i % 11 == 0 ? QStringLiteral("O'Brien %1").arg(i) : QStringLiteral("备注%1").arg(i);
        r.handler = i % 3 ? QStringLiteral("0002") : QStringLiteral("0001");
        rows.append(r);
    }
    return rows;
}

namespace {

void run(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("fixture: %s", qPrintable(q.lastError().text()));
}

QVariant nullable(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

void insert(const QList<JournalRow> &rows)
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        qFatal("fixture: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.prepare(QStringLiteral(R"(INSERT INTO "流水" ("卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间", "备注", "经手人") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"));
    for (const JournalRow &r : rows) {
        q.addBindValue(r.card);
        q.addBindValue(nullable(r.name));
        q.addBindValue(r.sex);
        q.addBindValue(r.unit);
        q.addBindValue(r.category);
        q.addBindValue(r.amount);
        q.addBindValue(r.received);
        q.addBindValue(r.date);
        q.addBindValue(r.time);
        q.addBindValue(r.remark);
        q.addBindValue(r.handler);
        run(q);
    }
    if (!db.commit())
        qFatal("fixture: %s", qPrintable(db.lastError().text()));
}

QStringList shown(const JournalRow &r)
{
    return {r.card, r.name, r.sex, r.unit, r.category,
            Money::fromUnits(r.amount).toString(), Money::fromUnits(r.received).toString(),
            QLocale().toString(QDate::fromString(r.date, Qt::ISODate), QLocale::ShortFormat), r.time, r.remark,
            r.handler};
}

void insert(const QList<Collection> &rows)
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        qFatal("fixture: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.prepare(QStringLiteral(R"(INSERT INTO "收款记录" ("经手人", "类别", "日期", "时间", "金额", "备注") VALUES (?, ?, ?, ?, ?, ?))"));
    for (const Collection &c : rows) {
        q.addBindValue(c.handler);
        q.addBindValue(c.category);
        q.addBindValue(c.date);
        q.addBindValue(c.time);
        q.addBindValue(c.amount);
        q.addBindValue(c.remark);
        run(q);
    }
    if (!db.commit())
        qFatal("fixture: %s", qPrintable(db.lastError().text()));
}

} // namespace journalfixture
