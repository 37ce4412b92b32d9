#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The logged-in operator's own password change.
class Txiugaimima : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "修改操作人员密码"

    explicit Txiugaimima(QWidget *parent = nullptr);

    Q_INVOKABLE void FormShow();
    void BitBtn1Click(); // "确认"

private:
    void change();

    QLineEdit *m_operatorEdit = nullptr;         // Edit1, disabled
    QLineEdit *m_oldPasswordEdit = nullptr;      // Edit2 "旧密码"
    QLineEdit *m_newPasswordEdit = nullptr;      // Edit3 "新密码"
    QLineEdit *m_newPasswordAgainEdit = nullptr; // Edit4 "确认新密码"
    QPushButton *m_confirmButton = nullptr;      // BitBtn1 "确认"
    QPushButton *m_exitButton = nullptr;         // BitBtn2 "退出"
};
