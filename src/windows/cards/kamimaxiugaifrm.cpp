/*
 * A fixed-size window for changing a card's password, in two steps. Enter in the card number box
 * runs lookUp, which checks that the card exists and, only if it does, enables the save button and
 * moves on to the old password. Typing in the card number box disables saving again, so the card
 * saved is always the card last found. Saving runs change, which trims the four boxes, lets
 * CardPassword::check accept or refuse the form, and only then stores the new password. Errors
 * reported by CardPassword are thrown as ActionError inside errordisplay::guard.
 */
#include "windows/cards/kamimaxiugaifrm.h"

#include "base/textutil.h"
#include "domain/cards/cardpassword.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Doubles as the window title.
const QString Tkamimaxiugai::kWindowKey = QStringLiteral("储值卡密码修改");

namespace {

const QString kLookupCaption = QStringLiteral("提示");
const QString kCheckCaption = QStringLiteral("错误");
const QColor kTan(240, 202, 166);
const QColor kNavy(0, 0, 128);

} // namespace

Tkamimaxiugai::Tkamimaxiugai(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kamimaxiugai"));
    setWindowTitle(kWindowKey);
    setProperty("mdiLeft", 330);
    setProperty("mdiTop", 150);
    setProperty("closeBoxOnly", true);
    // A child QWidget paints its palette's Window colour only when it fills its own background.
    setAutoFillBackground(true);
    QPalette tan = palette();
    tan.setColor(QPalette::Window, kTan);
    setPalette(tan);
    setFixedSize(340, 230);

    m_promptLabel = new QLabel(QStringLiteral("刷卡或输入卡号后回车"), this);
    m_promptLabel->setObjectName(QStringLiteral("Label5"));
    QFont bold = m_promptLabel->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_promptLabel->setFont(bold);
    boxutil::setTextColour(m_promptLabel, Qt::blue);
    m_promptLabel->setAlignment(Qt::AlignCenter);

    // Builds one line edit for the form; boxes marked as password boxes echo stars.
    auto box = [this](const char *name, bool password) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        if (password)
            boxutil::starEcho(edit);
        return edit;
    };
    m_cardNumberEdit = box("Edit1", false);
    m_oldEdit = box("Edit2", true);
    m_newEdit = box("Edit3", true);
    m_newAgainEdit = box("Edit4", true);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("BitBtn1"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {m_saveButton, m_exitButton})
        b->setAutoDefault(true); // Enter on the focused button presses it

    auto *grid = new QGridLayout;
    const QList<std::pair<QString, QLineEdit *>> rows{
        {QStringLiteral("卡  号"), m_cardNumberEdit},
        {QStringLiteral("旧密码"), m_oldEdit},
        {QStringLiteral("新密码"), m_newEdit},
        {QStringLiteral("确认新密码"), m_newAgainEdit},
    };
    int row = 0;
    for (const auto &[caption, edit] : rows) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        boxutil::setTextColour(label, kNavy);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    auto *keys = new KeyRouter(this);
    // The lookup runs inside errordisplay::guard, so an ActionError thrown by lookUp goes to guard
    // and does not escape the key handler.
    keys->onEnter(m_cardNumberEdit, [this] { errordisplay::guard(this, [this] { lookUp(); }); });
    // The card number box is left out of this chain because its own Enter runs the lookup.
    keys->enterChain({m_oldEdit, m_newEdit, m_newAgainEdit, m_saveButton});
    KeyRouter::tabChain({m_cardNumberEdit, m_oldEdit, m_newEdit, m_newAgainEdit, m_saveButton, m_exitButton});

    connect(m_saveButton, &QPushButton::clicked, this, &Tkamimaxiugai::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Tkamimaxiugai::BitBtn2Click);
    // A card number changed after the lookup is no longer the card found:
    // wait for the next lookup.
    connect(m_cardNumberEdit, &QLineEdit::textChanged, this, [this] { m_saveButton->setEnabled(false); });
}

void Tkamimaxiugai::FormShow()
{
    for (QLineEdit *edit : {m_cardNumberEdit, m_oldEdit, m_newEdit, m_newAgainEdit})
        edit->clear();
    m_cardNumberEdit->setFocus();
    // Disabled here as well because clear() on a box that is already empty emits no textChanged.
    m_saveButton->setEnabled(false);
}

// Leaves the focus where it is; change moves the focus itself after calling this.
void Tkamimaxiugai::waitForCard()
{
    m_saveButton->setEnabled(false);
    m_cardNumberEdit->clear();
}

// A failed query is thrown; an unknown card is reported and the box emptied; a found card enables
// saving and moves the focus to the old password.
void Tkamimaxiugai::lookUp()
{
    // Trimmed for the lookup; the box keeps what was typed.
    const Result<bool> found = CardPassword::exists(textutil::trimmed(m_cardNumberEdit->text()));
    if (!found)
        throw errordisplay::ActionError(found.errorText());
    if (!found.value()) {
        ui::error(this, kLookupCaption, CardPassword::kNoSuchCard);
        waitForCard();
        return;
    }
    m_oldEdit->setFocus();
    m_saveButton->setEnabled(true);
}

void Tkamimaxiugai::BitBtn1Click()
{
    errordisplay::guard(this, [this] { change(); });
}

// The same trimmed texts go to the check and to the change, so what is stored is exactly what was
// checked.
void Tkamimaxiugai::change()
{
    PasswordChangeForm form;
    form.number = textutil::trimmed(m_cardNumberEdit->text());
    form.oldPassword = textutil::trimmed(m_oldEdit->text());
    form.newPassword = textutil::trimmed(m_newEdit->text());
    form.newAgain = textutil::trimmed(m_newAgainEdit->text());

    const Result<std::optional<PasswordChangeRefusal>> checked = CardPassword::check(form);
    if (!checked)
        throw errordisplay::ActionError(checked.errorText());
    // A refusal names the box to correct; a refusal for any other box leaves the focus unchanged.
    if (const std::optional<PasswordChangeRefusal> &refusal = checked.value()) {
        ui::error(this, kCheckCaption, refusal->message);
        if (refusal->focus == PasswordChangeRefusal::Focus::OldPassword)
            m_oldEdit->setFocus();
        else if (refusal->focus == PasswordChangeRefusal::Focus::NewPassword)
            m_newEdit->setFocus();
        return;
    }

    // newAgain is stored, which the check has just accepted against the other boxes.
    const Result<CardPassword::Outcome> changed = CardPassword::change(form.number, form.newAgain);
    if (!changed)
        throw errordisplay::ActionError(changed.errorText());
    if (changed.value() == CardPassword::Outcome::NoSuchCard) {
        // The card went after the lookup.
        ui::error(this, kLookupCaption, CardPassword::kNoSuchCard);
        waitForCard();
        m_cardNumberEdit->setFocus();
        return;
    }
    ui::info(this, kLookupCaption, CardPassword::kChanged);
    // Empties every box and disables saving, ready for the next card.
    FormShow();
}

void Tkamimaxiugai::BitBtn2Click()
{
    boxutil::closeWindow(this);
}
