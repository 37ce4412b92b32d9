#include "windows/operators/xiugaimimafrm.h"

#include "base/session.h"
#include "domain/operators/operatorpasswordchange.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kErrorCaption = QStringLiteral("错误！");
} // namespace

const QString Txiugaimima::kWindowKey = QStringLiteral("修改操作人员密码");

Txiugaimima::Txiugaimima(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("xiugaimima"));
    setProperty("mdiLeft", 330);
    setProperty("noMaximize", true);
    resize(328, 281);

    auto *group = new QGroupBox(QStringLiteral("密码修改"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    const auto makeBox = [&](const char *name) {
        auto *box = new QLineEdit(group);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_operatorEdit = makeBox("Edit1");
    m_operatorEdit->setEnabled(false);
    m_oldPasswordEdit = makeBox("Edit2");
    m_newPasswordEdit = makeBox("Edit3");
    m_newPasswordAgainEdit = makeBox("Edit4");
    for (QLineEdit *box : {m_oldPasswordEdit, m_newPasswordEdit, m_newPasswordAgainEdit})
        boxutil::starEcho(box);
    auto *fields = new QGridLayout(group);
    int row = 0;
    for (const auto &[label, box] :
         {std::pair{"操作员", m_operatorEdit}, std::pair{"旧密码", m_oldPasswordEdit},
          std::pair{"新密码", m_newPasswordEdit}, std::pair{"确认新密码", m_newPasswordAgainEdit}}) {
        fields->addWidget(new QLabel(QString::fromUtf8(label), group), row, 0);
        fields->addWidget(box, row++, 1);
    }

    m_confirmButton = new QPushButton(QStringLiteral("确认"), this);
    m_confirmButton->setObjectName(QStringLiteral("BitBtn1"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {m_confirmButton, m_exitButton})
        b->setAutoDefault(true); // Enter on the focused button presses it

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirmButton);
    buttons->addWidget(m_exitButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    KeyRouter::tabChain({m_operatorEdit, m_oldPasswordEdit, m_newPasswordEdit, m_newPasswordAgainEdit,
                         m_confirmButton, m_exitButton});
    connect(m_confirmButton, &QPushButton::clicked, this, &Txiugaimima::BitBtn1Click);
    connect(m_exitButton, &QPushButton::clicked, this, [this] { boxutil::closeWindow(this); });
}

void Txiugaimima::FormShow()
{
    m_operatorEdit->setText(Session::operatorId());
    for (QLineEdit *box : {m_oldPasswordEdit, m_newPasswordEdit, m_newPasswordAgainEdit})
        box->clear();
    m_oldPasswordEdit->setFocus();
}

void Txiugaimima::BitBtn1Click()
{
    errordisplay::guard(this, [this] { change(); });
}

void Txiugaimima::change()
{
    using Outcome = OperatorPasswordChange::Outcome;
    const auto changed = OperatorPasswordChange::change(m_operatorEdit->text(), m_oldPasswordEdit->text(),
                                                        m_newPasswordEdit->text(), m_newPasswordAgainEdit->text());
    if (!changed)
        throw errordisplay::ActionError(changed.errorText());
    switch (changed.value()) {
    case Outcome::WrongOldPassword:
        ui::error(this, kErrorCaption, OperatorPasswordChange::kWrongOldPassword);
        return;
    case Outcome::PasswordsDiffer:
        ui::error(this, kErrorCaption, OperatorPasswordChange::kPasswordsDiffer);
        return;
    case Outcome::NotChanged:
        ui::error(this, kErrorCaption, OperatorPasswordChange::kNotChanged);
        return;
    case Outcome::Changed:
        ui::info(this, QStringLiteral("提示！"), OperatorPasswordChange::kChanged);
        return;
    }
}
