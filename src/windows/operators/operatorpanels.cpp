#include "windows/operators/operatorpanels.h"

#include "domain/operators/operatormanagement.h"
#include "widgets/boxutil.h"
#include "widgets/keyrouter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSelectAll = QStringLiteral("全选");
const QString kClearAll = QStringLiteral("全清");
} // namespace

OperatorPanels::OperatorPanels(QWidget *window, KeyRouter *keys)
    : QObject(window)
{
    auto *basicGroup = new QGroupBox(QStringLiteral("基本信息"), window);
    basicGroup->setObjectName(QStringLiteral("GroupBox1"));
    const auto makeBox = [&](const char *name) {
        auto *box = new QLineEdit(basicGroup);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    idEdit = makeBox("Edit1");
    nameEdit = makeBox("Edit2");
    passwordEdit = makeBox("Edit3");
    boxutil::starEcho(passwordEdit);
    passwordAgainEdit = makeBox("Edit4");
    boxutil::starEcho(passwordAgainEdit);
    auto *fields = new QGridLayout(basicGroup);
    int row = 0;
    for (const auto &[label, box] : {std::pair{"编号", idEdit}, std::pair{"姓名", nameEdit},
                                     std::pair{"密码", passwordEdit}, std::pair{"重复密码", passwordAgainEdit}}) {
        fields->addWidget(new QLabel(QString::fromUtf8(label), basicGroup), row, 0);
        fields->addWidget(box, row++, 1);
    }

    auto *flagsGroup = new QGroupBox(QStringLiteral("权限列表"), window);
    flagsGroup->setObjectName(QStringLiteral("GroupBox2"));
    flagBoxes = flagboxes::create(flagsGroup);
    selectAllButton = new QPushButton(kSelectAll, flagsGroup);
    selectAllButton->setObjectName(QStringLiteral("Button1"));
    auto *columns = new QGridLayout(flagsGroup);
    for (int i = 0; i < flagboxes::kLeftColumn.size(); ++i)
        columns->addWidget(flagBoxes[flagboxes::kLeftColumn[i] - 1], i, 0);
    for (int i = 0; i < flagboxes::kRightColumn.size(); ++i)
        columns->addWidget(flagBoxes[flagboxes::kRightColumn[i] - 1], i, 1);
    columns->addWidget(selectAllButton, int(flagboxes::kRightColumn.size()), 1, Qt::AlignLeft);

    saveButton = new QPushButton(QStringLiteral("保存"), window);
    saveButton->setObjectName(QStringLiteral("BitBtn1"));
    exitButton = new QPushButton(QStringLiteral("退出"), window);
    exitButton->setObjectName(QStringLiteral("BitBtn3"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addWidget(basicGroup);
    left->addLayout(buttons);
    left->addStretch();
    auto *layout = new QHBoxLayout(window);
    layout->addLayout(left, 1);
    layout->addWidget(flagsGroup, 1);

    QList<QWidget *> tabOrder{idEdit, nameEdit, passwordEdit, passwordAgainEdit, saveButton, exitButton};
    for (int n : flagboxes::kLeftColumn)
        tabOrder << flagBoxes[n - 1];
    for (int n : flagboxes::kRightColumn)
        tabOrder << flagBoxes[n - 1];
    tabOrder << selectAllButton;
    KeyRouter::tabChain(tabOrder);
    keys->enterChain({idEdit, nameEdit, passwordEdit, passwordAgainEdit, saveButton});
    // Enter on a focused button presses it.
    for (QPushButton *b : {saveButton, exitButton, selectAllButton})
        keys->onEnter(b, [b] { b->click(); });

    connect(selectAllButton, &QPushButton::clicked, this, &OperatorPanels::Button1Click);
}

void OperatorPanels::Button1Click()
{
    const bool selectAll = selectAllButton->text() == kSelectAll;
    flagboxes::Flags flags;
    flags.fill(selectAll);
    setFlags(flags);
    selectAllButton->setText(selectAll ? kClearAll : kSelectAll);
}

void OperatorPanels::emptyTextBoxes()
{
    for (QLineEdit *box : {idEdit, nameEdit, passwordEdit, passwordAgainEdit})
        box->clear();
}

OperatorForm OperatorPanels::form(bool trimPasswords) const
{
    OperatorForm form;
    form.id = boxutil::trimBox(idEdit);
    form.name = boxutil::trimBox(nameEdit);
    if (trimPasswords) {
        form.password = boxutil::trimBox(passwordEdit);
        form.passwordAgain = boxutil::trimBox(passwordAgainEdit);
    } else {
        form.password = passwordEdit->text();
        form.passwordAgain = passwordAgainEdit->text();
    }
    form.flags = flagboxes::read(flagBoxes);
    return form;
}
