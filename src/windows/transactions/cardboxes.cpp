#include "windows/transactions/cardboxes.h"

#include "base/textutil.h"
#include "db/cardstore.h"
#include "widgets/boxutil.h"
#include "widgets/cardreader.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
const QString kCaption = QStringLiteral("提示");
const QString kUnclear = QStringLiteral(
    "刚才的按键无法确认是刷卡还是键盘输入，已经作废，没有查卡，也没有记入金额。请重新刷卡，或重新输入。");
} // namespace

CardBoxes::CardBoxes(QWidget *window, Boxes boxes, QString notFound)
    : QObject(window)
    , m_window(window)
    , m_boxes(std::move(boxes))
    , m_notFound(std::move(notFound))
{
}

void CardBoxes::watchReader()
{
    if (!m_reader)
        m_reader = new CardReader(
            m_window, [this](const QString &number) { swiped(number); }, [this] { unclear(); });
}

void CardBoxes::stop()
{
    if (m_reader)
        m_reader->stop();
}

void CardBoxes::swiped(const QString &number)
{
    errordisplay::guard(m_window, [&] {
        for (QLineEdit *box : std::as_const(m_boxes.forTheCard))
            box->clear();
        m_boxes.number->setText(number);
        lookUp();
    });
}

void CardBoxes::unclear()
{
    // It may have been the next customer's card: nothing typed for the card
    // shown may go onto whichever card comes next.
    for (QLineEdit *box : std::as_const(m_boxes.forTheCard))
        box->clear();
    ui::error(m_window, kCaption, kUnclear);
}

bool CardBoxes::lookUp()
{
    const QString number = boxutil::trimBox(m_boxes.number);
    const auto card = CardStore::find(number);
    if (!card)
        throw errordisplay::ActionError(card.errorText());
    if (!card.value()) {
        ui::error(m_window, kCaption, m_notFound);
        empty(false);
        boxutil::focusAndSelect(m_boxes.number);
        return false;
    }
    fill(*card.value());
    boxutil::focusAndSelect(m_boxes.afterLookup);
    emit cardShown();
    return true;
}

void CardBoxes::fill(const CardRecord &card)
{
    // An amount goes only onto the card it was typed for: one typed for
    // another card, or before any card was shown, is emptied, whichever
    // way the card came (a lookup, a swipe, a pick, the balance clearing).
    if (!m_shown || m_shown->number != card.number) {
        for (QLineEdit *box : std::as_const(m_boxes.forTheCard))
            box->clear();
    }
    m_shown = card;
    m_lookedUpAs = textutil::trimmed(m_boxes.number->text());
    m_boxes.balance->setText(card.balance.toString());
    m_boxes.name->setText(card.name);
    if (auto *list = qobject_cast<QComboBox *>(m_boxes.sex))
        list->setEditText(card.sex);
    else if (auto *box = qobject_cast<QLineEdit *>(m_boxes.sex))
        box->setText(card.sex);
    m_boxes.organisation->setText(card.organisation);
    m_boxes.remark->setPlainText(card.remark);
}

void CardBoxes::empty(bool keepNumber)
{
    m_shown.reset();
    m_lookedUpAs.clear();
    if (!keepNumber)
        m_boxes.number->clear();
    for (QLineEdit *box : {m_boxes.balance, m_boxes.name, m_boxes.organisation})
        box->clear();
    if (auto *box = qobject_cast<QLineEdit *>(m_boxes.sex))
        box->clear();
    for (QLineEdit *box : std::as_const(m_boxes.forTheCard))
        box->clear();
    m_boxes.remark->clear();
    if (m_boxes.searchText)
        m_boxes.searchText->clear();
}

std::optional<Money> CardBoxes::shownBalance() const
{
    if (!m_shown)
        return std::nullopt;
    return m_shown->balance;
}

bool CardBoxes::numberIsShown() const
{
    return m_shown && textutil::trimmed(m_boxes.number->text()) == m_lookedUpAs;
}

ReceiptValues CardBoxes::receiptValues(const CardRecord &holder, const Booked &booked, Money amount,
                                       std::optional<Money> received)
{
    ReceiptValues values;
    values.moment = booked.moment;
    values.cardNumber = holder.number;
    values.name = holder.name;
    values.balanceBefore = booked.before.toString();
    values.amount = amount.toString();
    if (received)
        values.received = received->toString();
    values.balanceAfter = booked.after.toString();
    return values;
}
