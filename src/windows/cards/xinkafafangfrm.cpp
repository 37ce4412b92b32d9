/*
 * Issues one stored-value card at a time from a form of boxes beside a grid of every card.
 * FormShow resets the boxes and opens the card list. Leaving the number box checks that the number
 * is free, and leaving the first-recharge box copies its amount into the amount received. Saving
 * trims the boxes, gathers them into a NewCardForm and lets NewCardIssue refuse it or save it;
 * inside that save the list is re-run and the receipt printed. m_movingFocus is shared by the
 * focus filter and the methods that move the focus themselves, so their own focus moves are not
 * taken as the operator leaving a box.
 */
#include "windows/cards/xinkafafangfrm.h"

#include "base/receiptsettings.h"
#include "base/textutil.h"
#include "db/cardstore.h"
#include "domain/cards/newcardissue.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "receipts/receiptprinter.h"
#include "widgets/amountkeyfilter.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"
#include "widgets/listgrid.h"
#include "widgets/popupcombobox.h"
#include "widgets/quicksearch.h"
#include "windows/cards/kaxiugaifrm.h"
#include "windows/cards/puliangfakafrm.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

const QString Txinkafafang::kWindowKey = QStringLiteral("新增储值卡");

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kRedBold = QStringLiteral("color: red; font-weight: bold;");

// Shown under the buttons. Traced through the save, its example is 首次充值 100 and 实收金额 80: the card
// holds 100 while 80 is recorded as taken, an overall price of 80%.
const QString kNote = QStringLiteral("    说明：“首次充值”是指卡里充入的\n"
                                     "金额，“实收金额”是指操作人员实际收\n"
                                     "取的金额，调整实收金额可实现不同的\n"
                                     "整体折扣，比如要实现8折优惠，首次充\n"
                                     "值100元、实收金额80元即可实现。");

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter on the focused button presses it.
    b->setAutoDefault(true);
    return b;
}

} // namespace

Txinkafafang::Txinkafafang(TDM1 &dataModule, Tkaxiugai *cardEdit, Tpiliangfaka *batchIssue, QWidget *parent)
    : QWidget(parent)
    , m_dataModule(dataModule)
    , m_cardEdit(cardEdit)
    , m_batchIssue(batchIssue)
{
    setObjectName(QStringLiteral("xinkafafang"));
    setWindowTitle(kWindowKey);
    setProperty("mdiLeft", 50);

    m_promptLabel = new QLabel(QStringLiteral("直接刷卡或输入卡号后回车"), this);
    m_promptLabel->setStyleSheet(kRedBold);
    m_cardNumberEdit = lineEdit(QStringLiteral("Edit1"), this);
    m_nameEdit = lineEdit(QStringLiteral("Edit2"), this);
    m_sexCombo = new QComboBox(this);
    m_sexCombo->setObjectName(QStringLiteral("ComboBox2"));
    // Editable, so a value other than 男 or 女 can be typed. NoInsert keeps typed text out of the
    // list, and with no completer, typing is not completed to a list entry.
    m_sexCombo->setEditable(true);
    m_sexCombo->setInsertPolicy(QComboBox::NoInsert);
    m_sexCombo->setCompleter(nullptr);
    m_organisationCombo = new PopupComboBox(this);
    m_organisationCombo->setObjectName(QStringLiteral("ComboBox1"));
    m_firstRechargeEdit = lineEdit(QStringLiteral("Edit3"), this);
    m_receivedEdit = lineEdit(QStringLiteral("Edit4"), this);
    // The amount received takes only digits, "." and "-", typed or pasted;
    // whether they form a number is checked when the amount is converted.
    amountkeyfilter::install(m_receivedEdit);
    m_passwordEdit = lineEdit(QStringLiteral("Edit5"), this);
    boxutil::starEcho(m_passwordEdit);
    m_passwordAgainEdit = lineEdit(QStringLiteral("Edit6"), this);
    boxutil::starEcho(m_passwordAgainEdit);
    m_remarkMemo = new QPlainTextEdit(this);
    m_remarkMemo->setObjectName(QStringLiteral("Memo1"));
    // Tab leaves the remark box instead of inserting a tab character, which lets the Tab chain
    // below pass through it.
    m_remarkMemo->setTabChangesFocus(true);
    // Three text lines plus 12 pixels; with a font 16 pixels high the box is 16 × 3 + 12 = 60
    // pixels tall.
    m_remarkMemo->setFixedHeight(m_remarkMemo->fontMetrics().height() * 3 + 12);

    m_saveButton = button(QStringLiteral("BitBtn1"), QStringLiteral("保存"), this);
    m_batchButton = button(QStringLiteral("BitBtn3"), QStringLiteral("批量发卡"), this);
    m_refreshButton = button(QStringLiteral("BitBtn5"), QStringLiteral("刷新"), this);
    m_exitButton = button(QStringLiteral("BitBtn2"), QStringLiteral("退出"), this);

    m_quickSearch = new QuickSearch(QStringLiteral("ComboBox3"), QStringLiteral("Edit8"), QStringLiteral("BitBtn4"),
                                  true, this);

    m_noteLabel = new QLabel(kNote, this);
    m_noteLabel->setStyleSheet(kRedBold);

    m_cardListGroup = new QGroupBox(QStringLiteral("全部卡信息(请双击需要修改信息或者需要删除的卡号！）"), this);
    m_cardListGroup->setObjectName(QStringLiteral("GroupBox3"));
    // The grid shows the rows of ADOQuery5, the same query that FormShow opens, that save and
    // refresh re-run and that the quick search runs on.
    m_cardGrid = new ListGrid(m_dataModule.ADOQuery5, {80, 80, 60, 80, 70, 100}, m_cardListGroup);
    m_cardGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_cardGrid->setFooterVisible(true);
    m_cardListGroup->setMinimumSize(520, 480);
    auto *gridLayout = new QVBoxLayout(m_cardListGroup);
    gridLayout->addWidget(m_cardGrid);

    // The input fields, label and box, with "元" after the two amounts.
    auto *fields = new QGridLayout;
    fields->addWidget(m_promptLabel, 0, 0, 1, 3);
    const QList<std::pair<QString, QWidget *>> rows{
        {QStringLiteral("卡   号"), m_cardNumberEdit},     {QStringLiteral("姓   名"), m_nameEdit},
        {QStringLiteral("性   别"), m_sexCombo}, {QStringLiteral("使用单位"), m_organisationCombo},
        {QStringLiteral("首次充值"), m_firstRechargeEdit},    {QStringLiteral("实收金额"), m_receivedEdit},
        {QStringLiteral("密   码"), m_passwordEdit},     {QStringLiteral("重复密码"), m_passwordAgainEdit},
        {QStringLiteral("备   注"), m_remarkMemo},
    };
    int row = 1;
    for (const auto &[caption, box] : rows) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        // Only the remark label is aligned to the top, so it stays beside the first line of the
        // three-line memo.
        fields->addWidget(label, row, 0, box == m_remarkMemo ? Qt::AlignTop : Qt::Alignment());
        fields->addWidget(box, row, 1);
        if (box == m_firstRechargeEdit || box == m_receivedEdit)
            fields->addWidget(new QLabel(QStringLiteral("元"), this), row, 2);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_saveButton, m_batchButton, m_refreshButton, m_exitButton})
        buttons->addWidget(b);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(buttons);
    left->addWidget(m_quickSearch);
    left->addWidget(m_noteLabel);
    left->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addWidget(m_cardListGroup, 1);

    // The Enter chain covers the boxes up to the save button. The Tab chain follows the same order
    // and then goes on to the other buttons, the quick search and the grid.
    const QList<QWidget *> enterOrder{m_cardNumberEdit, m_nameEdit, m_sexCombo, m_organisationCombo, m_firstRechargeEdit, m_receivedEdit, m_passwordEdit, m_passwordAgainEdit, m_remarkMemo, m_saveButton};
    auto *keys = new KeyRouter(this);
    keys->enterChain(enterOrder);
    KeyRouter::tabChain(enterOrder + QList<QWidget *>{m_batchButton, m_refreshButton, m_exitButton, m_quickSearch->fieldChooser,
                                                      m_quickSearch->searchText, m_quickSearch->findButton,
                                                      m_cardGrid->view()});
    // Only these two boxes have an action on leaving, so only they are watched by eventFilter.
    for (QWidget *box : {static_cast<QWidget *>(m_cardNumberEdit), static_cast<QWidget *>(m_firstRechargeEdit)})
        box->installEventFilter(this);

    connect(m_saveButton, &QPushButton::clicked, this, &Txinkafafang::BitBtn1Click);
    connect(m_batchButton, &QPushButton::clicked, this, &Txinkafafang::BitBtn3Click);
    connect(m_refreshButton, &QPushButton::clicked, this, &Txinkafafang::BitBtn5Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Txinkafafang::BitBtn2Click);
    connect(m_quickSearch, &QuickSearch::searchRequested, this, &Txinkafafang::BitBtn4Click);
    connect(m_organisationCombo, &PopupComboBox::aboutToDropDown, this, &Txinkafafang::ComboBox1DropDown);
    connect(m_cardGrid, &ListGrid::doubleClicked, this, &Txinkafafang::DBGridEh1DblClick);
}

void Txinkafafang::FormShow()
{
    errordisplay::guard(this, [&] {
        m_quickSearch->prepare();
        m_sexCombo->clear();
        m_sexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
        m_sexCombo->setCurrentIndex(0);
        for (QLineEdit *box : {m_cardNumberEdit, m_nameEdit, m_firstRechargeEdit, m_receivedEdit, m_passwordEdit, m_passwordAgainEdit})
            box->clear();
        m_organisationCombo->setEditText(QString());
        m_remarkMemo->clear();
        m_cardNumberEdit->setFocus();
        // The list is opened after the boxes are reset, so a failing query still leaves an empty
        // form with the focus in the number box; the failure is thrown for guard to show.
        if (Status opened = m_dataModule.ADOQuery5->open(cardlists::all()); !opened)
            throw errordisplay::ActionError(opened.errorText());
    });
}

bool Txinkafafang::leavesWithinWindow(QEvent *event) const
{
    // Leaving a box means the focus moving to another control of this window;
    // switching to another window or a message box is not leaving it.
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason)
        return false;
    // The new focus widget must be inside this window and the window must be visible; having no
    // focus widget at all also counts as not leaving.
    QWidget *next = QApplication::focusWidget();
    return next && isAncestorOf(next) && isVisible();
}

bool Txinkafafang::eventFilter(QObject *watched, QEvent *event)
{
    // The exits run before the event is handed on to QWidget::eventFilter and its result is
    // returned, so the box still handles its own focus-out.
    if (event->type() == QEvent::FocusOut) {
        if (!m_movingFocus && watched == m_cardNumberEdit && leavesWithinWindow(event))
            Edit1Exit();
        else if (!m_movingFocus && watched == m_firstRechargeEdit && leavesWithinWindow(event))
            Edit3Exit();
    }
    return QWidget::eventFilter(watched, event);
}

void Txinkafafang::Edit1Exit()
{
    // While this runs, focus-outs caused by the message box or by the setFocus calls below are not
    // taken as the operator leaving a box. The rollback restores the previous value on every exit,
    // including a thrown ActionError.
    const QScopedValueRollback movingFocus(m_movingFocus, true);
    errordisplay::guard(this, [&] {
        // The number is checked as returned by boxutil::trimBox. A failed lookup is thrown for
        // guard to show and leaves the focus where the operator put it.
        const Result<bool> inUse = NewCardIssue::numberInUse(boxutil::trimBox(m_cardNumberEdit));
        if (!inUse)
            throw errordisplay::ActionError(inUse.errorText());
        // A free number always sends the focus to the name box, wherever the operator was going.
        if (!inUse.value()) {
            m_nameEdit->setFocus();
            return;
        }
        // A number already in use is refused and emptied, so that another card can be swiped.
        ui::error(this, kCaption, NewCardIssue::kNumberInUse);
        m_cardNumberEdit->clear();
        m_cardNumberEdit->setFocus();
    });
}

void Txinkafafang::Edit3Exit()
{
    // Overwrites the amount received each time the first-recharge box is left. Typing 100 there
    // makes 实收金额 100, so a discounted amount such as 80 must be typed after that, because leaving
    // 首次充值 again resets it.
    m_receivedEdit->setText(m_firstRechargeEdit->text());
}

void Txinkafafang::ComboBox1DropDown()
{
    errordisplay::guard(this, [&] {
        // The organisations are read again at each drop-down, so ones added since the window
        // opened appear. A failed read throws before replaceItems, so the items stay as they were.
        const Result<QStringList> organisations = CardStore::organisations();
        if (!organisations)
            throw errordisplay::ActionError(organisations.errorText());
        m_organisationCombo->replaceItems(organisations.value());
    });
}

void Txinkafafang::trimBoxes()
{
    // The name box is not in this list, so the name goes into the form untrimmed.
    for (QLineEdit *box : {m_cardNumberEdit, m_passwordEdit, m_passwordAgainEdit, m_firstRechargeEdit, m_receivedEdit})
        boxutil::trimBox(box);
    boxutil::trimBox(m_remarkMemo);
}

NewCardForm Txinkafafang::formFromBoxes() const
{
    // The amounts stay strings here and this method does no checking; all checking is left to
    // NewCardIssue::check.
    NewCardForm form;
    form.number = m_cardNumberEdit->text();
    form.name = m_nameEdit->text();
    form.sex = m_sexCombo->currentText();
    form.organisation = m_organisationCombo->currentText();
    form.firstRecharge = m_firstRechargeEdit->text();
    form.received = m_receivedEdit->text();
    form.password = m_passwordEdit->text();
    form.passwordAgain = m_passwordAgainEdit->text();
    form.remark = m_remarkMemo->toPlainText();
    return form;
}

void Txinkafafang::emptyBoxesAfterSave()
{
    // The sex and organisation boxes are kept, so a run of cards for one organisation needs them
    // chosen only once.
    for (QLineEdit *box : {m_cardNumberEdit, m_nameEdit, m_firstRechargeEdit, m_receivedEdit, m_passwordEdit, m_passwordAgainEdit})
        box->clear();
    m_remarkMemo->clear();
    m_cardNumberEdit->setFocus();
}

void Txinkafafang::refuse(const QString &text)
{
    ui::error(this, kCaption, text);
}

void Txinkafafang::BitBtn1Click()
{
    // Held for the whole save, so the focus moves of a refusal, the receipt dialog or the emptied
    // boxes do not run Edit1Exit or Edit3Exit. Those would check the number again or overwrite the
    // amount received.
    const QScopedValueRollback movingFocus(m_movingFocus, true);
    errordisplay::guard(this, [&] {
        const ReceiptSettings settings = ReceiptSettings::read();
        trimBoxes();

        const NewCardForm form = formFromBoxes();
        // The result is an error when the check cannot run, no refusal when the form may be saved,
        // or a refusal that gives the message, the box to focus and whether to empty the number.
        const Result<std::optional<NewCardRefusal>> checked = NewCardIssue::check(form);
        if (!checked)
            throw errordisplay::ActionError(checked.errorText());
        if (const std::optional<NewCardRefusal> &refusal = checked.value()) {
            refuse(refusal->message);
            switch (refusal->focus) {
            case NewCardRefusal::Focus::Number:
                m_cardNumberEdit->setFocus();
                break;
            case NewCardRefusal::Focus::FirstRecharge:
                m_firstRechargeEdit->setFocus();
                break;
            case NewCardRefusal::Focus::Password:
                m_passwordEdit->setFocus();
                break;
            }
            if (refusal->emptyNumber)
                m_cardNumberEdit->clear();
            return;
        }

        // The list and the receipt are inside the transaction: a receipt that
        // fails rolls the issue back. The success message waits until the
        // card is committed.
        const Status saved = NewCardIssue::save(form, [&](const QDateTime &moment) -> Status {
            // A failed re-run returns its status before any receipt is made, so the issue is
            // rolled back and nothing is printed.
            if (Status listed = m_dataModule.ADOQuery5->rerun(); !listed)
                return listed;
            // The receipt carries the moment that save passes in, and the amounts as they stood in
            // the boxes after trimming.
            ReceiptValues values;
            values.moment = moment;
            values.cardNumber = form.number;
            values.name = form.name;
            values.amount = form.firstRecharge;
            values.received = form.received;
            ui::DialogPrintOutput printOut(this);
            return ReceiptPrinter::print(printOut, ReceiptKind::NewCard, values, settings);
        });
        // Only a committed card empties the form. After a refusal or a rollback the boxes keep
        // their text, so the operator can correct it and save again.
        if (saved) {
            emptyBoxesAfterSave();
            ui::info(this, kCaption, NewCardIssue::kIssued);
            return;
        }
        // Rolled back: the list must not keep showing the card that was not
        // issued.
        const Status listed = m_dataModule.ADOQuery5->rerun();
        // The rollback is reported before a failed re-run is thrown, so the operator first learns
        // that the card was not issued.
        errordisplay::showRolledBack(this, saved.errorText());
        if (!listed)
            throw errordisplay::ActionError(listed.errorText());
    });
}

void Txinkafafang::BitBtn3Click()
{
    errordisplay::guard(this, [&] { openBatchIssueDialog(); });
}

void Txinkafafang::BitBtn5Click()
{
    errordisplay::guard(this, [&] {
        if (Status listed = m_dataModule.ADOQuery5->rerun(); !listed)
            throw errordisplay::ActionError(listed.errorText());
    });
}

void Txinkafafang::BitBtn2Click()
{
    boxutil::closeWindow(this);
}

void Txinkafafang::BitBtn4Click()
{
    errordisplay::guard(this, [&] {
        // The search runs on ADOQuery5, the query behind the grid, so the grid shows what it
        // finds.
        if (Status found = m_quickSearch->runOn(m_dataModule.ADOQuery5); !found)
            throw errordisplay::ActionError(found.errorText());
    });
}

void Txinkafafang::DBGridEh1DblClick()
{
    errordisplay::guard(this, [&] {
        // A double-click on an empty grid has no current row and does nothing.
        if (m_cardGrid->currentRow() < 0)
            return;
        // The edit permission is asked on every double-click, and a refusal opens nothing.
        const Result<bool> allowed = NewCardIssue::mayEditCards();
        if (!allowed)
            throw errordisplay::ActionError(allowed.errorText());
        if (!allowed.value()) {
            ui::error(this, kCaption, NewCardIssue::kNoEditPermission);
            return;
        }
        // The values are read by column caption from the current row. Only the card number is
        // trimmed; the others reach the dialog as the list holds them.
        openCardEditDialog(textutil::trimmed(m_cardGrid->currentValue(QStringLiteral("卡号")).toString()),
                           m_cardGrid->currentValue(QStringLiteral("使用单位")).toString(),
                           m_cardGrid->currentValue(QStringLiteral("姓名")).toString(),
                           m_cardGrid->currentValue(QStringLiteral("性别")).toString(),
                           m_cardGrid->currentValue(QStringLiteral("备注")).toString());
    });
}

void Txinkafafang::openCardEditDialog(const QString &number, const QString &organisation, const QString &name,
                                      const QString &sex, const QString &remark)
{
    // The dialog re-runs the list itself when it saves or deletes.
    if (m_cardEdit)
        m_cardEdit->edit(number, organisation, name, sex, remark);
}

void Txinkafafang::openBatchIssueDialog()
{
    // It keeps nothing between showings and re-runs the list after a batch.
    if (m_batchIssue)
        m_batchIssue->exec();
}
