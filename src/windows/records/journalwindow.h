#pragma once

#include "lists/journallists.h"

#include <QDate>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>

class ListExportFlow;
class QAction;
class QMenu;
class ListGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SqlListModel;

// What the card operation journal and the recharge history windows share:
// the date range and one column condition over a list of 流水 with a yellow
// footer, sorting by title clicks, Ctrl+F and the list export. Each window
// gives its captions, its field chooser and its statements.
class JournalWindow : public QWidget {
    Q_OBJECT
public:
    // Prepares the window each time it is shown: the value emptied, both
    // check boxes checked, both pickers on today, the chooser filled, then
    // the query runs as if "开始查询" were pressed.
    Q_INVOKABLE void FormShow();

    void BitBtn1Click(); // 开始查询
    void BitBtn4Click(); // EXCEL
    void BitBtn2Click(); // 退出
    // "补打小票" (the grid's context menu, Ctrl+P): the receipt of the
    // current row printed once more, from what the journal holds.
    void reprintClick();

    // The grid's context menu for the row at a point of the grid's viewport
    // (the row becomes the current one): "补打小票", disabled with the reason
    // as its tool tip when the row has no receipt to print again. The menu
    // pops up at once and does not wait.
    void showContextMenu(const QPoint &at);
    QAction *reprintAction() const { return m_reprintAction; }

    ListExportFlow &exportFlow() const { return *m_export; }

protected:
    struct Design {
        QString windowKey;
        QString objectName;
        QSize size;
        QString allRecordsCaption; // CheckBox2
        QStringList fields;        // ComboBox1's items
        int fieldSelected = 0;
        QString gridCaption;
        QString gridHint;
        QString exportName;
        QList<int> columnWidths;
    };
    JournalWindow(SqlListModel *list, Design design, QWidget *parent);

    ~JournalWindow() override;

    // The window's statement for its conditions.
    virtual ListFilter filterFor(const journallists::Conditions &conditions) const = 0;

private:
    journallists::Conditions conditions() const;
    // Enables "补打小票" for the current row, or disables it with the reason.
    void prepareReprintAction();

    SqlListModel *m_list;
    Design m_design;
    QGroupBox *m_dateGroup = nullptr;       // 日期条件
    QDateEdit *m_firstDatePicker = nullptr; // DateTimePicker1
    QDateEdit *m_lastDatePicker = nullptr;  // DateTimePicker2
    QGroupBox *m_otherGroup = nullptr;      // 其他条件
    QComboBox *m_fieldChooser = nullptr;    // ComboBox1
    QLabel *m_equalsLabel = nullptr;        // "="
    QLineEdit *m_valueEdit = nullptr;       // Edit1
    QCheckBox *m_allDatesBox = nullptr;     // CheckBox1 查询全部日期
    QCheckBox *m_allRecordsBox = nullptr;   // CheckBox2
    QPushButton *m_queryButton = nullptr;   // BitBtn1 开始查询
    QPushButton *m_exportButton = nullptr;  // BitBtn4 EXCEL
    QPushButton *m_exitButton = nullptr;    // BitBtn2 退出
    QGroupBox *m_gridGroup = nullptr;
    ListGrid *m_grid = nullptr;             // DBGridEh1
    std::unique_ptr<ListExportFlow> m_export;
    QMenu *m_contextMenu = nullptr;
    QAction *m_reprintAction = nullptr;     // 补打小票
};
