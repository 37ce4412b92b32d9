#include "windows/operators/xiugaicaozuoyuanfrm.h"

#include "db/operatorstore.h"
#include "domain/operators/operatormanagement.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"
#include "windows/operators/operatorpanels.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {
const QString kCaption = QStringLiteral("提示");
} // namespace

Txiugaicaozuoyuan::Txiugaicaozuoyuan(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("xiugaicaozuoyuan"));
    setWindowTitle(QStringLiteral("修改操作人员"));
    setModal(true);
    resize(621, 238);

    m_keys = new KeyRouter(this);
    m_panels = new OperatorPanels(this, m_keys);
    for (QPushButton *b : {m_panels->saveButton, m_panels->exitButton, m_panels->selectAllButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_panels->saveButton, &QPushButton::clicked, this, &Txiugaicaozuoyuan::BitBtn1Click);
    connect(m_panels->exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void Txiugaicaozuoyuan::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        errordisplay::guard(this, [this] { FormShow(); });
}

void Txiugaicaozuoyuan::FormShow()
{
    m_panels->idEdit->setFocus();
    m_panels->emptyTextBoxes();
    m_panels->idEdit->setText(m_operatorId);
    m_loadedPassword.clear();
    m_panels->clearFlags();
    const auto op = OperatorStore::find(m_operatorId);
    if (!op)
        throw errordisplay::ActionError(op.errorText());
    if (!op.value())
        return;
    m_panels->nameEdit->setText(op.value()->name);
    m_loadedPassword = op.value()->password;
    m_panels->passwordEdit->setText(m_loadedPassword);
    m_panels->passwordAgainEdit->setText(m_loadedPassword);
    m_panels->setFlags(op.value()->flags);
}

void Txiugaicaozuoyuan::BitBtn1Click()
{
    errordisplay::guard(this, [this] { save(); });
}

void Txiugaicaozuoyuan::save()
{
    // The stored password is rewritten only when one of its boxes was
    // changed, so a flags-only change never alters it (not even its blanks).
    const bool passwordChanged = m_panels->passwordEdit->text() != m_loadedPassword
                              || m_panels->passwordAgainEdit->text() != m_loadedPassword;
    const auto modified = OperatorManagement::modify(m_operatorId, m_panels->form(passwordChanged), passwordChanged);
    if (!modified) {
        errordisplay::showRolledBack(this, modified.errorText());
        return;
    }
    if (const auto &refusal = modified.value()) {
        ui::error(this, kCaption, refusal->message);
        if (refusal->emptyId)
            m_panels->idEdit->clear();
        if (refusal->focus == OperatorRefusal::Focus::Password)
            m_panels->passwordEdit->setFocus();
        else if (refusal->focus == OperatorRefusal::Focus::Id)
            m_panels->idEdit->setFocus();
        else
            reject(); // the operator is gone: nothing left to correct here
        return;
    }
    ui::info(this, kCaption, OperatorManagement::kModified);
    accept();
}
