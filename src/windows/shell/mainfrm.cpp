#include "windows/shell/mainfrm.h"

#include "base/apppaths.h"
#include "base/mainwindowsettings.h"
#include "base/permissions.h"
#include "base/session.h"
#include "base/settingskeys.h"
#include "base/textutil.h"
#include "db/database.h"
#include "receipts/fontfaces.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/tickerlabel.h"
#include "windows/shell/login.h"
#include "windows/shell/windowfactory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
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
            // "临时离开" opens the screen lock.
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
    if (Status opened = Database::open(AppPaths::databaseFile()); !opened) {
        ui::error(this, QStringLiteral("错误"), QStringLiteral("无法连接到指定的数据库！请重试！"));
        return false;
    }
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
                openChild(command.windowKey);
                return;
            case commands::Mode::Modal:
                m_factory.runModal(menuItem, this);
                return;
            case commands::Mode::Other:
                if (menuItem == QStringLiteral("退出系统"))
                    close();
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
    sub->adjustSize();
    sub->resize(sub->size() - window->size() + designed);
    sub->move(window->property("mdiLeft").toInt(), 0);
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
    if (!ui::confirm(this, QStringLiteral("系统提示"), QStringLiteral("确实要退出本系统吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
    QApplication::quit();
}
