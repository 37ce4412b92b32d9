#include "windows/transactions/mimafrm.h"

#include "widgets/boxutil.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

Tmima::Tmima(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("mima"));
    setWindowTitle(QStringLiteral("请输入储值卡密码"));
    setModal(true);
    setFixedSize(355, 139);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 202, 166));
    setPalette(pal);

    auto *label = new QLabel(QStringLiteral("储值卡密码"), this);
    label->setObjectName(QStringLiteral("Label1"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette navy = label->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(navy);

    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("Edit1"));
    boxutil::starEcho(m_passwordEdit);
    m_okButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_exitButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn2"));
    // Enter on a focused button presses it, as in every other window; Enter
    // in the text box confirms.
    for (QPushButton *b : {m_okButton, m_exitButton})
        b->setAutoDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_passwordEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_exitButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &Tmima::BitBtn1Click);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &Tmima::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString Tmima::ask()
{
    exec();
    return m_entered;
}

void Tmima::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_passwordEdit->clear();
    m_entered.clear();
    m_passwordEdit->setFocus();
}

void Tmima::keyPressEvent(QKeyEvent *event)
{
    // Esc does nothing here; Enter is handled by the text box.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tmima::BitBtn1Click()
{
    m_entered = m_passwordEdit->text();
    accept();
}
