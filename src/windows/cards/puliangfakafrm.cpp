/*
 * A modal dialog that issues a run of cards with consecutive numbers, all sharing the same holder
 * data, amounts and password. Each non-spontaneous show rebuilds the sex list and empties every
 * box. When the focus leaves the first recharge box for another control of the dialog, that amount
 * is copied into the received amount. Save trims the boxes, lets BatchIssue::check refuse the
 * form, and asks BatchIssue::plan for a plan. BatchIssue::issue then writes the cards, calling
 * back after each card so the start box and any progress display follow along. m_running keeps a
 * second Save out while a batch runs.
 */
#include "windows/cards/puliangfakafrm.h"

#include "domain/cards/batchissue.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/amountkeyfilter.h"
#include "widgets/boxutil.h"
#include "widgets/controls.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

const QString kNote = QStringLiteral(
    "特别说明：前缀和后缀可以不填；起始卡号是不含前缀和后缀的号码，"
    "它的位数就是每张卡号数字部分的位数（例如0098）。“首次充值”是指每张卡里充入的金额，"
    "“实收金额”是指每张卡实际收取的金额，比如首次充值100元、实收金额80元即为8折优惠。"
    "发卡数量较大时需要一点时间，超过1000张时会显示进度，可以取消。");

} // namespace

Tpiliangfaka::Tpiliangfaka(TDM1 &dataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_dataModule(dataModule)
{
    setObjectName(QStringLiteral("piliangfaka"));
    setWindowTitle(QStringLiteral("批量发卡"));
    setModal(true);

    m_noteLabel = new QLabel(kNote, this);
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    m_prefixEdit = controls::lineEdit("Edit1", this);
    m_suffixEdit = controls::lineEdit("Edit2", this);
    m_startEdit = controls::lineEdit("Edit4", this);
    // The start number takes digits only, typed or pasted.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // Input methods are also turned off for this box.
    m_startEdit->setValidator(new QRegularExpressionValidator(digits, m_startEdit));
    m_startEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_countEdit = controls::lineEdit("Edit5", this);
    amountkeyfilter::install(m_countEdit);
    m_nameEdit = controls::lineEdit("Edit8", this);
    m_sexCombo = new QComboBox(this);
    m_sexCombo->setObjectName(QStringLiteral("ComboBox2"));
    m_sexCombo->setEditable(true);
    m_sexCombo->setInsertPolicy(QComboBox::NoInsert);
    m_sexCombo->setCompleter(nullptr);
    m_organisationEdit = controls::lineEdit("Edit6", this);
    m_firstRechargeEdit = controls::lineEdit("Edit3", this);
    amountkeyfilter::install(m_firstRechargeEdit);
    m_receivedEdit = controls::lineEdit("Edit7", this);
    amountkeyfilter::install(m_receivedEdit);
    m_passwordEdit = controls::lineEdit("Edit10", this);
    boxutil::starEcho(m_passwordEdit);
    m_passwordAgainEdit = controls::lineEdit("Edit9", this);
    boxutil::starEcho(m_passwordAgainEdit);
    m_remarkMemo = new QPlainTextEdit(this);
    m_remarkMemo->setObjectName(QStringLiteral("Memo1"));
    m_remarkMemo->setTabChangesFocus(true);
    m_remarkMemo->setFixedHeight(m_remarkMemo->fontMetrics().height() * 3 + 12);

    m_saveButton = controls::button("BitBtn1", QStringLiteral("保存"), this, controls::EnterKey::RoutedByWindow);
    m_exitButton = controls::button("BitBtn2", QStringLiteral("退出"), this, controls::EnterKey::RoutedByWindow);

    // The fields in two columns, in the order Enter goes through them.
    struct Field {
        QString label;
        QWidget *box;
        // Adds a 元 label after the box, in the column to its right.
        bool yuan;
    };
    const QList<Field> fields{
        {QStringLiteral("前   缀"), m_prefixEdit, false},          {QStringLiteral("后   缀"), m_suffixEdit, false},
        {QStringLiteral("起始卡号"), m_startEdit, false},           {QStringLiteral("发卡数量"), m_countEdit, false},
        {QStringLiteral("姓   名"), m_nameEdit, false},            {QStringLiteral("性   别"), m_sexCombo, false},
        {QStringLiteral("使用单位"), m_organisationEdit, false},    {QStringLiteral("首次充值"), m_firstRechargeEdit, true},
        {QStringLiteral("实收金额"), m_receivedEdit, true},         {QStringLiteral("密   码"), m_passwordEdit, false},
        {QStringLiteral("重复密码"), m_passwordAgainEdit, false},
    };
    auto *grid = new QGridLayout;
    for (int i = 0; i < fields.size(); ++i) {
        // Even fields go in the left columns 0 to 2 and odd fields in the right columns 3 to 5.
        // For example, field 7 (首次充值) lands in row 3 with its box in column 4 and 元 in column 5,
        // and field 8 (实收金额) lands in row 4 with 元 in column 2.
        const int row = i / 2;
        const int column = (i % 2) * 3;
        auto *label = new QLabel(fields[i].label, this);
        label->setBuddy(fields[i].box);
        grid->addWidget(label, row, column);
        grid->addWidget(fields[i].box, row, column + 1);
        if (fields[i].yuan)
            grid->addWidget(new QLabel(QStringLiteral("元"), this), row, column + 2);
    }
    // With 11 fields, rows 0 to 5 hold them, so the memo goes in row (11 + 1) / 2 = 6 and spans
    // columns 1 to 5.
    const int memoRow = int(fields.size() + 1) / 2;
    auto *memoLabel = new QLabel(QStringLiteral("备   注"), this);
    memoLabel->setBuddy(m_remarkMemo);
    grid->addWidget(memoLabel, memoRow, 0, Qt::AlignTop);
    grid->addWidget(m_remarkMemo, memoRow, 1, 1, 5);
    // Column 2 holds the left 元 labels and also keeps a gap between the two halves of the grid.
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_noteLabel);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(560, 400);

    const QList<QWidget *> order{m_prefixEdit,       m_suffixEdit,   m_startEdit,    m_countEdit,
                                 m_nameEdit,         m_sexCombo,     m_organisationEdit, m_firstRechargeEdit,
                                 m_receivedEdit,     m_passwordEdit, m_passwordAgainEdit, m_remarkMemo,
                                 m_saveButton,       m_exitButton};
    auto *keys = new KeyRouter(this);
    // Every control except the exit button is in the chain, so Enter walks from the prefix box
    // down to the save button; both buttons then click themselves on Enter.
    keys->enterChain(order.mid(0, order.size() - 1));
    keys->onEnter(m_saveButton, [this] { m_saveButton->click(); });
    keys->onEnter(m_exitButton, [this] { m_exitButton->click(); });
    KeyRouter::tabChain(order);
    // Needed for the focus-out copy from first recharge into received, handled in eventFilter.
    m_firstRechargeEdit->installEventFilter(this);

    connect(m_saveButton, &QPushButton::clicked, this, &Tpiliangfaka::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Tpiliangfaka::BitBtn2Click);
    connect(m_countEdit, &QLineEdit::textChanged, this, &Tpiliangfaka::Edit5Change);
    connect(m_firstRechargeEdit, &QLineEdit::textChanged, this, &Tpiliangfaka::Edit3Change);
}

void Tpiliangfaka::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    boxutil::centreOnScreen(this);
    // Resets on every show, because the dialog is only hidden between uses.
    FormShow();
}

// Emptying the boxes emits textChanged, but an empty text is not "-", so Edit5Change and
// Edit3Change do nothing then.
void Tpiliangfaka::FormShow()
{
    m_sexCombo->clear();
    m_sexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_sexCombo->setCurrentIndex(0);
    emptyBoxes();
    m_prefixEdit->setFocus();
}

void Tpiliangfaka::emptyBoxes()
{
    for (QLineEdit *box : {m_prefixEdit, m_suffixEdit, m_firstRechargeEdit, m_startEdit, m_countEdit, m_organisationEdit,
                           m_receivedEdit, m_nameEdit, m_passwordAgainEdit, m_passwordEdit})
        box->clear();
    m_remarkMemo->clear();
}

bool Tpiliangfaka::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_firstRechargeEdit && event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of this dialog; a message box
        // or another window taking the focus is not leaving it.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // While the focus-out event is delivered, focusWidget already names the widget receiving
        // the focus, or null when the focus leaves the application.
        QWidget *next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason && next && isAncestorOf(next) && isVisible())
            Edit3Exit();
    }
    // The event is passed on, so the box still loses its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void Tpiliangfaka::Edit3Exit()
{
    // The received amount starts as the recharge amount. For example, recharge 100 makes received
    // 100, which the user may lower to 80 for a discount.
    m_receivedEdit->setText(m_firstRechargeEdit->text());
}

void Tpiliangfaka::Edit5Change()
{
    // A lone "-" is the only text checked here. Clearing it emits textChanged again with empty
    // text, which returns at once, so there is no recursion.
    if (m_countEdit->text() != QStringLiteral("-"))
        return;
    ui::error(this, kCaption, BatchIssue::kCountNegative);
    m_countEdit->clear();
    m_countEdit->setFocus();
}

void Tpiliangfaka::Edit3Change()
{
    if (m_firstRechargeEdit->text() != QStringLiteral("-"))
        return;
    ui::error(this, kCaption, BatchIssue::kAmountNegative);
    m_firstRechargeEdit->setFocus();
    m_firstRechargeEdit->clear();
}

// Takes the texts as they stand; issue trims the boxes before calling this.
BatchForm Tpiliangfaka::formFromBoxes() const
{
    BatchForm form;
    form.prefix = m_prefixEdit->text();
    form.suffix = m_suffixEdit->text();
    form.start = m_startEdit->text();
    form.count = m_countEdit->text();
    form.name = m_nameEdit->text();
    form.sex = m_sexCombo->currentText();
    form.organisation = m_organisationEdit->text();
    form.firstRecharge = m_firstRechargeEdit->text();
    form.received = m_receivedEdit->text();
    form.password = m_passwordEdit->text();
    form.passwordAgain = m_passwordAgainEdit->text();
    form.remark = m_remarkMemo->toPlainText();
    return form;
}

void Tpiliangfaka::BitBtn1Click()
{
    if (m_running)
        return;
    // The rollback clears m_running on every way out, including an exception thrown through guard,
    // so a failed batch does not block the next Save.
    const QScopedValueRollback running(m_running, true);
    errordisplay::guard(this, [this] { issue(); });
}

void Tpiliangfaka::issue()
{
    // These boxes are trimmed in place, so the form and the screen show the same text; prefix,
    // suffix, name and organisation are kept as typed.
    for (QLineEdit *box : {m_startEdit, m_countEdit, m_firstRechargeEdit, m_receivedEdit, m_passwordAgainEdit, m_passwordEdit})
        boxutil::trimBox(box);
    boxutil::trimBox(m_remarkMemo);

    const BatchForm form = formFromBoxes();
    if (const std::optional<BatchRefusal> refusal = BatchIssue::check(form)) {
        ui::error(this, kCaption, refusal->message);
        switch (refusal->focus) {
        case BatchRefusal::Focus::Start:
            m_startEdit->setFocus();
            break;
        case BatchRefusal::Focus::Count:
            m_countEdit->setFocus();
            break;
        case BatchRefusal::Focus::FirstRecharge:
            m_firstRechargeEdit->setFocus();
            break;
        case BatchRefusal::Focus::Received:
            m_receivedEdit->setFocus();
            break;
        case BatchRefusal::Focus::Password:
            m_passwordEdit->setFocus();
            break;
        }
        return;
    }

    // A failed batch leaves nothing behind and empties the start number.
    auto failed = [this](const QString &text) {
        errordisplay::showRolledBack(this, text);
        m_startEdit->clear();
    };
    const Result<BatchIssue::Plan> plan = BatchIssue::plan(form);
    if (!plan) {
        failed(plan.errorText());
        return;
    }

    std::unique_ptr<ui::Progress> progress;
    // A batch of exactly 1000 cards runs without a display; 1001 cards get one, with the card
    // count as its maximum.
    if (plan->count > kProgressAbove)
        progress = ui::Dialogs::instance().progress(
            this, {windowTitle(), QStringLiteral("正在发卡，共%1张……").arg(plan->count), plan->count});
    // While the batch runs the start number box holds the number of the
    // next card.
    const Result<BatchIssue::Outcome> outcome
        = BatchIssue::issue(form, [&](qint64 written, qint64 nextNumber) {
              m_startEdit->setText(QString::number(nextNumber));
              if (!progress)
                  return true;
              progress->setValue(written);
              return !progress->cancelled();
          });
    // Closes the progress display before any message box appears.
    progress.reset();

    if (!outcome) {
        failed(outcome.errorText());
        return;
    }
    if (outcome.value() == BatchIssue::Outcome::Cancelled) {
        ui::info(this, kCaption, BatchIssue::kCancelled);
        // Puts back the start number that was typed, which the callback had overwritten.
        m_startEdit->setText(form.start);
        return;
    }

    // Committed: say so, show the new cards, and be ready for the next batch.
    ui::info(this, kCaption, BatchIssue::kIssued);
    const Status listed = m_dataModule.ADOQuery5->rerun();
    // accept hides the dialog before the boxes are emptied. The throw comes last, so a failed list
    // refresh is reported only after the batch has been committed and the dialog has closed.
    accept();
    emptyBoxes();
    m_prefixEdit->setFocus();
    if (!listed)
        throw errordisplay::ActionError(listed.errorText());
}

void Tpiliangfaka::BitBtn2Click()
{
    reject();
}
