#include "windows/shell/guaqi1.h"

#include "base/session.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("提示");
const QString kOpenCaption = QStringLiteral("暂时离开");
const QString kLockedCaption = QStringLiteral("唤醒系统");
} // namespace

Tguaqi::Tguaqi(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("guaqi"));
    setWindowTitle(kOpenCaption);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);

    m_passwordLabel = new QLabel(QStringLiteral("密码"), this);
    m_passwordLabel->setObjectName(QStringLiteral("Label1"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("Edit1"));
    boxutil::starEcho(m_passwordEdit);
    m_leaveButton = new QPushButton(QStringLiteral("离开"), this);
    m_leaveButton->setObjectName(QStringLiteral("BitBtn1"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("BitBtn2"));
    m_wakeButton = new QPushButton(QStringLiteral("唤醒"), this);
    m_wakeButton->setObjectName(QStringLiteral("BitBtn3"));
    // No button is pressed by Enter: each must be clicked (or pressed with
    // the space bar when it has the focus).
    for (QPushButton *b : {m_leaveButton, m_cancelButton, m_wakeButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_passwordLabel);
    passwordRow->addWidget(m_passwordEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_leaveButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_wakeButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(passwordRow);
    layout->addLayout(buttons);
    setFixedSize(QSize(300, 120).expandedTo(sizeHint()));

    // Input to the windows behind a modal dialog is blocked, but a shortcut
    // of theirs would still fire while one of them is the active window (a
    // window manager may activate it): while the lock is up, only the
    // shortcuts of the dialog on top (the lock or its message box) work.
    qApp->installEventFilter(this);

    connect(m_leaveButton, &QPushButton::clicked, this, &Tguaqi::BitBtn1Click);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_wakeButton, &QPushButton::clicked, this, &Tguaqi::BitBtn3Click);
}

Tguaqi::~Tguaqi()
{
    qApp->removeEventFilter(this);
}

bool Tguaqi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Shortcut || !isVisible())
        return false;
    const QObject *owner = watched;
    while (owner && !owner->isWidgetType())
        owner = owner->parent();
    const QWidget *top = QApplication::activeModalWidget();
    return !owner || !top || static_cast<const QWidget *>(owner)->window() != top;
}

void Tguaqi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_locked)
        FormShow();
}

void Tguaqi::FormShow()
{
    m_passwordEdit->clear();
    m_passwordEdit->hide();
    m_passwordLabel->hide();
    m_wakeButton->hide();
    m_leaveButton->show();
    m_cancelButton->show();
    m_leaveButton->setFocus();
    raise();
    activateWindow();
}

void Tguaqi::BitBtn1Click()
{
    m_locked = true;
    m_wakeButton->show();
    m_passwordEdit->show();
    m_passwordLabel->show();
    setWindowTitle(kLockedCaption);
    m_cancelButton->hide();
    m_leaveButton->hide();
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

void Tguaqi::BitBtn3Click()
{
    // Exactly as typed at login: same length, same characters, same case.
    if (m_passwordEdit->text() != Session::loginPassword()) {
        ui::error(this, kCaption, QStringLiteral("对不起，密码错误！"));
        return;
    }
    ui::info(this, kCaption, QStringLiteral("系统已被成功唤醒！"));
    m_locked = false;
    accept();
}

void Tguaqi::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Tguaqi::closeEvent(QCloseEvent *event)
{
    // Only its own buttons close it.
    event->ignore();
}
