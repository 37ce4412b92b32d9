#pragma once

#include "base/mainwindowsettings.h"
#include "db/records.h"
#include "windows/shell/commands.h"

#include <QHash>
#include <QMainWindow>
#include <QTimer>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class TickerLabel;
class Tloginform;
class WindowFactory;

// The main window: a frame whose commands open every other window, with the
// shop name and product title over a background picture and a status bar.
class TMAIN : public QMainWindow {
    Q_OBJECT
public:
    static const QString kTitle;   // "vadazored"
    static const QString kVersion; // "V8.0"

    // The commands of the menus and tool bar, and the factory that makes the
    // windows they open; both outlive the main window.
    TMAIN(const commands::Table &commandTable, WindowFactory &factory, QWidget *parent = nullptr);
    ~TMAIN() override;

    // Creation, up to the login: readies the data folder, opens the database there
    // and reads the settings file. False (after the message) when the
    // database cannot be opened. Runs before the interface is built.
    bool prepare();
    // Runs the login dialog modally; true when an operator logged in. The
    // main window's menus, tool bar, status bar and background are built
    // while the login dialog is up, once it has been painted.
    bool logIn();
    // Builds the menus, tool bar, status bar, labels and background now if
    // that has not happened yet.
    void ensureInterface();

    // Runs a menu item's action as a menu choice does; nothing while disabled.
    void invoke(const QString &menuItem);
    QAction *menuAction(const QString &menuItem);
    QAction *toolAction(const QString &caption);

    // Child window reuse: brings back the open child window captioned key, or
    // creates the command's window. nullptr when no window serves the key yet.
    QWidget *openChild(const QString &windowKey);
    QMdiArea *workArea() const { return m_workArea; }

    // Permission flags 1 to 11 of the logged-in operator, applied to the
    // menu items and tool buttons.
    void applyPermissions(const OperatorRecord &op);
    void setOperatorPane(const QString &operatorId);

    // Hides the background, loads the picture and shows it; it stays hidden
    // when the file cannot be loaded.
    void loadBackground(const QString &path);

    // The login dialog, alive for the whole run.
    Tloginform *loginForm() const { return m_login; }

    // "数据备份": a copy of the database under a chosen name with ".bak"
    // appended. "数据恢复": a backup put in the database's place, then the
    // end of the run. "数据初始化": the database emptied (by "0001" only),
    // then the end of the run.
    void backUp();
    void restore();
    void initialise();
    // "临时离开": the screen lock, modal over everything until released.
    void lockScreen();
    bool isLocked() const { return m_locked; }

signals:
    // A restore or an initialisation is done: the run ends now, without the
    // close question and the automatic backup. The window is already hidden.
    void endedAtOnce();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildInterface();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void centreLabels();
    void updateClock();
    void Timer1Timer();
    void runCommand(const QString &menuItem);
    void automaticBackup();
    void endAtOnce();
    void focusControlOf(QWidget *window);

    QMdiArea *m_workArea = nullptr;
    // Built by ensureInterface().
    QLabel *m_shopNameLabel = nullptr;     // Label1
    QLabel *m_titleLabel = nullptr;        // Label2
    QLabel *m_backgroundImage = nullptr;   // Image1
    TickerLabel *m_sloganTicker = nullptr; // slogan
    QLabel *m_operatorPane = nullptr;      // operatorPane
    QLabel *m_clockPane = nullptr;         // clockPane
    QTimer *m_reminderTimer = nullptr;     // Timer1
    QHash<QString, QAction *> m_menuActions;
    QHash<QString, QAction *> m_toolActions;
    QTimer m_clockTimer;
    Tloginform *m_login = nullptr;
    bool m_firstShowDone = false;
    bool m_built = false;
    bool m_locked = false; // the screen lock is up
    bool m_ended = false;  // ended at once: no close question, no backup
    // The save dialog of "数据备份" proposes the day the program started,
    // then the name chosen last; the open dialog starts where it was left.
    QString m_backupFolder;
    QString m_backupName;
    QString m_restoreFolder;
    MainWindowSettings m_settings; // as read at start
    const commands::Table &m_commands;
    WindowFactory &m_factory;
};
