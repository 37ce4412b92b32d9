#include "widgets/receiptreprint.h"

#include "base/clock.h"
#include "base/receiptsettings.h"
#include "receipts/receiptlayouts.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

namespace receiptreprint {

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kSettingsDialog = QStringLiteral("小票打印及店铺名称设置");

// An explicit request to print deserves an answer when the settings print
// nothing (a save just prints nothing then).
QString whyNothingPrints(const ReceiptSettings &settings)
{
    if (!settings.print)
        return QStringLiteral("小票打印没有打开，无法补打小票。请在“%1”中勾选打印小票").arg(kSettingsDialog);
    if (!receiptlayouts::paperFor(settings.width))
        return QStringLiteral("小票宽度“%1”无效，无法补打小票。请在“%2”中选择小票宽度")
            .arg(settings.width, kSettingsDialog);
    const Result<int> copies = ReceiptPrinter::copyCount(settings.copies);
    if (copies && *copies <= 0)
        return QStringLiteral("小票份数为“%1”，没有补打小票。请在“%2”中设置打印份数")
            .arg(settings.copies, kSettingsDialog);
    return {};
}

void print(QWidget *parent, const Result<ReceiptCopy::Answer> &copy)
{
    if (!copy)
        throw errordisplay::ActionError(copy.errorText());
    if (copy->refusal != ReceiptCopy::Refusal::None) {
        ui::error(parent, kCaption, copy->reason);
        return;
    }
    const ReceiptSettings settings = ReceiptSettings::read();
    if (const QString nothing = whyNothingPrints(settings); !nothing.isEmpty()) {
        ui::error(parent, kCaption, nothing);
        return;
    }
    ui::DialogPrintOutput output(parent);
    const Status printed = ReceiptPrinter::print(output, kindOf(copy->figures.kind),
                                                 valuesOf(copy->figures, Clock::now()), settings);
    if (!printed)
        throw errordisplay::ActionError(printed.errorText());
}

} // namespace

ReceiptKind kindOf(ReceiptCopy::Kind kind)
{
    switch (kind) {
    case ReceiptCopy::Kind::NewCard: return ReceiptKind::NewCard;
    case ReceiptCopy::Kind::Recharge: return ReceiptKind::Recharge;
    case ReceiptCopy::Kind::Payment: return ReceiptKind::Payment;
    }
    return ReceiptKind::Payment;
}

ReceiptValues valuesOf(const ReceiptCopy::Figures &figures, const QDateTime &reprinted)
{
    // The same texts a save's receipt prints (CardBoxes::receiptValues):
    // amounts in their shortest form; a new card's receipt has no balances,
    // a payment's no cash taken.
    ReceiptValues values;
    values.moment = figures.moment;
    values.cardNumber = figures.cardNumber;
    values.name = figures.name;
    values.amount = figures.amount.toString();
    if (figures.kind != ReceiptCopy::Kind::Payment)
        values.received = figures.received.toString();
    if (figures.kind != ReceiptCopy::Kind::NewCard) {
        values.balanceBefore = figures.before.toString();
        values.balanceAfter = figures.after.toString();
    }
    values.reprinted = reprinted;
    return values;
}

Result<QString> whyNot(qint64 journalId)
{
    const auto copy = ReceiptCopy::ofRow(journalId);
    if (!copy)
        return copy.error();
    return copy->reason;
}

void printRow(QWidget *parent, qint64 journalId)
{
    print(parent, ReceiptCopy::ofRow(journalId));
}

void printBooking(QWidget *parent, const QString &booking)
{
    print(parent, ReceiptCopy::ofBooking(booking));
}

} // namespace receiptreprint
