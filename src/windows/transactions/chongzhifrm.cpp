#include "windows/transactions/chongzhifrm.h"

#include "base/session.h"
#include "db/cardstore.h"
#include "db/records.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardrecharge.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "receipts/fontfaces.h"
#include "receipts/receiptprinter.h"
#include "widgets/amountkeyfilter.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"
#include "widgets/lastreceiptbutton.h"
#include "widgets/listgrid.h"
#include "widgets/picklist.h"
#include "widgets/quicksearch.h"
#include "windows/transactions/cardboxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("提示");
const QString kNoSuchCard = QStringLiteral("此卡号不存在!");
const QString kSpecialCaption = QStringLiteral("特别提示");

// Runs an action when a box loses the focus, by whatever means.
class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QWidget *box, std::function<void()> action)
        : QObject(box), m_action(std::move(action))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_action();
        return false;
    }

private:
    std::function<void()> m_action;
};
} // namespace

const QStringList Tchongzhi::kNotice{
    QStringLiteral("  特别说明："),
    QStringLiteral("   1、“本次充值”是指卡里充入的金额，而“实收金额”是指操作人员实际收取的金额，"),
    QStringLiteral("调整实收金额可实现不同的整体折扣，比如要实现8折优惠，本次充值100元、实收金额80"),
    QStringLiteral("元即可实现。"),
    QStringLiteral("   2、充值的同时可以修改卡的姓名,性别,使用单位和备注。"),
    QStringLiteral("   3、充值前可以点“手动清除卡内余额”清除卡内的少量余额，以方便实现充值后卡内"),
    QStringLiteral("金额为整数！"),
};

const QString Tchongzhi::kWindowKey = QStringLiteral("旧卡充值");

Tchongzhi::Tchongzhi(TDM1 &dataModule, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chongzhi"));
    setProperty("mdiLeft", 200);
    setProperty("noMaximize", true);
    resize(635, 456);

    m_promptLabel = new QLabel(QStringLiteral("直接刷卡或输入卡号后回车"), this);
    m_promptLabel->setObjectName(QStringLiteral("Label7"));
    m_promptLabel->setFont(fontfaces::pixelFont(fontfaces::kKai, 19, true));
    boxutil::setTextColour(m_promptLabel, Qt::red);

    m_inputArea = new QWidget(this);
    m_inputArea->setFont(fontfaces::pixelFont(fontfaces::kSong, 13));
    auto makeBox = [&](const char *name) {
        auto *box = new QLineEdit(m_inputArea);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_cardNumberEdit = makeBox("Edit1");
    m_nameEdit = makeBox("Edit7");
    m_sexCombo = new QComboBox(m_inputArea);
    m_sexCombo->setObjectName(QStringLiteral("ComboBox2"));
    m_sexCombo->setEditable(true);
    m_sexCombo->setInsertPolicy(QComboBox::NoInsert);
    m_organisationEdit = makeBox("Edit2");
    m_balanceEdit = makeBox("Edit3");
    m_balanceEdit->setReadOnly(true);
    m_rechargeEdit = makeBox("Edit4");
    amountkeyfilter::install(m_rechargeEdit);
    m_receivedEdit = makeBox("Edit5");
    amountkeyfilter::install(m_receivedEdit);
    m_remarkMemo = new QPlainTextEdit(m_inputArea);
    m_remarkMemo->setObjectName(QStringLiteral("Memo1"));
    m_remarkMemo->setTabChangesFocus(true);
    m_remarkMemo->setMaximumHeight(60);
    m_clearBalanceButton = new QPushButton(QStringLiteral("手动清除卡内余额"), m_inputArea);
    m_clearBalanceButton->setObjectName(QStringLiteral("BitBtn1"));

    auto *fields = new QGridLayout(m_inputArea);
    auto add = [&](int row, int column, const QString &label, QWidget *box, bool unit = false) {
        fields->addWidget(new QLabel(label, m_inputArea), row, column);
        fields->addWidget(box, row, column + 1);
        if (unit)
            fields->addWidget(new QLabel(QStringLiteral("元"), m_inputArea), row, column + 2);
    };
    add(0, 0, QStringLiteral("卡   号"), m_cardNumberEdit);
    add(0, 3, QStringLiteral("卡内金额"), m_balanceEdit);
    add(1, 0, QStringLiteral("姓   名"), m_nameEdit);
    add(1, 3, QStringLiteral("本次充值"), m_rechargeEdit, true);
    add(2, 0, QStringLiteral("性   别"), m_sexCombo);
    add(2, 3, QStringLiteral("实收金额"), m_receivedEdit, true);
    add(3, 0, QStringLiteral("使用单位"), m_organisationEdit);
    fields->addWidget(m_clearBalanceButton, 3, 4, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("备   注"), m_inputArea), 4, 0);
    fields->addWidget(m_remarkMemo, 4, 1, 1, 5);

    m_quickSearch = new QuickSearch(QStringLiteral("ComboBox1"), QStringLiteral("Edit8"), QStringLiteral("BitBtn2"),
                                  true, this);
    m_saveButton = new QPushButton(QStringLiteral("确定充值"), this);
    m_saveButton->setObjectName(QStringLiteral("BitBtn4"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn3"));
    m_noticeLabel = new QLabel(kNotice.join(u'\n'), this);
    m_noticeLabel->setObjectName(QStringLiteral("Label13"));
    m_noticeLabel->setFont(fontfaces::pixelFont(fontfaces::kSong, 14, true));
    boxutil::setTextColour(m_noticeLabel, Qt::red);
    m_noticeLabel->setWordWrap(false);
    auto *noticeFrame = new QGroupBox(this);
    auto *noticeLayout = new QVBoxLayout(noticeFrame);
    noticeLayout->addWidget(m_noticeLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);
    m_lastReceiptButton = new LastReceiptButton("BitBtn6", this);
    buttons->addWidget(m_lastReceiptButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_inputArea);
    layout->addWidget(m_quickSearch);
    layout->addLayout(buttons);
    layout->addWidget(noticeFrame);

    m_pickList = new PickList(dataModule.ADOQuery9, m_inputArea, this);

    KeyRouter::tabChain({m_cardNumberEdit, m_nameEdit, m_sexCombo, m_organisationEdit, m_balanceEdit, m_rechargeEdit, m_receivedEdit, m_remarkMemo, m_quickSearch->fieldChooser,
                         m_quickSearch->searchText, m_quickSearch->findButton, m_clearBalanceButton, m_saveButton, m_exitButton});

    m_keys = new KeyRouter(this);
    m_keys->onEnter(m_cardNumberEdit, [this] { errordisplay::guard(this, [this] { lookUp(); }); });
    m_keys->enterChain({m_nameEdit, m_sexCombo, m_organisationEdit, m_rechargeEdit, m_receivedEdit, m_saveButton});
    for (QPushButton *b : {m_clearBalanceButton, m_saveButton, m_exitButton})
        b->setAutoDefault(true); // Enter on the focused button presses it

    m_rechargeLeft = new FocusOutWatcher(m_rechargeEdit, [this] { m_receivedEdit->setText(m_rechargeEdit->text()); });

    connect(m_saveButton, &QPushButton::clicked, this, &Tchongzhi::BitBtn4Click);
    connect(m_clearBalanceButton, &QPushButton::clicked, this, &Tchongzhi::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, [this] { boxutil::closeWindow(this); });
    m_pickList->serve(m_quickSearch, m_cardNumberEdit, [this] { lookUp(); });
    connect(m_pickList, &PickList::closed, this, [this] { m_cardNumberEdit->setFocus(); });

    CardBoxes::Boxes boxes;
    boxes.number = m_cardNumberEdit;
    boxes.balance = m_balanceEdit;
    boxes.name = m_nameEdit;
    boxes.sex = m_sexCombo;
    boxes.organisation = m_organisationEdit;
    boxes.remark = m_remarkMemo;
    boxes.forTheCard = {m_rechargeEdit, m_receivedEdit};
    boxes.searchText = m_quickSearch->searchText;
    boxes.afterLookup = m_rechargeEdit;
    m_card = new CardBoxes(this, boxes, kNoSuchCard);
    m_card->watchReader();
}

Tchongzhi::~Tchongzhi()
{
    // The boxes lose the focus while they are destroyed: nothing of this
    // window may act on that any more.
    delete m_rechargeLeft;
    m_card->stop();
}

void Tchongzhi::FormShow()
{
    m_sexCombo->clear();
    m_sexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_sexCombo->setCurrentIndex(-1);
    m_sexCombo->setEditText(QString());
    emptyCardBoxes(false);
    m_quickSearch->prepare();
    m_pickList->hide();
    m_cardNumberEdit->setFocus();
}

void Tchongzhi::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pickList->cover();
}

void Tchongzhi::emptyCardBoxes(bool keepNumber)
{
    m_card->empty(keepNumber);
}

void Tchongzhi::lookUp()
{
    m_card->lookUp();
}

void Tchongzhi::BitBtn4Click()
{
    errordisplay::guard(this, [this] { save(); });
}

void Tchongzhi::save()
{
    const ReceiptSettings settings = ReceiptSettings::read();
    const QString remark = boxutil::trimBox(m_remarkMemo);
    const QString number = boxutil::trimBox(m_cardNumberEdit);
    const QString name = boxutil::trimBox(m_nameEdit);
    const QString organisation = boxutil::trimBox(m_organisationEdit);
    const QString amountText = boxutil::trimBox(m_rechargeEdit);
    const QString receivedText = boxutil::trimBox(m_receivedEdit);

    if (number.isEmpty()) {
        ui::error(this, kCaption, QStringLiteral("卡号不能为空!"));
        boxutil::focusAndSelect(m_cardNumberEdit);
        return;
    }
    if (amountText.isEmpty()) {
        ui::error(this, kCaption, QStringLiteral("本次充值金额不能为空!"));
        boxutil::focusAndSelect(m_rechargeEdit);
        return;
    }
    // Recharge only the card the boxes show: a number typed or changed
    // since the lookup is looked up first.
    if (!m_card->numberIsShown()) {
        lookUp();
        return;
    }
    // Refused before anything is written: an amount that is not a number,
    // or a new balance beyond the limit.
    const auto newBalance = CardRecharge::newBalance(m_card->shownBalance(), amountText);
    if (!newBalance)
        throw errordisplay::ActionError(newBalance.errorText());
    const Money amount = Money::parse(amountText).value();
    const auto received = Money::parse(receivedText);
    if (!received) {
        // The save cannot be booked: nothing is written.
        errordisplay::showRolledBack(this, received.errorText());
        return;
    }

    CardRecord holder;
    holder.number = m_card->shown()->number;
    holder.name = name;
    holder.sex = m_sexCombo->currentText();
    holder.organisation = organisation;
    holder.remark = remark;
    const CardRecharge::Booking booking{holder, amount, received.value(), Session::operatorId()};
    // The receipt is printed inside the transaction: a receipt that fails
    // rolls the recharge back.
    const auto settled = CardRecharge::book(booking, [&](const Booked &booked) -> Status {
        ui::DialogPrintOutput printOut(this);
        return ReceiptPrinter::print(printOut, ReceiptKind::Recharge,
                                     CardBoxes::receiptValues(holder, booked, amount, received.value()), settings);
    });
    if (!settled) {
        errordisplay::showRolledBack(this, settled.errorText());
        return;
    }
    switch (settled->outcome) {
    case CardRecharge::Outcome::NoSuchCard:
        lookUp();
        return;
    case CardRecharge::Outcome::BeyondLimit:
        lookUp(); // show the balance the card really has
        throw errordisplay::ActionError(CardRecharge::kBeyondLimit);
    case CardRecharge::Outcome::Recharged:
        // Committed: the window is ready for the next card before anything
        // else is shown.
        emptyCardBoxes(false);
        boxutil::focusAndSelect(m_cardNumberEdit);
        m_lastReceiptButton->remember(settled->booked.booking);
        ui::info(this, kCaption, QStringLiteral("充值成功！"));
        return;
    }
}

void Tchongzhi::BitBtn1Click()
{
    errordisplay::guard(this, [this] { clearBalance(); });
}

void Tchongzhi::clearBalance()
{
    const auto permitted = BalanceClearing::permitted(Session::operatorId());
    if (!permitted)
        throw errordisplay::ActionError(permitted.errorText());
    if (!permitted.value()) {
        ui::error(this, kCaption, QStringLiteral("对不起！您没有手动清除卡内余额的权限!"));
        return;
    }
    const QString number = boxutil::trimBox(m_cardNumberEdit);
    if (number.isEmpty())
        return;
    if (!ui::confirm(this, kSpecialCaption,
                     QStringLiteral("确实进行卡内金额手动清除？该操作将清空该卡内的全部余额，该操作不可恢复！请谨慎操作！")))
        return;
    const auto card = CardStore::find(number);
    if (!card)
        throw errordisplay::ActionError(card.errorText());
    if (!card.value()) {
        ui::error(this, kCaption, kNoSuchCard);
        emptyCardBoxes(true);
        m_cardNumberEdit->setFocus();
        return;
    }
    m_card->fill(*card.value());
    if (BalanceClearing::needsSecondQuestion(card.value()->balance)
        && !ui::confirm(this, kSpecialCaption, QStringLiteral("卡内余额大于1元，是否还要手动清除？请谨慎操作！")))
        return;
    const auto cleared = BalanceClearing::clear(*card.value(), Session::operatorId());
    if (!cleared)
        throw errordisplay::ActionError(cleared.errorText());
    if (cleared.value() == BalanceClearing::Outcome::Changed) {
        lookUp();
        throw errordisplay::ActionError(QStringLiteral("卡内余额已经变化，请核对后重新操作"));
    }
    ui::info(this, kCaption, QStringLiteral("卡内余额清除成功！"));
    lookUp();
}
