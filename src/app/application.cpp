#include "app/application.h"

#include "app/childwindows.h"
#include "app/commandtable.h"
#include "app/importcommand.h"
#include "app/ledgercheckcommand.h"
#include "app/qttranslation.h"
#include "base/singleinstance.h"
#include "db/database.h"
#include "lists/dm1frm.h"
#include "receipts/fontfaces.h"
#include "widgets/dialogs.h"
#include "windows/cards/kaxiugaifrm.h"
#include "windows/cards/puliangfakafrm.h"
#include "windows/operators/xiugaicaozuoyuanfrm.h"
#include "windows/shell/guanyufrm.h"
#include "windows/shell/login.h"
#include "windows/shell/mainfrm.h"
#include "windows/transactions/mimafrm.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <memory>

namespace application {

namespace {

// Tells the hook when the login dialog first shows.
class LoginShownWatcher : public QObject {
public:
    explicit LoginShownWatcher(std::function<void(QDialog *)> hook) : m_hook(std::move(hook)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_hook) {
            if (auto *dialog = qobject_cast<Tloginform *>(watched)) {
                auto hook = std::move(m_hook);
                m_hook = nullptr;
                QTimer::singleShot(0, dialog, [hook, dialog] { hook(dialog); });
            }
        }
        return false;
    }

private:
    std::function<void(QDialog *)> m_hook;
};

// The question asked when the single-instance lock cannot be had at all.
QString startAnywayText(const QString &why)
{
    return QStringLiteral("无法确认本系统是否已经在运行（%1）。\n"
                          "两份程序同时使用同一个数据库会互相干扰。确实要启动吗？")
        .arg(why);
}

} // namespace

int run(int &argc, char **argv, const Hooks &hooks)
{
    // The ledger check for a scheduled job: no lock, no window.
    if (ledgercheckcommand::requested(argc, argv))
        return ledgercheckcommand::run(argc, argv);
    // The old program's data brought over from the command line: no window.
    if (importcommand::requested(argc, argv))
        return importcommand::run(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vadazored"));
    QApplication::setQuitOnLastWindowClosed(false);

    fontfaces::install();
    qttranslation::install();

    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Outcome::HeldElsewhere:
        return 0; // another copy runs: end at once, silently
    case SingleInstance::Outcome::Unavailable:
        // Whether another copy runs cannot be known: a second writer is not
        // let in silently, the operator decides.
        if (!ui::confirm(nullptr, QStringLiteral("系统提示"), startAnywayText(instance.errorText())))
            return 0;
        break;
    case SingleInstance::Outcome::Taken:
        break;
    }
    std::unique_ptr<LoginShownWatcher> watcher;
    if (hooks.loginShown) {
        watcher = std::make_unique<LoginShownWatcher>(hooks.loginShown);
        app.installEventFilter(watcher.get());
    }

    // The connection closes after every window and list over it is gone.
    struct CloseDatabase {
        ~CloseDatabase() { Database::close(); }
    } closeAtEnd;
    TDM1 dataModule;
    ChildWindows windows(dataModule);
    TMAIN mainWindow(commandtable::table(), windows);
    windows.setMainWindow(&mainWindow);
    if (!mainWindow.prepare())
        return 0;
    if (!mainWindow.logIn())
        return 0;

    // A restore or an initialisation ends the run at once, without the
    // close question and the automatic backup.
    QObject::connect(&mainWindow, &TMAIN::endedAtOnce, &app, [] { QCoreApplication::exit(0); });

    // The dialogs that live for the whole run.
    Txiugaicaozuoyuan modifyOperator(&mainWindow);
    windows.setModifyOperatorDialog(&modifyOperator);
    Tguanyu about(&mainWindow);
    windows.setAboutBox(&about);
    Tkaxiugai cardEdit(dataModule, &mainWindow);
    windows.setCardEditDialog(&cardEdit);
    Tmima password;
    windows.setPasswordPrompt(&password);
    Tpiliangfaka batchIssue(dataModule, &mainWindow);
    windows.setBatchIssueDialog(&batchIssue);

    mainWindow.showMaximized();
    return QApplication::exec();
}

} // namespace application
