#include "app/application.h"

#include "app/childwindows.h"
#include "app/commandtable.h"
#include "app/qttranslation.h"
#include "base/singleinstance.h"
#include "db/database.h"
#include "lists/dm1frm.h"
#include "receipts/fontfaces.h"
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

} // namespace

int run(int &argc, char **argv, const Hooks &hooks)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vadazored"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.tryAcquire())
        return 0; // another copy runs: end at once, silently

    fontfaces::install();
    qttranslation::install();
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

    // The dialogs that live for the whole run.
    Tguanyu about(&mainWindow);
    windows.setAboutBox(&about);
    Tmima password;
    windows.setPasswordPrompt(&password);

    mainWindow.showMaximized();
    return QApplication::exec();
}

} // namespace application
