#include "domain/oldimport/importreport.h"

#include "db/dialect.h"

#include <QDir>
#include <QHash>

namespace {

const QString kIndent = QStringLiteral("    ");

QString tabbed(const QStringList &fields)
{
    return kIndent + fields.join(u'\t');
}

bool sameDifferences(const QList<LedgerReport::CardDifference> &a, const QList<LedgerReport::CardDifference> &b)
{
    if (a.size() != b.size())
        return false;
    QHash<QByteArray, const LedgerReport::CardDifference *> byKey;
    for (const auto &d : a)
        byKey.insert(dialect::caselessKey(d.number), &d);
    for (const auto &d : b) {
        const auto *other = byKey.value(dialect::caselessKey(d.number));
        if (!other || other->balance != d.balance || other->journalSum != d.journalSum)
            return false;
    }
    return true;
}

bool sameUnknownCards(const QList<LedgerReport::UnknownCard> &a, const QList<LedgerReport::UnknownCard> &b)
{
    if (a.size() != b.size())
        return false;
    QHash<QByteArray, const LedgerReport::UnknownCard *> byKey;
    for (const auto &c : a)
        byKey.insert(dialect::caselessKey(c.number), &c);
    for (const auto &c : b) {
        const auto *other = byKey.value(dialect::caselessKey(c.number));
        if (!other || other->rows != c.rows || other->sum != c.sum)
            return false;
    }
    return true;
}

// The collections per operator of both sides, matched by operator id as the
// database matches it (letter case aside), in the order of the old side and
// then what only the new side has.
struct HandlerPair {
    QString handler;
    const ImportReport::HandlerTotal *old = nullptr;
    const ImportReport::HandlerTotal *imported = nullptr;
};

QList<HandlerPair> pairHandlers(const ImportReport::Books &old, const ImportReport::Books &imported)
{
    QList<HandlerPair> pairs;
    QHash<QByteArray, qsizetype> index;
    for (const auto &h : old.perOperator) {
        index.insert(dialect::caselessKey(h.handler), pairs.size());
        pairs.append({h.handler, &h, nullptr});
    }
    for (const auto &h : imported.perOperator) {
        const QByteArray key = dialect::caselessKey(h.handler);
        if (auto it = index.constFind(key); it != index.constEnd()) {
            pairs[*it].imported = &h;
        } else {
            index.insert(key, pairs.size());
            pairs.append({h.handler, nullptr, &h});
        }
    }
    return pairs;
}

QString sumOf(const ImportReport::HandlerTotal *h)
{
    return h ? h->sum.toString() : QStringLiteral("无");
}

void differenceLines(QStringList &out, const QList<LedgerReport::CardDifference> &list)
{
    out << tabbed({QStringLiteral("卡号"), QStringLiteral("卡内余额"), QStringLiteral("流水合计"), QStringLiteral("差额")});
    for (const auto &d : list)
        out << tabbed({d.number, d.balance.toString(), d.journalSum.toString(), d.difference.toString()});
}

void unknownCardLines(QStringList &out, const QList<LedgerReport::UnknownCard> &list)
{
    out << tabbed({QStringLiteral("卡号"), QStringLiteral("记录数"), QStringLiteral("金额合计")});
    for (const auto &c : list)
        out << tabbed({c.number, QString::number(c.rows), c.sum.toString()});
}

qint64 rowsWithoutCard(const QList<LedgerReport::UnknownCard> &list)
{
    qint64 rows = 0;
    for (const auto &c : list)
        rows += c.rows;
    return rows;
}

} // namespace

bool ImportReport::booksAgree() const
{
    if (old.cards != imported.cards || old.journalRows != imported.journalRows
        || old.collectionRows != imported.collectionRows
        || old.operators + (administratorAdded ? 1 : 0) != imported.operators)
        return false;
    if (old.cardBalances != imported.cardBalances || old.journalAmount != imported.journalAmount
        || old.journalReceived != imported.journalReceived || old.collections != imported.collections)
        return false;
    for (const HandlerPair &pair : pairHandlers(old, imported)) {
        if (!pair.old || !pair.imported || pair.old->rows != pair.imported->rows || pair.old->sum != pair.imported->sum)
            return false;
    }
    return sameDifferences(old.outOfBalance, imported.outOfBalance)
        && sameUnknownCards(old.journalWithoutCard, imported.journalWithoutCard);
}

QStringList ImportReport::lines() const
{
    QStringList out;
    out << QStringLiteral("导入旧版数据报告");
    out << QStringLiteral("时间：") + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out << QStringLiteral("旧版数据文件：") + QDir::toNativeSeparators(source);
    if (!databasePath.isEmpty())
        out << QStringLiteral("数据库：") + QDir::toNativeSeparators(databasePath);

    if (outcome != Outcome::Imported) {
        out << QString();
        if (outcome == Outcome::Cancelled) {
            out << QStringLiteral("导入已取消，没有导入任何数据，数据库没有改动。");
        } else {
            out << QStringLiteral("没有导入：数据库没有改动。原因：");
            for (const QString &reason : refusals)
                out << kIndent + reason;
        }
        if (!safetyCopy.isEmpty())
            out << QStringLiteral("导入前已把数据库保存到：") + QDir::toNativeSeparators(safetyCopy);
        return out;
    }

    if (replaced) {
        if (!safetyCopy.isEmpty())
            out << QStringLiteral("数据库中原有的数据已被替换，替换前的数据保存在：") + QDir::toNativeSeparators(safetyCopy);
        else
            out << QStringLiteral("数据库中原有的数据已被替换（数据库在服务器上，替换前的数据由服务器的备份保存）。");
    }
    out << QString();

    out << QStringLiteral("一、记录数") + u'\t' + QStringLiteral("旧文件") + u'\t' + QStringLiteral("导入后");
    out << tabbed({QStringLiteral("卡信息（储值卡）"), QString::number(old.cards), QString::number(imported.cards)});
    out << tabbed({QStringLiteral("流水"), QString::number(old.journalRows), QString::number(imported.journalRows)});
    out << tabbed({QStringLiteral("收款记录"), QString::number(old.collectionRows), QString::number(imported.collectionRows)});
    out << tabbed({QStringLiteral("操作员"), QString::number(old.operators), QString::number(imported.operators)});

    out << QStringLiteral("二、金额合计") + u'\t' + QStringLiteral("旧文件") + u'\t' + QStringLiteral("导入后");
    out << tabbed({QStringLiteral("卡信息.金额"), old.cardBalances.toString(), imported.cardBalances.toString()});
    out << tabbed({QStringLiteral("流水.金额"), old.journalAmount.toString(), imported.journalAmount.toString()});
    out << tabbed({QStringLiteral("流水.实收金额"), old.journalReceived.toString(), imported.journalReceived.toString()});
    out << tabbed({QStringLiteral("收款记录.金额"), old.collections.toString(), imported.collections.toString()});

    out << QStringLiteral("三、各操作员收款合计（收款记录.金额）");
    const QList<HandlerPair> handlers = pairHandlers(old, imported);
    if (handlers.isEmpty()) {
        out << kIndent + QStringLiteral("无收款记录");
    } else {
        out << tabbed({QStringLiteral("经手人"), QStringLiteral("旧文件"), QStringLiteral("导入后")});
        for (const HandlerPair &pair : handlers)
            out << tabbed({pair.handler, sumOf(pair.old), sumOf(pair.imported)});
    }

    const QString asTheyAre = QStringLiteral("（照原样导入，没有改动任何数字）");
    if (old.outOfBalance.isEmpty() && imported.outOfBalance.isEmpty()) {
        out << QStringLiteral("四、卡内余额与流水金额合计不符的储值卡：无");
    } else {
        out << QStringLiteral("四、卡内余额与流水金额合计不符的储值卡：旧文件 %1 张，导入后 %2 张")
                       .arg(old.outOfBalance.size())
                       .arg(imported.outOfBalance.size())
                   + asTheyAre;
        if (sameDifferences(old.outOfBalance, imported.outOfBalance)) {
            differenceLines(out, imported.outOfBalance);
        } else {
            out << kIndent + QStringLiteral("旧文件：");
            differenceLines(out, old.outOfBalance);
            out << kIndent + QStringLiteral("导入后：");
            differenceLines(out, imported.outOfBalance);
        }
    }
    if (old.journalWithoutCard.isEmpty() && imported.journalWithoutCard.isEmpty()) {
        out << QStringLiteral("五、卡号已不存在的流水记录：无");
    } else {
        out << QStringLiteral("五、卡号已不存在的流水记录：旧文件 %1 条，导入后 %2 条")
                       .arg(rowsWithoutCard(old.journalWithoutCard))
                       .arg(rowsWithoutCard(imported.journalWithoutCard))
                   + asTheyAre;
        if (sameUnknownCards(old.journalWithoutCard, imported.journalWithoutCard)) {
            unknownCardLines(out, imported.journalWithoutCard);
        } else {
            out << kIndent + QStringLiteral("旧文件：");
            unknownCardLines(out, old.journalWithoutCard);
            out << kIndent + QStringLiteral("导入后：");
            unknownCardLines(out, imported.journalWithoutCard);
        }
    }
    if (notes.isEmpty()) {
        out << QStringLiteral("六、说明：无");
    } else {
        out << QStringLiteral("六、说明：");
        for (const QString &note : notes)
            out << kIndent + note;
    }

    out << QString();
    if (!booksAgree()) {
        out << QStringLiteral("结论：导入后的记录数或金额与旧文件不一致，请核查！");
    } else if (old.outOfBalance.isEmpty() && old.journalWithoutCard.isEmpty()) {
        out << QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致，账目相符。");
    } else {
        out << QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致；旧版数据中有 %1 张储值卡余额与流水不符、"
                              "%2 条流水记录的卡号不存在，已照原样导入，请核查。")
                   .arg(old.outOfBalance.size())
                   .arg(rowsWithoutCard(old.journalWithoutCard));
    }
    return out;
}
