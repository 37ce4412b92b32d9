/*
 * Lists every operator in a two-column grid and shows the flags of the selected one in check boxes
 * that only display. reloadNow fills the grid from OperatorStore, selects the first row and calls
 * showFlags. A double-click on the grid reads the flags again, and each activation of the window's
 * MDI frame reloads the list. Adding opens a separate window through the openChild callback.
 * Modifying runs the modify dialog modally and then reloads. Deleting asks OperatorManagement
 * whether the operator may go, confirms, removes and reloads.
 */
#include "windows/operators/caozuorenyuanfrm.h"

#include "base/textutil.h"
#include "db/operatorstore.h"
#include "domain/operators/operatormanagement.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "windows/operators/flagboxes.h"
#include "windows/operators/xinzengcaozuorenyuanfrm.h"
#include "windows/operators/xiugaicaozuoyuanfrm.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("提示");
constexpr int kColumnWidth = 88;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 21;

// Keeps the mouse and the keyboard from changing a box that only shows.
class DisplayOnly : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows mouse presses, releases, double-clicks and key events of each box it
    // watches, so a check box cannot be toggled; painting and other events pass through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
        }
    }
};
} // namespace

const QString Tcaozuorenyuan::kWindowKey = QStringLiteral("操作人员设置");

Tcaozuorenyuan::Tcaozuorenyuan(Txiugaicaozuoyuan *modifyDialog, OpenChild openChild, QWidget *parent)
    : QWidget(parent)
    , m_modifyDialog(modifyDialog)
    , m_openChild(std::move(openChild))
{
    setObjectName(QStringLiteral("caozuorenyuan"));
    setProperty("mdiLeft", 300);
    setProperty("noMinimize", true);
    resize(391, 480);

    auto *listGroup = new QGroupBox(QStringLiteral("操作人员列表"), this);
    listGroup->setObjectName(QStringLiteral("GroupBox1"));
    m_grid = new QTableWidget(0, 2, listGroup);
    m_grid->setObjectName(QStringLiteral("AdvStringGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("姓名")});
    m_grid->setToolTip(QStringLiteral("双击编号即在右边显示该操作人员的权限！"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_grid->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnWidth(c, kColumnWidth);
    // Both columns in full, with room for the scroll bar of a long list.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a frame width of 1 and a 17-pixel scroll bar this is 2 × 88 + 2 × 1 + 17 = 195 pixels,
    // enough for both columns beside a vertical scroll bar.
    m_grid->setFixedWidth(2 * kColumnWidth + 2 * m_grid->frameWidth()
                          + m_grid->verticalScrollBar()->sizeHint().width());
    auto *listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(m_grid);

    auto *flagsGroup = new QGroupBox(QStringLiteral("权限列表"), this);
    flagsGroup->setObjectName(QStringLiteral("GroupBox2"));
    m_flagBoxes = flagboxes::create(flagsGroup);
    auto *flagsLayout = new QVBoxLayout(flagsGroup);
    auto *displayOnly = new DisplayOnly(this);
    // The entries of kListColumn are counted from 1, hence n - 1; only the boxes it names are
    // placed in the group.
    for (int n : flagboxes::kListColumn) {
        QCheckBox *box = m_flagBoxes[n - 1];
        // Shows the flags only: a click or a key changes nothing.
        box->installEventFilter(displayOnly);
        // Without focus, Tab skips the boxes and the Space key cannot reach them.
        box->setFocusPolicy(Qt::NoFocus);
        flagsLayout->addWidget(box);
    }
    flagsLayout->addStretch();

    m_addButton = new QPushButton(QStringLiteral("新增"), this);
    m_addButton->setObjectName(QStringLiteral("BitBtn1"));
    m_modifyButton = new QPushButton(QStringLiteral("修改"), this);
    m_modifyButton->setObjectName(QStringLiteral("BitBtn2"));
    m_deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_deleteButton->setObjectName(QStringLiteral("BitBtn3"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn4"));

    auto *groups = new QHBoxLayout;
    groups->addWidget(listGroup);
    groups->addWidget(flagsGroup, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_addButton, m_modifyButton, m_deleteButton, m_exitButton}) {
        b->setAutoDefault(true); // Enter on the focused button presses it
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    connect(m_grid, &QTableWidget::cellDoubleClicked, this,
            [this] { errordisplay::guard(this, [this] { showFlags(); }); });
    connect(m_addButton, &QPushButton::clicked, this, &Tcaozuorenyuan::BitBtn1Click);
    connect(m_modifyButton, &QPushButton::clicked, this, &Tcaozuorenyuan::BitBtn2Click);
    connect(m_deleteButton, &QPushButton::clicked, this, &Tcaozuorenyuan::BitBtn3Click);
    connect(m_exitButton, &QPushButton::clicked, this, [this] { boxutil::closeWindow(this); });
}

void Tcaozuorenyuan::FormShow()
{
    // Back in front (chosen again, clicked, or uncovered by a closing
    // window): the list is read again.
    if (!m_watchingActivation) {
        // Only an MDI frame is watched, and only once. The flag stops repeated FormShow calls from
        // connecting reload again, which would read the list several times per activation.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            connect(frame, &QMdiSubWindow::aboutToActivate, this, &Tcaozuorenyuan::reload);
            m_watchingActivation = true;
        }
    }
    reload();
}

void Tcaozuorenyuan::reload()
{
    errordisplay::guard(this, [this] { reloadNow(); });
}

void Tcaozuorenyuan::reloadNow()
{
    // The grid is emptied before the read, so a failed read leaves it empty and throws before
    // showFlags, leaving the boxes unchanged.
    m_grid->clearContents();
    m_grid->setRowCount(0);
    const auto operators = OperatorStore::all();
    if (!operators)
        throw errordisplay::ActionError(operators.errorText());
    m_grid->setRowCount(int(operators->size()));
    int row = 0;
    for (const OperatorRecord &op : operators.value()) {
        int column = 0;
        for (const QString &text : {op.id, op.name}) {
            auto *cell = new QTableWidgetItem(text);
            cell->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(row, column++, cell);
        }
        ++row;
    }
    // An empty list leaves no current row; showFlags then finds no id and shows an empty Flags{}
    // value.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, 0);
    showFlags();
}

QString Tcaozuorenyuan::selectedCell(int column) const
{
    const int row = m_grid->currentRow();
    // No current row, or a row with no item in that column, gives an empty string.
    const QTableWidgetItem *cell = row >= 0 ? m_grid->item(row, column) : nullptr;
    return cell ? cell->text() : QString();
}

void Tcaozuorenyuan::showFlags()
{
    flagboxes::Flags flags{};
    // The id is trimmed before the lookup. An operator that is not found shows the same empty
    // flags as no selection.
    const QString id = textutil::trimmed(selectedCell(0));
    if (!id.isEmpty()) {
        const auto op = OperatorStore::find(id);
        if (!op)
            throw errordisplay::ActionError(op.errorText());
        if (op.value())
            flags = op.value()->flags;
    }
    flagboxes::show(m_flagBoxes, flags);
}

void Tcaozuorenyuan::BitBtn1Click()
{
    if (m_openChild)
        m_openChild(Txinzengcaozuorenyuan::kWindowKey);
}

void Tcaozuorenyuan::BitBtn2Click()
{
    const QString id = selectedCell(0);
    // The administrator is refused before anything opens; the comparison uses the cell text
    // untrimmed.
    if (id == permissions::kAdministratorId) {
        ui::error(this, kCaption, OperatorManagement::kAdministratorNotModified);
        return;
    }
    if (m_grid->currentRow() < 0 || !m_modifyDialog)
        return;
    m_modifyDialog->setOperatorId(id);
    m_modifyDialog->exec();
    // The list is read again whatever the dialog did, since it may have changed the operator.
    reload();
}

void Tcaozuorenyuan::BitBtn3Click()
{
    errordisplay::guard(this, [this] {
        if (m_grid->currentRow() < 0)
            return;
        const QString id = selectedCell(0);
        // deleteRefusal gives a message when this operator may not be deleted and nothing when it
        // may.
        if (const auto refusal = OperatorManagement::deleteRefusal(id)) {
            ui::error(this, kCaption, *refusal);
            return;
        }
        if (!ui::confirm(this, QStringLiteral("删除记录"), OperatorManagement::kDeleteQuestion))
            return;
        // A failed removal is shown as a message instead of being thrown, so the grid below is
        // still reloaded.
        if (const Status removed = OperatorManagement::remove(id); !removed)
            ui::error(this, kCaption, removed.errorText());
        else
            ui::info(this, kCaption, OperatorManagement::kDeleted);
        // reloadNow rather than reload, so a failed read throws into this guard instead of opening
        // a second one.
        reloadNow();
    });
}
