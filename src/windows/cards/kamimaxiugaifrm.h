#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The card password change window: the holder's card is swiped, the old
// password and the new one twice are typed, and the new password is stored.
// "保存" is enabled only while the window holds a card found by its lookup.
class Tkamimaxiugai : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "储值卡密码修改"

    explicit Tkamimaxiugai(QWidget *parent = nullptr);

    // Empty boxes, the focus in Edit1, waiting for a card; the main window
    // calls it once after creating the window.
    Q_INVOKABLE void FormShow();

    void lookUp();       // Enter in Edit1
    void BitBtn1Click(); // 保存
    void BitBtn2Click(); // 退出

private:
    void change();
    void waitForCard();

    QLabel *m_promptLabel = nullptr;       // "刷卡或输入卡号后回车"
    QLineEdit *m_cardNumberEdit = nullptr; // Edit1 卡号
    QLineEdit *m_oldEdit = nullptr;        // Edit2 旧密码
    QLineEdit *m_newEdit = nullptr;        // Edit3 新密码
    QLineEdit *m_newAgainEdit = nullptr;   // Edit4 确认新密码
    QPushButton *m_saveButton = nullptr;   // BitBtn1 保存
    QPushButton *m_exitButton = nullptr;   // BitBtn2 退出
};
