#include "windows/shell/mainfrm.h"

#include "base/apppaths.h"
#include "base/databasesettings.h"
#include "base/clock.h"
#include "base/mainwindowsettings.h"
#include "base/permissions.h"
#include "base/session.h"
#include "base/settingskeys.h"
#include "base/textutil.h"
#include "db/database.h"
#include "domain/maintenance/datamaintenance.h"
#include "receipts/fontfaces.h"
#include "widgets/delayedprogress.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/tickerlabel.h"
#include "windows/shell/datafoldertext.h"
#include "windows/shell/guaqi1.h"
#include "windows/shell/login.h"
#include "windows/shell/windowfactory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

const QString TMAIN::kTitle = QStringLiteral("vadazored");
const QString TMAIN::kVersion = QStringLiteral("V8.0");

namespace {

// The wait cursor while a copy of the whole database is made or checked.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

QIcon iconFor(const QString &caption, QStyle *style)
{
    static const QHash<QString, QStyle::StandardPixmap> icons{
        {QStringLiteral("刷卡消费"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("新增储值卡"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("旧卡充值"), QStyle::SP_ArrowUp},
        {QStringLiteral("流水记录"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("系统帮助"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("临时离开"), QStyle::SP_MediaPause},
        {QStringLiteral("退出系统"), QStyle::SP_DialogCloseButton},
    };
    return style->standardIcon(icons.value(caption, QStyle::SP_FileIcon));
}
} // namespace

TMAIN::TMAIN(const commands::Table &commandTable, WindowFactory &factory, QWidget *parent)
    : QMainWindow(parent)
    , m_commands(commandTable)
    , m_factory(factory)
{
    setObjectName(QStringLiteral("MAIN"));
    resize(1022, 736);

    m_workArea = new QMdiArea(this);
    m_workArea->setObjectName(QStringLiteral("workArea"));
    setCentralWidget(m_workArea);

    m_reminderTimer = new QTimer(this);
    m_reminderTimer->setObjectName(QStringLiteral("Timer1"));
    m_reminderTimer->setSingleShot(true);
    m_reminderTimer->setInterval(1000);
    connect(m_reminderTimer, &QTimer::timeout, this, &TMAIN::Timer1Timer);
}

void TMAIN::ensureInterface()
{
    if (!m_built)
        buildInterface();
}

void TMAIN::buildInterface()
{
    m_built = true;
    m_workArea->viewport()->installEventFilter(this);
    m_backgroundImage = new QLabel(m_workArea->viewport());
    m_backgroundImage->setObjectName(QStringLiteral("Image1"));
    m_backgroundImage->setScaledContents(true);
    m_backgroundImage->hide();

    const QFont labelFont = fontfaces::pixelFont(fontfaces::kXingKai, 53);
    m_shopNameLabel = new QLabel(textutil::shown(m_settings.shopName), m_workArea->viewport());
    m_shopNameLabel->setObjectName(QStringLiteral("Label1"));
    m_titleLabel = new QLabel(kTitle, m_workArea->viewport());
    m_titleLabel->setObjectName(QStringLiteral("Label2"));
    for (QLabel *label : {m_shopNameLabel, m_titleLabel}) {
        label->setFont(labelFont);
        label->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->adjustSize();
    }

    buildMenus();
    buildToolBar();
    buildStatusBar();
    m_sloganTicker->setText(m_settings.slogan);
    loadBackground(m_settings.background);
    centreLabels();
}

TMAIN::~TMAIN()
{
    delete m_login;
}

void TMAIN::buildMenus()
{
    QHash<QString, QMenu *> menus;
    for (const QString &title : m_commands.menus)
        menus.insert(title, menuBar()->addMenu(title));
    for (const auto &command : m_commands.menu) {
        QMenu *menu = menus.value(command.menu);
        if (command.mode == commands::Mode::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(command.item);
        action->setObjectName(command.item);
        const QString item = command.item;
        connect(action, &QAction::triggered, this, [this, item] { runCommand(item); });
        m_menuActions.insert(item, action);
    }
}

void TMAIN::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setFixedHeight(38);
    for (const auto &tool : m_commands.toolBar) {
        if (tool.caption.isEmpty()) {
            bar->addSeparator();
            continue;
        }
        auto *action = new QAction(iconFor(tool.caption, style()), tool.caption, this);
        action->setObjectName(QStringLiteral("tool_") + tool.caption);
        const QString caption = tool.caption;
        const QString menuItem = tool.menuItem;
        connect(action, &QAction::triggered, this, [this, caption, menuItem] {
            if (!menuItem.isEmpty())
                invoke(menuItem);
            else if (caption == QStringLiteral("系统帮助"))
                runCommand(QStringLiteral("帮助"));
            else if (caption == QStringLiteral("退出系统"))
                close();
            else if (caption == QStringLiteral("临时离开"))
                lockScreen();
        });
        bar->addAction(action);
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            button->setFixedSize(tool.caption == QStringLiteral("新增储值卡") ? 114 : 100, 34);
        m_toolActions.insert(caption, action);
    }
}

void TMAIN::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setFixedHeight(23);
    bar->setSizeGripEnabled(false);

    m_operatorPane = new QLabel(bar);
    m_operatorPane->setObjectName(QStringLiteral("operatorPane"));
    m_operatorPane->setFixedWidth(227);
    m_operatorPane->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_operatorPane);

    m_sloganTicker = new TickerLabel(bar);
    m_sloganTicker->setObjectName(QStringLiteral("slogan"));
    m_sloganTicker->setFixedWidth(404);
    QFont tickerFont = m_sloganTicker->font();
    tickerFont.setPixelSize(14);
    m_sloganTicker->setFont(tickerFont);
    bar->addWidget(m_sloganTicker);

    m_clockPane = new QLabel(bar);
    m_clockPane->setObjectName(QStringLiteral("clockPane"));
    m_clockPane->setFixedWidth(249);
    m_clockPane->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_clockPane);

    updateClock();
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &TMAIN::updateClock);
    m_clockTimer.start();
}

void TMAIN::updateClock()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    m_clockPane->setText(locale.toString(now.date(), QLocale::LongFormat) + u' '
                       + locale.toString(now.time(), textutil::clockTimeFormat(locale)));
}

bool TMAIN::prepare()
{
    // A first start in the user's data folder finds it ready; what cannot be
    // made there shows as the database's refusal below.
    (void)AppPaths::prepareDataDir();
    m_backupFolder = m_restoreFolder = AppPaths::backupDir();
    m_backupName = DataMaintenance::proposedName(Clock::now().date());
    // This copy is the only one running: what a backup or restore of an
    // earlier run left unfinished is nobody's.
    DataMaintenance::removeLeftovers();
    // The file of the data folder, or the server of myini.ini's [数据库].
    const Result<DatabaseSettings> where = DatabaseSettings::read();
    if (Status opened = where ? Database::open(where.value()) : Status(where.error()); !opened) {
        // Why, unless the file is simply not this system's database.
        QString text = QStringLiteral("无法连接到指定的数据库！请重试！");
        if (!where || Database::lastOpenProblem() != Database::OpenProblem::NotThisSystems)
            text += u'\n' + opened.errorText();
        ui::error(this, QStringLiteral("错误"), text);
        return false;
    }
    if (Database::createdNew() && Database::onServer())
        ui::info(this, QStringLiteral("提示"),
                 QStringLiteral("服务器上的数据库是空的，程序在其中建立了本系统的表和系统管理员 0001：\n%1\n"
                                "如果您原来有数据，请退出程序，检查 myini.ini 的[数据库]设置是否指向原来的数据库。")
                     .arg(Database::path()));
    // A start from the wrong folder, or a lost file, is noticed before cards
    // are issued into an empty database.
    else if (Database::createdNew())
        ui::info(this, QStringLiteral("提示"),
                 QStringLiteral("没有找到数据库文件，程序新建了一个空的数据库：\n%1\n"
                                "如果您原来有数据，请退出程序，把原来的数据库文件放到这个位置后再打开软件。\n%2")
                     .arg(QDir::toNativeSeparators(Database::path()), datafoldertext::description()));
    m_settings = MainWindowSettings::read();
    setWindowTitle(textutil::shown(m_settings.shopName) + kTitle + kVersion);
    return true;
}

bool TMAIN::logIn()
{
    if (!m_login) {
        m_login = new Tloginform(this, nullptr);
        connect(m_login, &Tloginform::firstPainted, this, [this] {
            QTimer::singleShot(0, this, &TMAIN::ensureInterface);
        });
    }
    return m_login->exec() == QDialog::Accepted;
}

void TMAIN::loadBackground(const QString &path)
{
    ensureInterface();
    m_backgroundImage->hide();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    m_backgroundImage->setPixmap(QPixmap::fromImage(image));
    m_backgroundImage->setGeometry(m_workArea->viewport()->rect());
    m_backgroundImage->lower();
    m_backgroundImage->show();
}

void TMAIN::centreLabels()
{
    if (!m_built)
        return;
    // Integer halving, from the window's outer size.
    const int w = frameGeometry().width();
    const int h = frameGeometry().height();
    m_shopNameLabel->move((w - m_shopNameLabel->width()) / 2, (h - 4 * m_shopNameLabel->height()) / 2);
    m_titleLabel->move((w - m_titleLabel->width()) / 2, (h - m_titleLabel->height()) / 2);
}

void TMAIN::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    centreLabels();
}

bool TMAIN::eventFilter(QObject *watched, QEvent *event)
{
    if (m_built && watched == m_workArea->viewport() && event->type() == QEvent::Resize)
        m_backgroundImage->setGeometry(m_workArea->viewport()->rect());
    return QMainWindow::eventFilter(watched, event);
}

void TMAIN::showEvent(QShowEvent *event)
{
    ensureInterface();
    QMainWindow::showEvent(event);
    centreLabels();
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        m_reminderTimer->start();
    }
}

void TMAIN::Timer1Timer()
{
    if (m_locked) {
        m_reminderTimer->start(); // once the screen lock is released
        return;
    }
    m_reminderTimer->stop();
    ensureInterface();
    if (m_shopNameLabel->text() == settingskeys::kDefaultShopName) {
        ui::error(this, QStringLiteral("提示"), QStringLiteral("请设置您的店铺名称！"));
        invoke(QStringLiteral("小票打印及店铺名称设置"));
    }
}

QAction *TMAIN::menuAction(const QString &menuItem)
{
    ensureInterface();
    return m_menuActions.value(menuItem);
}

QAction *TMAIN::toolAction(const QString &caption)
{
    ensureInterface();
    return m_toolActions.value(caption);
}

void TMAIN::invoke(const QString &menuItem)
{
    if (QAction *action = menuAction(menuItem); action && action->isEnabled())
        action->trigger();
}

void TMAIN::runCommand(const QString &menuItem)
{
    errordisplay::guard(this, [&] {
        for (const auto &command : m_commands.menu) {
            if (command.item != menuItem)
                continue;
            switch (command.mode) {
            case commands::Mode::Child:
                if (menuItem == QStringLiteral("储值卡密码忘记，找回密码")
                    && Session::operatorId() != permissions::kAdministratorId) {
                    ui::error(this, QStringLiteral("提示"),
                              QStringLiteral("对不起，只有系统管理员有找回储值卡密码的权限！"));
                    return;
                }
                if (menuItem == QStringLiteral("账目核对")
                    && Session::operatorId() != permissions::kAdministratorId) {
                    ui::error(this, QStringLiteral("提示"), QStringLiteral("对不起，只有系统管理员有账目核对的权限！"));
                    return;
                }
                if (menuItem == QStringLiteral("导入旧版数据")
                    && Session::operatorId() != permissions::kAdministratorId) {
                    ui::error(this, QStringLiteral("提示"), QStringLiteral("对不起，只有系统管理员有导入旧版数据的权限！"));
                    return;
                }
                openChild(command.windowKey);
                return;
            case commands::Mode::Modal:
                m_factory.runModal(menuItem, this);
                return;
            case commands::Mode::Other:
                if (menuItem == QStringLiteral("退出系统"))
                    close();
                else if (menuItem == QStringLiteral("数据备份"))
                    backUp();
                else if (menuItem == QStringLiteral("数据恢复"))
                    restore();
                else if (menuItem == QStringLiteral("数据初始化"))
                    initialise();
                else if (menuItem == QStringLiteral("帮助"))
                    ui::Dialogs::instance().openDocument(AppPaths::helpFile());
                return;
            case commands::Mode::Separator:
                return;
            }
        }
    });
}

QWidget *TMAIN::openChild(const QString &windowKey)
{
    for (QMdiSubWindow *sub : m_workArea->subWindowList(QMdiArea::StackingOrder)) {
        if (sub->windowTitle() != windowKey)
            continue;
        sub->showNormal();
        sub->setEnabled(true);
        sub->show();
        m_workArea->setActiveSubWindow(sub);
        focusControlOf(sub->widget());
        return sub->widget();
    }
    QWidget *window = m_factory.createChild(windowKey);
    if (!window)
        return nullptr;
    // The window's designed size, or what its layout needs if that is more.
    const QSize designed = window->size().expandedTo(window->minimumSizeHint());
    auto *sub = m_workArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(windowKey);
    sub->setObjectName(window->objectName());
    if (window->property("noMaximize").toBool())
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    if (window->property("closeBoxOnly").toBool())
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    else if (window->property("noMinimize").toBool())
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    sub->adjustSize();
    sub->resize(sub->size() - window->size() + designed);
    sub->move(window->property("mdiLeft").toInt(), 0);
    if (window->property("mdiTop").isValid())
        sub->move(sub->x(), window->property("mdiTop").toInt());
    sub->show();
    m_workArea->setActiveSubWindow(sub);
    QMetaObject::invokeMethod(window, "FormShow", Qt::DirectConnection);
    return window;
}

void TMAIN::focusControlOf(QWidget *window)
{
    // The keyboard goes to the control that had it last in this window (a
    // swipe then lands where the operator left off), or to its first box;
    // never to the window itself, which takes no keys.
    auto takesKeys = [window](QWidget *w) {
        return w && w != window && window->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget *control = window->focusWidget();
    if (!takesKeys(control)) {
        control = nullptr;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if (takesKeys(w)) {
                control = w;
                break;
            }
        }
    }
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

void TMAIN::setOperatorPane(const QString &operatorId)
{
    ensureInterface();
    m_operatorPane->setText(QStringLiteral("当前用户为:") + operatorId);
}

void TMAIN::applyPermissions(const OperatorRecord &op)
{
    ensureInterface();
    for (const auto &command : m_commands.menu) {
        if (command.flag > 0)
            menuAction(command.item)->setEnabled(op.flag(command.flag));
    }
    for (const auto &tool : m_commands.toolBar) {
        if (tool.flag > 0)
            toolAction(tool.caption)->setEnabled(op.flag(tool.flag));
    }
}

void TMAIN::closeEvent(QCloseEvent *event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    // Nothing behind the screen lock is reached, a close request neither.
    if (m_locked) {
        event->ignore();
        return;
    }
    if (!ui::confirm(this, QStringLiteral("系统提示"), QStringLiteral("确实要退出本系统吗？"))) {
        event->ignore();
        return;
    }
    errordisplay::guard(this, [this] { automaticBackup(); });
    event->accept();
    QApplication::quit();
}

void TMAIN::automaticBackup()
{
    if (DataMaintenance::serverKeepsBackups())
        return;
    Status copied;
    {
        const BusyCursor busy;
        copied = DataMaintenance::automaticBackup();
    }
    if (!copied) {
        ui::error(this, QStringLiteral("错误"), DataMaintenance::kAutomaticBackupFailed);
        return;
    }
    if (ui::confirm(this, QStringLiteral("提示"), DataMaintenance::kAutomaticBackupDone))
        invoke(QStringLiteral("数据备份"));
}

void TMAIN::backUp()
{
    if (DataMaintenance::serverKeepsBackups()) {
        ui::info(this, QStringLiteral("提示"), DataMaintenance::kServerKeepsBackups);
        return;
    }
    // ".bak" is appended to the name chosen: the dialog must not ask about
    // the name chosen, only the name written is asked about (below).
    ui::FileRequest request{QStringLiteral("数据备份"), m_backupFolder, m_backupName, DataMaintenance::kBackupFilter};
    request.confirmOverwrite = false;
    const QString chosen = ui::Dialogs::instance().saveFile(this, request);
    if (chosen.isEmpty())
        return;
    const QFileInfo choice(chosen);
    m_backupFolder = choice.absolutePath();
    m_backupName = choice.fileName();
    // The dialog asked about the name chosen, not about this one.
    const QString target = DataMaintenance::manualTarget(chosen);
    if (QFileInfo::exists(target)
        && !ui::confirm(this, QStringLiteral("提示"),
                        DataMaintenance::kReplaceQuestion.arg(QDir::toNativeSeparators(target))))
        return;
    Status copied;
    {
        const BusyCursor busy;
        copied = DataMaintenance::backUp(target);
    }
    if (!copied) {
        ui::error(this, QStringLiteral("错误！"), DataMaintenance::kBackupFailed);
        return;
    }
    ui::info(this, QStringLiteral("提示！"), DataMaintenance::kBackedUp);
}

void TMAIN::restore()
{
    const QString caption = QStringLiteral("数据恢复");
    if (DataMaintenance::serverKeepsBackups()) {
        ui::info(this, caption, DataMaintenance::kServerKeepsBackups);
        return;
    }
    if (!ui::confirm(this, caption, DataMaintenance::kRestoreQuestion))
        return;
    const QString chosen = ui::Dialogs::instance().openFile(
        this, {caption, m_restoreFolder, QString(), DataMaintenance::kBackupFilter});
    if (chosen.isEmpty())
        return;
    m_restoreFolder = QFileInfo(chosen).absolutePath();
    const QString errorCaption = QStringLiteral("错误");
    DataMaintenance::Outcome outcome;
    {
        const BusyCursor busy;
        DelayedProgress progress(this, caption, DataMaintenance::kRestoring);
        outcome = DataMaintenance::restore(chosen, [&progress](qint64 done, qint64 total) {
            return progress.report(done, total);
        });
    }
    switch (outcome.kind) {
    case DataMaintenance::Outcome::Done:
        // The connection is closed: nothing may read the lists any more.
        hide();
        ui::info(this, QStringLiteral("提示"), DataMaintenance::kRestored);
        endAtOnce();
        return;
    case DataMaintenance::Outcome::Refused:
        ui::error(this, errorCaption, DataMaintenance::kRestoreFailed + u'\n' + outcome.detail);
        return;
    case DataMaintenance::Outcome::Cancelled:
        ui::info(this, caption, DataMaintenance::kRestoreCancelled);
        return;
    case DataMaintenance::Outcome::NoSafetyCopy:
        ui::error(this, errorCaption, DataMaintenance::kNoSafetyCopyForRestore.arg(outcome.detail));
        return;
    case DataMaintenance::Outcome::Failed:
        if (!Database::isOpen()) {
            hide();
            ui::error(this, errorCaption, QStringLiteral("无法连接到指定的数据库！请重试！"));
            endAtOnce();
            return;
        }
        m_factory.databaseReopened();
        ui::error(this, errorCaption, DataMaintenance::kRestoreFailed + u'\n' + outcome.detail);
        return;
    }
}

void TMAIN::initialise()
{
    const QString caption = QStringLiteral("提示");
    if (!DataMaintenance::mayInitialise(Session::operatorId())) {
        ui::error(this, caption, DataMaintenance::kInitialisationRefused);
        return;
    }
    if (!ui::confirm(this, QStringLiteral("数据初始化"), DataMaintenance::kInitialisationQuestion))
        return;
    DataMaintenance::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = DataMaintenance::initialise();
    }
    switch (outcome.kind) {
    case DataMaintenance::Outcome::Done:
        hide();
        ui::info(this, caption, DataMaintenance::kInitialised);
        endAtOnce();
        return;
    case DataMaintenance::Outcome::NoSafetyCopy:
        ui::error(this, caption, DataMaintenance::kNoSafetyCopyForInitialisation.arg(outcome.detail));
        return;
    case DataMaintenance::Outcome::Refused:
    case DataMaintenance::Outcome::Failed:
    case DataMaintenance::Outcome::Cancelled:
        errordisplay::showGeneral(this, outcome.detail);
        return;
    }
}

void TMAIN::endAtOnce()
{
    m_ended = true;
    hide();
    emit endedAtOnce();
}

void TMAIN::lockScreen()
{
    Tguaqi lock;
    m_locked = true;
    lock.exec();
    m_locked = false;
}
