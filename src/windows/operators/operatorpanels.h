#pragma once

#include "windows/operators/flagboxes.h"

#include <QList>
#include <QObject>

class KeyRouter;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;
struct OperatorForm;

// What the add window and the modify dialog have alike: the group "基本信息"
// with id, name and the password twice, the group "权限列表" with the
// thirteen boxes in two columns and the select-all toggle below box 11, and
// the save and exit buttons below the first group.
class OperatorPanels : public QObject {
public:
    // Creates the controls as children of window and lays the window out.
    OperatorPanels(QWidget *window, KeyRouter *keys);

    QLineEdit *idEdit = nullptr;            // Edit1 "编号"
    QLineEdit *nameEdit = nullptr;          // Edit2 "姓名"
    QLineEdit *passwordEdit = nullptr;      // Edit3 "密码"
    QLineEdit *passwordAgainEdit = nullptr; // Edit4 "重复密码"
    QList<QCheckBox *> flagBoxes;           // CheckBox1 .. CheckBox13
    QPushButton *selectAllButton = nullptr; // Button1 "全选" / "全清"
    QPushButton *saveButton = nullptr;      // BitBtn1 "保存"
    QPushButton *exitButton = nullptr;      // BitBtn3 "退出"

    // "全选" checks every box and relabels the button "全清"; "全清" clears
    // them and relabels it "全选".
    void Button1Click();

    void emptyTextBoxes();
    void setFlags(const flagboxes::Flags &flags) { flagboxes::show(flagBoxes, flags); }
    void clearFlags() { setFlags({}); }

    // The boxes as a save reads them: the id and the name trimmed (and
    // written back); the passwords too when trimPasswords, otherwise as they
    // stand.
    OperatorForm form(bool trimPasswords) const;
};
