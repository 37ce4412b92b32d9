#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QTableWidget;
class Txiugaicaozuoyuan;

// The operator list: every operator's id and name, the permission flags of
// the one selected, and the commands to add, change and delete operators.
// It reads the table again whenever it becomes the current window.
class Tcaozuorenyuan : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "操作人员设置"

    // Opens a child window by its key, through the main window's reuse.
    using OpenChild = std::function<void(const QString &windowKey)>;

    // modifyDialog: the modify dialog that lives for the whole run (none:
    // "修改" does nothing).
    Tcaozuorenyuan(Txiugaicaozuoyuan *modifyDialog, OpenChild openChild, QWidget *parent = nullptr);

    Q_INVOKABLE void FormShow();
    // Reads the operators again, selects the first and shows its flags.
    void reload();
    // The flags of the selected operator, as the table holds them now.
    void showFlags();

    void BitBtn1Click(); // "新增"
    void BitBtn2Click(); // "修改"
    void BitBtn3Click(); // "删除"

private:
    void reloadNow();
    QString selectedCell(int column) const;

    QTableWidget *m_grid = nullptr;        // AdvStringGrid1
    QList<QCheckBox *> m_flagBoxes;        // CheckBox1 .. CheckBox13, display only
    QPushButton *m_addButton = nullptr;    // BitBtn1 "新增"
    QPushButton *m_modifyButton = nullptr; // BitBtn2 "修改"
    QPushButton *m_deleteButton = nullptr; // BitBtn3 "删除"
    QPushButton *m_exitButton = nullptr;   // BitBtn4 "退出"
    Txiugaicaozuoyuan *m_modifyDialog = nullptr;
    OpenChild m_openChild;
    bool m_watchingActivation = false;
};
