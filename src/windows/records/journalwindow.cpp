#include "windows/records/journalwindow.h"

#include "base/clock.h"
#include "lists/listfilter.h"
#include "lists/sqllistmodel.h"
#include "widgets/boxutil.h"
#include "widgets/controls.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "widgets/listgrid.h"
#include "widgets/readprogress.h"
#include "widgets/receiptreprint.h"
#include "windows/records/listexportflow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

JournalWindow::JournalWindow(SqlListModel *list, Design design, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_design(std::move(design))
{
    setObjectName(m_design.objectName);
    setWindowTitle(m_design.windowKey);
    setProperty("mdiLeft", 20);
    setProperty("noMaximize", true);
    resize(m_design.size);

    m_dateGroup = new QGroupBox(QStringLiteral("日期条件"), this);
    m_firstDatePicker = controls::datePicker("DateTimePicker1", m_dateGroup);
    m_lastDatePicker = controls::datePicker("DateTimePicker2", m_dateGroup);
    auto *dates = new QHBoxLayout(m_dateGroup);
    dates->addWidget(new QLabel(QStringLiteral("日期从"), m_dateGroup));
    dates->addWidget(m_firstDatePicker);
    dates->addWidget(new QLabel(QStringLiteral("到"), m_dateGroup));
    dates->addWidget(m_lastDatePicker);

    m_otherGroup = new QGroupBox(QStringLiteral("其他条件"), this);
    m_fieldChooser = new QComboBox(m_otherGroup);
    m_fieldChooser->setObjectName(QStringLiteral("ComboBox1"));
    m_fieldChooser->setEditable(true);
    m_fieldChooser->setInsertPolicy(QComboBox::NoInsert);
    m_fieldChooser->setCompleter(nullptr);
    m_equalsLabel = new QLabel(QStringLiteral("="), m_otherGroup);
    boxutil::setTextColour(m_equalsLabel, Qt::red);
    m_valueEdit = new QLineEdit(m_otherGroup);
    m_valueEdit->setObjectName(QStringLiteral("Edit1"));
    auto *other = new QHBoxLayout(m_otherGroup);
    other->addWidget(m_fieldChooser);
    other->addWidget(m_equalsLabel);
    other->addWidget(m_valueEdit, 1);

    m_allDatesBox = new QCheckBox(QStringLiteral("查询全部日期"), this);
    m_allDatesBox->setObjectName(QStringLiteral("CheckBox1"));
    m_allRecordsBox = new QCheckBox(m_design.allRecordsCaption, this);
    m_allRecordsBox->setObjectName(QStringLiteral("CheckBox2"));
    m_queryButton = controls::button("BitBtn1", QStringLiteral("开始查询"), this, controls::EnterKey::PressesFocused);
    m_exportButton = controls::button("BitBtn4", QStringLiteral("EXCEL"), this, controls::EnterKey::PressesFocused);
    m_exitButton = controls::button("BitBtn2", QStringLiteral("退出"), this, controls::EnterKey::PressesFocused);

    m_gridGroup = new QGroupBox(m_design.gridCaption, this);
    m_grid = new ListGrid(m_list, m_design.columnWidths, m_gridGroup);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setFooterVisible(true);
    m_grid->setHint(m_design.gridHint);
    auto *gridLayout = new QVBoxLayout(m_gridGroup);
    gridLayout->addWidget(m_grid);

    auto *checks = new QVBoxLayout;
    checks->addWidget(m_allDatesBox);
    checks->addWidget(m_allRecordsBox);
    auto *top = new QHBoxLayout;
    top->addWidget(m_dateGroup);
    top->addWidget(m_otherGroup, 1);
    top->addLayout(checks);
    for (QPushButton *b : {m_queryButton, m_exportButton, m_exitButton})
        top->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_gridGroup, 1);

    setTabOrder(m_firstDatePicker, m_lastDatePicker);
    setTabOrder(m_lastDatePicker, m_fieldChooser);
    setTabOrder(m_fieldChooser, m_valueEdit);
    setTabOrder(m_valueEdit, m_allDatesBox);
    setTabOrder(m_allDatesBox, m_allRecordsBox);
    setTabOrder(m_allRecordsBox, m_queryButton);
    setTabOrder(m_queryButton, m_exportButton);
    setTabOrder(m_exportButton, m_exitButton);

    m_export = std::make_unique<ListExportFlow>(this, m_list, m_design.exportName);

    // A receipt printed once more: from the row's context menu, or Ctrl+P
    // anywhere in the window (which says why when the row has none).
    m_contextMenu = new QMenu(this);
    m_contextMenu->setToolTipsVisible(true);
    m_reprintAction = m_contextMenu->addAction(receiptreprint::kMenuItem);
    m_reprintAction->setObjectName(receiptreprint::kMenuItem);
    m_reprintAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P)); // shown in the menu; the window's key below
    m_reprintAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_reprintAction, &QAction::triggered, this, &JournalWindow::reprintClick);
    auto *reprintKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    reprintKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reprintKey, &QShortcut::activated, this, &JournalWindow::reprintClick);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &JournalWindow::showContextMenu);

    connect(m_queryButton, &QPushButton::clicked, this, &JournalWindow::BitBtn1Click);
    connect(m_exportButton, &QPushButton::clicked, this, &JournalWindow::BitBtn4Click);
    connect(m_exitButton, &QPushButton::clicked, this, &JournalWindow::BitBtn2Click);
}

void JournalWindow::FormShow()
{
    // A window shown anew starts from its statement alone: no sort order
    // from an earlier window over the same list.
    m_list->close();
    (void)m_list->setSortKeys({});
    m_valueEdit->clear();
    m_allDatesBox->setChecked(true);
    m_allRecordsBox->setChecked(true);
    const QDate today = Clock::now().date();
    m_firstDatePicker->setDate(today);
    m_lastDatePicker->setDate(today);
    m_fieldChooser->clear();
    m_fieldChooser->addItems(m_design.fields);
    m_fieldChooser->setCurrentIndex(m_design.fieldSelected);
    BitBtn1Click();
}

JournalWindow::~JournalWindow() = default;

journallists::Conditions JournalWindow::conditions() const
{
    return {m_allDatesBox->isChecked(), m_firstDatePicker->date(), m_lastDatePicker->date(),
            m_allRecordsBox->isChecked(), m_fieldChooser->currentText(), m_valueEdit->text()};
}

void JournalWindow::BitBtn1Click()
{
    errordisplay::guard(this, [&] {
        // A sorted list reads its order again: over a long list (as long as
        // the one shown now) that shows its progress.
        ReadProgress progress(this, QStringLiteral("查询"), QStringLiteral("正在查询……"),
                              m_list->sortKeys().isEmpty() ? 0 : m_list->rowCount());
        if (Status opened = m_list->open(filterFor(conditions()), progress.feedback()); !opened)
            throw errordisplay::ActionError(opened.errorText());
    });
}

void JournalWindow::BitBtn4Click()
{
    m_export->run();
}

void JournalWindow::BitBtn2Click()
{
    boxutil::closeWindow(this);
}

void JournalWindow::prepareReprintAction()
{
    const int row = m_grid->currentRow();
    if (row < 0) {
        m_reprintAction->setEnabled(false);
        m_reprintAction->setToolTip(QStringLiteral("没有选中的记录"));
        return;
    }
    const Result<QString> whyNot = receiptreprint::whyNot(m_list->rowId(row));
    const QString reason = whyNot ? whyNot.value() : whyNot.errorText();
    m_reprintAction->setEnabled(reason.isEmpty());
    m_reprintAction->setToolTip(reason.isEmpty() ? receiptreprint::kMenuItem : reason);
}

void JournalWindow::showContextMenu(const QPoint &at)
{
    const QModelIndex index = m_grid->view()->indexAt(at);
    if (index.isValid())
        m_grid->setCurrentRow(index.row());
    prepareReprintAction();
    m_contextMenu->popup(m_grid->view()->viewport()->mapToGlobal(at));
}

void JournalWindow::reprintClick()
{
    errordisplay::guard(this, [&] {
        const int row = m_grid->currentRow();
        if (row < 0) {
            ui::error(this, QStringLiteral("提示"), QStringLiteral("请先选中要补打小票的记录"));
            return;
        }
        receiptreprint::printRow(this, m_list->rowId(row));
    });
}
