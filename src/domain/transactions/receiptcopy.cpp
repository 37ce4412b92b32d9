#include "domain/transactions/receiptcopy.h"

#include "db/journalstore.h"
#include "db/schema.h"

namespace {

ReceiptCopy::Answer refused(ReceiptCopy::Refusal refusal, const QString &reason)
{
    ReceiptCopy::Answer answer;
    answer.refusal = refusal;
    answer.reason = reason;
    return answer;
}

ReceiptCopy::Answer noSuchRow()
{
    return refused(ReceiptCopy::Refusal::NoSuchRow,
                   QStringLiteral("这笔记录已不在流水中（储值卡可能已删除），无法补打小票"));
}

} // namespace

Result<ReceiptCopy::Answer> ReceiptCopy::ofRow(qint64 journalId)
{
    const auto read = JournalStore::rowOnCard(journalId);
    if (!read)
        return read.error();
    if (!read.value())
        return noSuchRow();
    const JournalStore::RowOnCard &found = *read.value();
    const JournalRecord &row = found.row;

    Figures figures;
    if (row.category == schema::kNewCardRecharge)
        figures.kind = Kind::NewCard;
    else if (row.category == schema::kRecharge)
        figures.kind = Kind::Recharge;
    else if (row.category == schema::kPayment)
        figures.kind = Kind::Payment;
    else
        return refused(Refusal::NoReceipt,
                       (row.category.isEmpty() ? QStringLiteral("这笔记录")
                                               : QStringLiteral("“%1”").arg(row.category))
                           + QStringLiteral("没有小票：只有新卡充值、旧卡充值和刷卡消费可以补打小票"));
    if (!found.cardExists)
        return refused(Refusal::CardDeleted,
                       QStringLiteral("卡号为“%1”的储值卡已删除，无法补打小票").arg(row.cardNumber));

    figures.cardNumber = row.cardNumber;
    figures.name = row.name;
    // A payment is booked negative; its receipt shows what was paid.
    figures.amount = figures.kind == Kind::Payment ? -row.amount : row.amount;
    figures.received = row.received;
    figures.after = found.balanceThrough;
    const Result<Money> before = found.balanceThrough.minus(row.amount);
    if (!before)
        return before.error();
    figures.before = before.value();
    // A row without a time of day (from an old database) is printed at the
    // start of its day.
    figures.moment = QDateTime(row.date, row.time.isValid() ? row.time : QTime(0, 0));

    Answer answer;
    answer.figures = figures;
    return answer;
}

Result<ReceiptCopy::Answer> ReceiptCopy::ofBooking(const QString &booking)
{
    const auto first = JournalStore::firstRowOf(booking);
    if (!first)
        return first.error();
    if (!first.value())
        return noSuchRow();
    return ofRow(*first.value());
}
