/*
 * A modal dialog that edits the data of one card or deletes the card. setCard records the card's
 * number as the old number and fills the boxes, and edit then runs it with exec. On each show the
 * sex list is rebuilt without losing the text the caller set. Save sends the old number and the
 * edited, trimmed number through CardEdit::check and CardEdit::save. Delete asks first and acts on
 * the old number only. Both end in cardGone or finish, which rerun ADOQuery5 on the data module
 * before the dialog closes.
 */
#include "windows/cards/kaxiugaifrm.h"

#include "base/session.h"
#include "domain/cards/cardedit.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/boxutil.h"
#include "widgets/controls.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

} // namespace

Tkaxiugai::Tkaxiugai(TDM1 &dataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_dataModule(dataModule)
{
    setObjectName(QStringLiteral("kaxiugai"));
    setWindowTitle(QStringLiteral("卡信息修改/卡删除"));
    setModal(true);

    m_cardNumberEdit = controls::lineEdit("Edit1", this);
    m_nameEdit = controls::lineEdit("Edit3", this);
    m_sexCombo = new QComboBox(this);
    m_sexCombo->setObjectName(QStringLiteral("ComboBox2"));
    m_sexCombo->setEditable(true);
    // Text typed into the box is neither added to the list nor completed against 男 and 女, so a
    // typed value is kept exactly as typed.
    m_sexCombo->setInsertPolicy(QComboBox::NoInsert);
    m_sexCombo->setCompleter(nullptr);
    m_organisationEdit = controls::lineEdit("Edit2", this);
    m_remarkMemo = new QPlainTextEdit(this);
    m_remarkMemo->setObjectName(QStringLiteral("Memo1"));
    m_remarkMemo->setTabChangesFocus(true);
    // Four text lines plus 12 pixels for the frame; with a 16-pixel font height the memo is 76
    // pixels high.
    m_remarkMemo->setFixedHeight(m_remarkMemo->fontMetrics().height() * 4 + 12);

    // RoutedByWindow matches the per-button onEnter handlers set below, which click the button.
    m_saveButton = controls::button("BitBtn1", QStringLiteral("保存修改"), this, controls::EnterKey::RoutedByWindow);
    m_deleteButton = controls::button("BitBtn4", QStringLiteral("删除卡号"), this, controls::EnterKey::RoutedByWindow);
    m_exitButton = controls::button("BitBtn3", QStringLiteral("退出"), this, controls::EnterKey::RoutedByWindow);

    auto *grid = new QGridLayout;
    const QList<std::pair<QString, QWidget *>> rows{
        {QStringLiteral("卡   号"), m_cardNumberEdit}, {QStringLiteral("姓   名"), m_nameEdit},
        {QStringLiteral("性   别"), m_sexCombo},       {QStringLiteral("使用单位"), m_organisationEdit},
        {QStringLiteral("备   注"), m_remarkMemo},
    };
    int row = 0;
    for (const auto &[caption, box] : rows) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        // The remark memo is several lines tall, so its label is kept level with its first line.
        grid->addWidget(label, row, 0, box == m_remarkMemo ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(box, row, 1);
        ++row;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {m_saveButton, m_deleteButton, m_exitButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(380, 280);

    const QList<QWidget *> order{m_cardNumberEdit, m_nameEdit, m_sexCombo, m_organisationEdit,
                                 m_remarkMemo,     m_saveButton, m_deleteButton, m_exitButton};
    auto *keys = new KeyRouter(this);
    // The first six controls run from the number box to the save button. Enter on the delete or
    // exit button must click that button, not move on.
    keys->enterChain(order.mid(0, 6));
    for (QPushButton *b : {m_saveButton, m_deleteButton, m_exitButton})
        keys->onEnter(b, [b] { b->click(); });
    KeyRouter::tabChain(order);

    connect(m_saveButton, &QPushButton::clicked, this, &Tkaxiugai::BitBtn1Click);
    connect(m_deleteButton, &QPushButton::clicked, this, &Tkaxiugai::BitBtn4Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Tkaxiugai::BitBtn3Click);
}

void Tkaxiugai::setCard(const QString &number, const QString &organisation, const QString &name,
                        const QString &sex, const QString &remark)
{
    m_oldNumber = number;
    m_cardNumberEdit->setText(number);
    m_organisationEdit->setText(organisation);
    m_nameEdit->setText(name);
    m_sexCombo->setEditText(sex);
    m_remarkMemo->setPlainText(remark);
}

void Tkaxiugai::edit(const QString &number, const QString &organisation, const QString &name, const QString &sex,
                     const QString &remark)
{
    setCard(number, organisation, name, sex, remark);
    exec();
}

void Tkaxiugai::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a window being restored, keep the state the user left; only
    // show() or exec() resets the dialog.
    if (event->spontaneous())
        return;
    boxutil::centreOnScreen(this);
    // The sex list anew; the text the caller put in stays (clearing an
    // editable list would wipe it).
    const QString sex = m_sexCombo->currentText();
    m_sexCombo->clear();
    m_sexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // For a value outside the list, findText gives -1, so no item is selected, and setEditText
    // puts the text back. For example, sex "未知" gives index -1 and the edit text "未知".
    m_sexCombo->setCurrentIndex(m_sexCombo->findText(sex));
    m_sexCombo->setEditText(sex);
    m_cardNumberEdit->setFocus();
}

void Tkaxiugai::BitBtn1Click()
{
    errordisplay::guard(this, [this] { save(); });
}

void Tkaxiugai::BitBtn4Click()
{
    errordisplay::guard(this, [this] { remove(); });
}

void Tkaxiugai::BitBtn3Click()
{
    reject();
}

void Tkaxiugai::save()
{
    CardEditForm form;
    form.oldNumber = m_oldNumber;
    // Only the card number is trimmed, in the box as well; the holder fields go as typed.
    form.number = boxutil::trimBox(m_cardNumberEdit);
    form.name = m_nameEdit->text();
    form.sex = m_sexCombo->currentText();
    form.organisation = m_organisationEdit->text();
    form.remark = m_remarkMemo->toPlainText();

    const Result<std::optional<CardEditRefusal>> checked = CardEdit::check(form);
    if (!checked)
        throw errordisplay::ActionError(checked.errorText());
    if (const std::optional<CardEditRefusal> &refusal = checked.value()) {
        ui::error(this, kCaption, refusal->message);
        // A refusal for an empty number also empties the box, so text made only of spaces does not
        // stay behind.
        if (refusal->emptyNumber)
            m_cardNumberEdit->clear();
        m_cardNumberEdit->setFocus();
        return;
    }

    const Result<CardEdit::Outcome> saved = CardEdit::save(form);
    if (!saved) {
        errordisplay::showRolledBack(this, saved.errorText());
        return;
    }
    if (saved.value() == CardEdit::Outcome::NoSuchCard) {
        cardGone();
        return;
    }
    finish(CardEdit::kSaved);
}

void Tkaxiugai::remove()
{
    if (!ui::confirm(this, CardEdit::kDeleteCaption, CardEdit::kDeleteQuestion))
        return;
    // The card that was opened, whatever the number box says now.
    const Result<CardEdit::Outcome> removed = CardEdit::remove(m_oldNumber, Session::operatorId());
    if (!removed) {
        errordisplay::showRolledBack(this, removed.errorText());
        return;
    }
    if (removed.value() == CardEdit::Outcome::NoSuchCard) {
        cardGone();
        return;
    }
    finish(CardEdit::kDeleted);
}

// reject comes before the throw, so the dialog closes even when refreshing the list fails; guard
// in the caller then reports that failure.
void Tkaxiugai::cardGone()
{
    ui::error(this, kCaption, CardEdit::cardGone(m_oldNumber));
    const Status listed = m_dataModule.ADOQuery5->rerun();
    reject();
    if (!listed)
        throw errordisplay::ActionError(listed.errorText());
}

// The caller's exec returns Accepted only through here, after a save or a deletion, while cardGone
// and exit both reject.
void Tkaxiugai::finish(const QString &message)
{
    ui::info(this, kCaption, message);
    const Status listed = m_dataModule.ADOQuery5->rerun();
    accept();
    if (!listed)
        throw errordisplay::ActionError(listed.errorText());
}
