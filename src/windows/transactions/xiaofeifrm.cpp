#include "windows/transactions/xiaofeifrm.h"

#include "base/session.h"
#include "domain/transactions/cardpayment.h"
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
#include "windows/transactions/mimafrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kNotEnough = QStringLiteral("卡内金额不足以支付本次消费，请先充值！");

QLabel *unitLabel(QWidget *parent)
{
    return new QLabel(QStringLiteral("元"), parent);
}

} // namespace

const QString Txiaofei::kWindowKey = QStringLiteral("刷卡消费");

Txiaofei::Txiaofei(TDM1 &dataModule, Tmima *passwordPrompt, QWidget *parent)
    : QWidget(parent)
    , m_passwordPrompt(passwordPrompt)
{
    setObjectName(QStringLiteral("xiaofei"));
    setProperty("mdiLeft", 150);
    setProperty("noMaximize", true);
    resize(746, 491);

    m_titleLabel = new QLabel(QStringLiteral("储 值 卡 刷 卡 消 费"), this);
    m_titleLabel->setObjectName(QStringLiteral("Label18"));
    m_titleLabel->setFont(fontfaces::pixelFont(fontfaces::kKai, 32, true));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    boxutil::setTextColour(m_titleLabel, Qt::blue);
    m_promptLabel = new QLabel(QStringLiteral("直接刷卡或输入卡号后回车"), this);
    m_promptLabel->setObjectName(QStringLiteral("Label6"));
    m_promptLabel->setFont(fontfaces::pixelFont(fontfaces::kKai, 20, true));
    boxutil::setTextColour(m_promptLabel, Qt::red);

    const QFont inputFont = fontfaces::pixelFont(fontfaces::kSong, 19, true);
    auto makeBox = [&](const char *name, bool readOnly) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setReadOnly(readOnly);
        box->setFont(inputFont);
        return box;
    };
    m_cardNumberEdit = makeBox("Edit1", false);
    boxutil::starEcho(m_cardNumberEdit);
    m_balanceEdit = makeBox("Edit7", true);
    boxutil::setTextColour(m_balanceEdit, Qt::blue);
    m_nameEdit = makeBox("Edit4", true);
    m_sexEdit = makeBox("Edit5", true);
    m_organisationEdit = makeBox("Edit9", true);
    m_amountEdit = makeBox("Edit3", false);
    boxutil::setTextColour(m_amountEdit, Qt::red);
    amountkeyfilter::install(m_amountEdit);
    m_remainingEdit = makeBox("Edit2", true);
    boxutil::setTextColour(m_remainingEdit, QColor(255, 0, 255));
    m_remarkMemo = new QPlainTextEdit(this);
    m_remarkMemo->setObjectName(QStringLiteral("Memo1"));
    m_remarkMemo->setFont(inputFont);
    m_remarkMemo->setTabChangesFocus(true);
    m_remarkMemo->setMaximumHeight(70);

    m_inputArea = new QWidget(this);
    auto *fields = new QGridLayout(m_inputArea);
    int row = 0;
    auto addRow = [&](const QString &label, QWidget *box, bool unit) {
        fields->addWidget(new QLabel(label, m_inputArea), row, 0);
        fields->addWidget(box, row, 1);
        if (unit)
            fields->addWidget(unitLabel(m_inputArea), row, 2);
        ++row;
    };
    for (QWidget *w : {static_cast<QWidget *>(m_cardNumberEdit), static_cast<QWidget *>(m_balanceEdit), static_cast<QWidget *>(m_nameEdit),
                       static_cast<QWidget *>(m_sexEdit), static_cast<QWidget *>(m_organisationEdit), static_cast<QWidget *>(m_amountEdit),
                       static_cast<QWidget *>(m_remainingEdit), static_cast<QWidget *>(m_remarkMemo)})
        w->setParent(m_inputArea);
    addRow(QStringLiteral("卡   号"), m_cardNumberEdit, false);
    addRow(QStringLiteral("卡内金额"), m_balanceEdit, true);
    addRow(QStringLiteral("姓   名"), m_nameEdit, false);
    addRow(QStringLiteral("性   别"), m_sexEdit, false);
    addRow(QStringLiteral("使用单位"), m_organisationEdit, false);
    addRow(QStringLiteral("本次消费"), m_amountEdit, true);
    addRow(QStringLiteral("卡内余额"), m_remainingEdit, true);
    addRow(QStringLiteral("备 注"), m_remarkMemo, false);

    m_quickSearch = new QuickSearch(QStringLiteral("ComboBox1"), QStringLiteral("Edit8"), QStringLiteral("BitBtn3"),
                                  false, this);
    m_saveButton = new QPushButton(QStringLiteral("保存(F2)"), this);
    m_saveButton->setObjectName(QStringLiteral("BitBtn1"));
    m_exitButton = new QPushButton(QStringLiteral("退出(ESC)"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {m_saveButton, m_exitButton})
        b->setAutoDefault(true); // Enter on the focused button presses it

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);
    m_lastReceiptButton = new LastReceiptButton("BitBtn4", this);
    buttons->addWidget(m_lastReceiptButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_inputArea);
    layout->addWidget(m_quickSearch);
    layout->addLayout(buttons);

    // The pick list frame lies over the input fields.
    m_pickList = new PickList(dataModule.ADOQuery9, m_inputArea, this);

    KeyRouter::tabChain({m_cardNumberEdit, m_balanceEdit, m_nameEdit, m_sexEdit, m_organisationEdit, m_amountEdit, m_remainingEdit, m_remarkMemo, m_quickSearch->fieldChooser,
                         m_quickSearch->searchText, m_quickSearch->findButton, m_saveButton, m_exitButton});

    m_keys = new KeyRouter(this);
    m_keys->onEnter(m_cardNumberEdit, [this] { errordisplay::guard(this, [this] { lookUp(); }); });
    m_keys->enterChain({m_balanceEdit, m_nameEdit, m_sexEdit, m_organisationEdit, m_amountEdit, m_saveButton});
    m_keys->on(m_amountEdit, Qt::Key_Down, [this] { boxutil::focusAndSelect(m_saveButton); });
    m_keys->on(m_amountEdit, Qt::Key_Up, [this] { boxutil::focusAndSelect(m_cardNumberEdit); });
    m_keys->on(m_saveButton, Qt::Key_Up, [this] { boxutil::focusAndSelect(m_amountEdit); });

    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2, &QShortcut::activated, m_saveButton, &QPushButton::click);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_exitButton, &QPushButton::click);

    connect(m_saveButton, &QPushButton::clicked, this, &Txiaofei::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, [this] { boxutil::closeWindow(this); });
    connect(m_amountEdit, &QLineEdit::textChanged, this, [this] { errordisplay::guard(this, [this] { amountChanged(); }); });
    m_pickList->serve(m_quickSearch, m_cardNumberEdit, [this] { lookUp(); });

    CardBoxes::Boxes boxes;
    boxes.number = m_cardNumberEdit;
    boxes.balance = m_balanceEdit;
    boxes.name = m_nameEdit;
    boxes.sex = m_sexEdit;
    boxes.organisation = m_organisationEdit;
    boxes.remark = m_remarkMemo;
    boxes.forTheCard = {m_amountEdit, m_remainingEdit};
    boxes.searchText = m_quickSearch->searchText;
    boxes.afterLookup = m_amountEdit;
    m_card = new CardBoxes(this, boxes, QStringLiteral("此卡号不存在！"));
    // A new lookup of the card shown checks the amount again, against the
    // balance just read.
    connect(m_card, &CardBoxes::cardShown, this, [this] { amountChanged(); });
    m_card->watchReader();
}

Txiaofei::~Txiaofei()
{
    m_card->stop();
}

void Txiaofei::FormShow()
{
    emptyCardBoxes();
    m_quickSearch->prepare();
    m_pickList->hide();
    m_cardNumberEdit->setFocus();
}

void Txiaofei::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pickList->cover();
}

void Txiaofei::emptyCardBoxes()
{
    m_card->empty(false);
}

void Txiaofei::lookUp()
{
    m_card->lookUp();
}

void Txiaofei::amountChanged()
{
    const auto live = CardPayment::liveCheck(m_card->shownBalance(), m_amountEdit->text());
    if (!live)
        throw errordisplay::ActionError(live.errorText());
    switch (live->kind) {
    case CardPayment::Live::Kind::Nothing:
        return;
    case CardPayment::Live::Kind::AboveBalance:
        ui::show(this, {kCaption, kNotEnough, ui::Icon::None, ui::Buttons::Ok});
        m_amountEdit->clear();
        m_remainingEdit->clear();
        return;
    case CardPayment::Live::Kind::Remaining:
        m_remainingEdit->setText(live->remaining.toString());
        return;
    }
}

void Txiaofei::BitBtn1Click()
{
    errordisplay::guard(this, [this] { save(); });
}

void Txiaofei::save()
{
    const ReceiptSettings settings = ReceiptSettings::read();
    const QString amountText = boxutil::trimBox(m_amountEdit);
    const QString remark = boxutil::trimBox(m_remarkMemo);

    // Pay only from the card the boxes show: a number changed since the
    // lookup is looked up first.
    if (m_card->shown() && !m_card->numberIsShown()) {
        lookUp();
        return;
    }

    const auto check = CardPayment::checkSave(m_card->shownBalance(), amountText);
    if (!check)
        throw errordisplay::ActionError(check.errorText());
    switch (check->kind) {
    case CardPayment::Check::Kind::NoCard:
        ui::error(this, kCaption, QStringLiteral("请先刷卡或输入卡号回车！"));
        boxutil::focusAndSelect(m_cardNumberEdit);
        return;
    case CardPayment::Check::Kind::NoAmount:
        ui::error(this, kCaption, QStringLiteral("请输入消费金额！"));
        boxutil::focusAndSelect(m_amountEdit);
        return;
    case CardPayment::Check::Kind::Negative:
        ui::error(this, kCaption, QStringLiteral("消费金额不能为负数！"));
        boxutil::focusAndSelect(m_amountEdit);
        return;
    case CardPayment::Check::Kind::AboveBalance:
        ui::error(this, kCaption, kNotEnough);
        m_amountEdit->clear();
        m_remainingEdit->clear();
        return;
    case CardPayment::Check::Kind::Ok:
        break;
    }

    const QString entered = m_passwordPrompt ? m_passwordPrompt->ask() : QString();
    const QString number = m_card->shown()->number;
    const auto matches = CardPayment::passwordMatches(number, entered);
    if (!matches)
        throw errordisplay::ActionError(matches.errorText());
    if (!matches.value()) {
        lookUp(); // the card is gone: say so
        return;
    }
    if (!*matches.value()) {
        ui::error(this, kCaption, QStringLiteral("储值卡密码不正确，无法使用！"));
        return;
    }

    CardRecord holder;
    holder.number = number;
    holder.name = m_nameEdit->text();
    holder.sex = m_sexEdit->text();
    holder.organisation = m_organisationEdit->text();
    holder.remark = remark;
    const auto settled = CardPayment::book({holder, check->amount, Session::operatorId()});
    if (!settled) {
        errordisplay::showRolledBack(this, settled.errorText());
        return;
    }
    switch (settled->outcome) {
    case CardPayment::Outcome::NoSuchCard:
        lookUp();
        return;
    case CardPayment::Outcome::NotCovered:
        ui::error(this, kCaption, kNotEnough);
        m_amountEdit->clear();
        m_remainingEdit->clear();
        lookUp(); // show the balance the card really has
        return;
    case CardPayment::Outcome::Paid:
        paid(holder, settled->booked, check->amount, settings);
        return;
    }
}

void Txiaofei::paid(const CardRecord &holder, const Booked &booked, Money amount, const ReceiptSettings &settings)
{
    // Committed: from here on nothing may book this payment again, whatever
    // the message, the preview or the printer do.
    emptyCardBoxes();
    boxutil::focusAndSelect(m_cardNumberEdit);
    m_lastReceiptButton->remember(booked.booking);
    ui::info(this, kCaption, QStringLiteral("刷卡消费完成！"));
    ui::DialogPrintOutput printOut(this);
    const Status printed = ReceiptPrinter::print(printOut, ReceiptKind::Payment,
                                                 CardBoxes::receiptValues(holder, booked, amount), settings);
    if (!printed)
        throw errordisplay::ActionError(printed.errorText());
}
