#include "windows/operators/xinzengcaozuorenyuanfrm.h"

#include "domain/operators/operatormanagement.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/keyrouter.h"
#include "windows/operators/operatorpanels.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCaption = QStringLiteral("提示");
} // namespace

const QString Txinzengcaozuorenyuan::kWindowKey = QStringLiteral("新增操作人员");

Txinzengcaozuorenyuan::Txinzengcaozuorenyuan(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("xinzengcaozuorenyuan"));
    setProperty("mdiLeft", 250);
    resize(609, 238);

    m_keys = new KeyRouter(this);
    m_panels = new OperatorPanels(this, m_keys);
    connect(m_panels->saveButton, &QPushButton::clicked, this, &Txinzengcaozuorenyuan::BitBtn1Click);
    connect(m_panels->exitButton, &QPushButton::clicked, this, [this] { boxutil::closeWindow(this); });
}

void Txinzengcaozuorenyuan::FormShow()
{
    m_panels->emptyTextBoxes();
    m_panels->idEdit->setFocus();
    m_panels->clearFlags();
}

void Txinzengcaozuorenyuan::BitBtn1Click()
{
    errordisplay::guard(this, [this] { save(); });
}

void Txinzengcaozuorenyuan::save()
{
    const auto added = OperatorManagement::add(m_panels->form(true));
    if (!added) {
        // Nothing was written; the window keeps what was typed.
        errordisplay::showRolledBack(this, added.errorText());
        return;
    }
    if (const auto &refusal = added.value()) {
        ui::error(this, kCaption, refusal->message);
        if (refusal->emptyId)
            m_panels->idEdit->clear();
        if (refusal->focus == OperatorRefusal::Focus::Password)
            m_panels->passwordEdit->setFocus();
        else
            m_panels->idEdit->setFocus();
        return;
    }
    ui::info(this, kCaption, OperatorManagement::kAdded);
    // Ready for the next operator; the select-all caption stays as it is.
    m_panels->emptyTextBoxes();
    m_panels->idEdit->setFocus();
    m_panels->clearFlags();
}
