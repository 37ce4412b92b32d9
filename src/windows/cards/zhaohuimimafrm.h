#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The card password recovery window: the card is swiped and its stored
// password shown in clear text, for a holder who has forgotten it. Only the
// system administrator opens it (the main window sees to that).
class Tzhaohuimima : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "储值卡密码忘记，找回密码"

    explicit Tzhaohuimima(QWidget *parent = nullptr);

    // Empty boxes; the main window calls it once after creating the window.
    Q_INVOKABLE void FormShow();

    void lookUp();       // Enter in Edit1
    void BitBtn1Click(); // 退出

private:
    QLabel *m_noteLabel = nullptr;         // the five-line note
    QLabel *m_promptLabel = nullptr;       // "刷卡或输入卡号后回车！"
    QLineEdit *m_cardNumberEdit = nullptr; // Edit1 卡号
    QLineEdit *m_passwordEdit = nullptr;   // Edit2 密码, read-only, in clear
    QPushButton *m_exitButton = nullptr;   // BitBtn1 退出
};
