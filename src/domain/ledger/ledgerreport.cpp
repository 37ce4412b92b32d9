#include "domain/ledger/ledgerreport.h"

#include <QDir>

qint64 LedgerReport::journalRowsWithoutCard() const
{
    qint64 rows = 0;
    for (const UnknownCard &card : journalWithoutCard)
        rows += card.rows;
    return rows;
}

QStringList LedgerReport::lines() const
{
    const QString indent = QStringLiteral("    ");
    QStringList out;
    out << QStringLiteral("储值卡账目核对");
    out << QStringLiteral("核对时间：") + checkedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!databasePath.isEmpty())
        out << QStringLiteral("数据库：") + QDir::toNativeSeparators(databasePath);
    out << QStringLiteral("储值卡：%1 张；流水记录：%2 条").arg(cardCount).arg(journalRowCount);
    out << QString();

    if (differences.isEmpty()) {
        out << QStringLiteral("一、卡内余额与流水金额合计不符的储值卡：无");
    } else {
        out << QStringLiteral("一、卡内余额与流水金额合计不符的储值卡：%1 张").arg(differences.size());
        out << indent + QStringLiteral("卡号\t卡内余额\t流水合计\t差额");
        for (const CardDifference &d : differences)
            out << indent + d.number + u'\t' + d.balance.toString() + u'\t' + d.journalSum.toString() + u'\t'
                       + d.difference.toString();
    }

    if (journalWithoutCard.isEmpty()) {
        out << QStringLiteral("二、卡号已不存在的流水记录：无");
    } else {
        out << QStringLiteral("二、卡号已不存在的流水记录：%1 条（%2 个卡号）")
                   .arg(journalRowsWithoutCard())
                   .arg(journalWithoutCard.size());
        out << indent + QStringLiteral("卡号\t记录数\t金额合计");
        for (const UnknownCard &c : journalWithoutCard)
            out << indent + c.number + u'\t' + QString::number(c.rows) + u'\t' + c.sum.toString();
    }

    out << QStringLiteral("三、储值卡余额合计（顾客卡内尚存、应付给顾客的金额）：") + totalBalance.toString();

    out << QStringLiteral("四、收款记录按类别合计：");
    if (collections.isEmpty())
        out << indent + QStringLiteral("无收款记录");
    else
        out << indent + QStringLiteral("类别\t笔数\t金额");
    for (const CategoryTotal &c : collections)
        out << indent + c.category + u'\t' + QString::number(c.rows) + u'\t' + c.sum.toString();
    if (!collections.isEmpty())
        out << indent + QStringLiteral("合计\t\t") + collectionsTotal.toString();

    out << QString();
    if (balanced())
        out << QStringLiteral("结论：账目相符。");
    else
        out << QStringLiteral("结论：发现差异（%1 张储值卡余额不符，%2 条流水记录的卡号不存在），请核查。")
                   .arg(differences.size())
                   .arg(journalRowsWithoutCard());
    return out;
}
