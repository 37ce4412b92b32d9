/*
 * Shows the stored password of a card in clear text once its number is swiped or typed and Enter
 * is pressed. Enter in the number box runs lookUp under errordisplay::guard. lookUp asks
 * CardPassword::recover, then either fills the read-only password box or clears both boxes after
 * an error message. Any edit of the number clears the shown password, and FormShow empties both
 * boxes.
 */
#include "windows/cards/zhaohuimimafrm.h"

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

const QString Tzhaohuimima::kWindowKey = QStringLiteral("储值卡密码忘记，找回密码");

namespace {

const QString kCaption = QStringLiteral("提示");
// The window background, applied through the palette together with setAutoFillBackground in the
// constructor.
const QColor kTan(240, 202, 166);

const QString kNote = QStringLiteral("  说明：本功能是为了会员忘记密码后如何找回密\n"
                                     "码，该功能涉及会员的秘密，应该由专人负责，请\n"
                                     "系统管理员谨慎为其他各操作人员开放此权限！为\n"
                                     "会员找回密码的时候请认真核对会员的身份，以免\n"
                                     "产生不必要的麻烦！");

// Works on a copy, so the window font is unchanged; the size is set in pixels whatever point size
// base had.
QFont boldFont(const QFont &base, int pixels)
{
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}

} // namespace

Tzhaohuimima::Tzhaohuimima(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zhaohuimima"));
    setWindowTitle(kWindowKey);
    setProperty("mdiLeft", 330);
    setProperty("mdiTop", 150);
    setProperty("closeBoxOnly", true);
    setAutoFillBackground(true);
    QPalette tan = palette();
    tan.setColor(QPalette::Window, kTan);
    setPalette(tan);

    m_noteLabel = new QLabel(kNote, this);
    m_noteLabel->setObjectName(QStringLiteral("Label3"));
    m_noteLabel->setFont(boldFont(font(), 13));
    boxutil::setTextColour(m_noteLabel, Qt::blue);
    m_promptLabel = new QLabel(QStringLiteral("刷卡或输入卡号后回车！"), this);
    m_promptLabel->setObjectName(QStringLiteral("Label4"));
    m_promptLabel->setFont(boldFont(font(), 16));
    boxutil::setTextColour(m_promptLabel, Qt::red);
    m_promptLabel->setAlignment(Qt::AlignCenter);

    m_cardNumberEdit = new QLineEdit(this);
    m_cardNumberEdit->setObjectName(QStringLiteral("Edit1"));
    m_cardNumberEdit->setFont(boldFont(font(), 14));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("Edit2"));
    // Read-only, so the recovered password can be seen and selected but not changed here.
    m_passwordEdit->setReadOnly(true);
    m_passwordEdit->setFont(boldFont(font(), 24));
    boxutil::setTextColour(m_passwordEdit, Qt::blue);

    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn1"));
    m_exitButton->setAutoDefault(true); // Enter on the focused button presses it

    auto *grid = new QGridLayout;
    auto *numberLabel = new QLabel(QStringLiteral("卡号"), this);
    numberLabel->setBuddy(m_cardNumberEdit);
    auto *passwordLabel = new QLabel(QStringLiteral("密码"), this);
    passwordLabel->setBuddy(m_passwordEdit);
    grid->addWidget(numberLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(m_cardNumberEdit, 0, 1);
    grid->addWidget(passwordLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(m_passwordEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_exitButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_noteLabel);
    layout->addWidget(m_promptLabel);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch();
    // The width is at least 400 pixels, otherwise whatever the layout asks for; the size is fixed,
    // so the window cannot be resized.
    setFixedSize(layout->sizeHint().expandedTo(QSize(400, 0)));

    auto *keys = new KeyRouter(this);
    // An ActionError thrown by lookUp is shown by guard instead of escaping the Enter handler.
    keys->onEnter(m_cardNumberEdit, [this] { errordisplay::guard(this, [this] { lookUp(); }); });
    KeyRouter::tabChain({m_cardNumberEdit, m_passwordEdit, m_exitButton});

    connect(m_exitButton, &QPushButton::clicked, this, &Tzhaohuimima::BitBtn1Click);
    // A password never stands beside another card's number.
    connect(m_cardNumberEdit, &QLineEdit::textEdited, m_passwordEdit, &QLineEdit::clear);
}

void Tzhaohuimima::FormShow()
{
    m_cardNumberEdit->clear();
    m_passwordEdit->clear();
    m_cardNumberEdit->setFocus();
}

void Tzhaohuimima::lookUp()
{
    // The number exactly as typed.
    const Result<std::optional<QString>> password = CardPassword::recover(m_cardNumberEdit->text());
    // recover yields an error, an empty optional for an unknown number, or the password.
    if (!password)
        throw errordisplay::ActionError(password.errorText());
    // For an unknown number both boxes are emptied after the message, so no earlier password stays
    // on screen.
    if (!password.value()) {
        ui::error(this, kCaption, CardPassword::kNoSuchCard);
        m_cardNumberEdit->clear();
        m_passwordEdit->clear();
        return;
    }
    m_passwordEdit->setText(*password.value());
    // With the focus in the password box, a further Enter no longer runs the lookup until the
    // operator returns to the number box.
    m_passwordEdit->setFocus();
}

void Tzhaohuimima::BitBtn1Click()
{
    boxutil::closeWindow(this);
}
