#include "windows/shell/login.h"

#include "base/session.h"
#include "db/operatorstore.h"
#include "domain/operators/loginrules.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "windows/shell/mainfrm.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kCaption = QStringLiteral("提示");
const QString kNoSuchUser = QStringLiteral("不存在的用户！");
} // namespace

Tloginform::Tloginform(TMAIN *mainWindow, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("loginform"));
    setWindowTitle(QStringLiteral("系统登陆"));
    setModal(true);

    m_operatorCombo = new QComboBox(this);
    m_operatorCombo->setObjectName(QStringLiteral("cbusername"));
    m_operatorCombo->setEditable(true);
    m_operatorCombo->setInsertPolicy(QComboBox::NoInsert);
    m_operatorCombo->setCompleter(nullptr);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("Edit1"));
    m_nameEdit->setReadOnly(true);
    m_nameEdit->setFocusPolicy(Qt::NoFocus);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("edtpassword"));
    boxutil::starEcho(m_passwordEdit);
    m_loginButton = new QPushButton(QStringLiteral("登陆"), this);
    m_loginButton->setObjectName(QStringLiteral("button1"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("button2"));
    for (QPushButton *b : {m_loginButton, m_exitButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("操作员编号"), this), 0, 0);
    grid->addWidget(m_operatorCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员姓名"), this), 1, 0);
    grid->addWidget(m_nameEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员密码"), this), 2, 0);
    grid->addWidget(m_passwordEdit, 2, 1);
    auto *hint = new QLabel(QStringLiteral("系统管理员初始密码为 空"), this);
    grid->addWidget(hint, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_exitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    setTabOrder(m_operatorCombo, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_loginButton);
    setTabOrder(m_loginButton, m_exitButton);

    connect(m_operatorCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading && index >= 0)
            operatorChanged(m_operatorCombo->itemText(index));
    });
    connect(m_operatorCombo->lineEdit(), &QLineEdit::textEdited, this, &Tloginform::operatorTyped);
    m_operatorCombo->installEventFilter(this);
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { errordisplay::guard(this, [this] { button1Click(); }); });
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void Tloginform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        errordisplay::guard(this, [this] { FormShow(); });
}

void Tloginform::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        emit firstPainted();
    }
}

void Tloginform::keyPressEvent(QKeyEvent *event)
{
    // Neither Enter nor Esc closes the dialog; only its buttons and close box do.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tloginform::FormShow()
{
    m_loading = true;
    m_operatorCombo->clear();
    m_ids.clear();
    m_passwords.clear();
    auto operators = OperatorStore::all();
    m_loading = false;
    if (!operators)
        throw errordisplay::ActionError(operators.errorText());
    m_loading = true;
    for (const OperatorRecord &op : operators.value()) {
        m_ids << op.id;
        m_passwords << op.password;
        m_operatorCombo->addItem(op.id);
    }
    m_operatorCombo->setCurrentIndex(-1);
    m_loading = false;
    if (!m_ids.isEmpty())
        m_operatorCombo->setCurrentIndex(0);
    m_passwordEdit->clear();
    m_operatorCombo->setFocus();
    m_nameEdit->clear();
    showName(m_operatorCombo->currentText());
    m_lastText = m_operatorCombo->currentText();
}

void Tloginform::showName(const QString &id)
{
    auto op = OperatorStore::find(id);
    if (!op)
        throw errordisplay::ActionError(op.errorText());
    m_nameEdit->setText(op.value() ? op.value()->name : QString());
}

void Tloginform::operatorChanged(const QString &text)
{
    errordisplay::guard(this, [&] {
        m_lastText = text;
        showName(text);
        m_passwordEdit->setFocus();
    });
}

void Tloginform::operatorTyped(const QString &typed)
{
    // Complete the typed text to the first id that begins with it.
    QString text = typed;
    for (const QString &id : m_ids) {
        if (!typed.isEmpty() && id.startsWith(typed, Qt::CaseInsensitive)) {
            QLineEdit *line = m_operatorCombo->lineEdit();
            const QSignalBlocker block(line);
            line->setText(id);
            line->setSelection(static_cast<int>(typed.size()), static_cast<int>(id.size() - typed.size()));
            text = id;
            break;
        }
    }
    if (text != m_lastText)
        operatorChanged(text);
}

bool Tloginform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_operatorCombo && event->type() == QEvent::FocusOut) {
        // Checked once the focus has arrived where it was going.
        QTimer::singleShot(0, this, &Tloginform::operatorLeft);
    }
    return QDialog::eventFilter(watched, event);
}

void Tloginform::operatorLeft()
{
    if (!isVisible())
        return;
    const QString text = m_operatorCombo->currentText();
    for (int i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i].compare(text, Qt::CaseInsensitive) == 0) {
            if (m_operatorCombo->currentIndex() != i || text != m_ids[i]) {
                m_loading = true;
                m_operatorCombo->setCurrentIndex(i);
                m_operatorCombo->setEditText(m_ids[i]);
                m_loading = false;
                m_lastText = m_ids[i];
            }
            return;
        }
    }
    if (QApplication::focusWidget() == m_passwordEdit) {
        ui::error(this, kCaption, kNoSuchUser);
        m_operatorCombo->setFocus();
        m_operatorCombo->lineEdit()->selectAll();
    }
}

int Tloginform::selectedOperator() const
{
    const QString text = m_operatorCombo->currentText();
    const int exact = static_cast<int>(m_ids.indexOf(text));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Tloginform::button1Click()
{
    const int selected = selectedOperator();
    if (selected < 0) {
        ui::error(this, kCaption, kNoSuchUser);
        m_operatorCombo->setFocus();
        m_operatorCombo->lineEdit()->selectAll();
        return;
    }
    const QString typed = m_passwordEdit->text();
    if (!loginrules::passwordsMatch(typed, m_passwords[selected])) {
        ++m_wrongPasswords;
        if (m_wrongPasswords > loginrules::kMaxWrongPasswords) {
            ui::error(this, kCaption, QStringLiteral("密码错误超过五次，软件将被关闭！"));
            reject();
            return;
        }
        ui::error(this, kCaption, QStringLiteral("密码错误，请重新输入！"));
        m_passwordEdit->clear();
        m_passwordEdit->setFocus();
        return;
    }
    const QString id = m_ids[selected];
    Session::logIn(id, typed);
    if (m_main) {
        m_main->setOperatorPane(id);
        auto op = OperatorStore::find(id);
        if (!op)
            throw errordisplay::ActionError(op.errorText());
        m_main->applyPermissions(op.value().value_or(OperatorRecord{}));
    }
    accept();
}
