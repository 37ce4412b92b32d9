#pragma once

#include "windows/shell/windowfactory.h"

class TDM1;
class TMAIN;
class Tguanyu;
class Tkaxiugai;
class Tmima;
class Tpiliangfaka;
class Txiugaicaozuoyuan;

// The program's one factory of windows: the only place that knows every
// window class. It hands each window the shared pieces it uses: the data
// module's lists and the dialogs that live for the whole run.
class ChildWindows final : public WindowFactory {
public:
    explicit ChildWindows(TDM1 &dataModule);

    // The dialogs created once at start (after the login), handed to the
    // windows that use them. Until then those windows get none.
    void setAboutBox(Tguanyu *about) { m_about = about; }
    void setPasswordPrompt(Tmima *prompt) { m_passwordPrompt = prompt; }
    void setCardEditDialog(Tkaxiugai *cardEdit) { m_cardEdit = cardEdit; }
    void setBatchIssueDialog(Tpiliangfaka *batchIssue) { m_batchIssue = batchIssue; }
    void setModifyOperatorDialog(Txiugaicaozuoyuan *dialog) { m_modifyOperator = dialog; }
    // Where a background picture chosen in the settings dialog shows at once.
    void setMainWindow(TMAIN *main) { m_main = main; }

    QWidget *createChild(const QString &windowKey) override;
    bool runModal(const QString &menuItem, QWidget *parent) override;
    void databaseReopened() override;

private:
    TDM1 &m_dataModule;
    Tguanyu *m_about = nullptr;
    Tmima *m_passwordPrompt = nullptr;
    Tkaxiugai *m_cardEdit = nullptr;
    Tpiliangfaka *m_batchIssue = nullptr;
    TMAIN *m_main = nullptr;
    Txiugaicaozuoyuan *m_modifyOperator = nullptr;
};
