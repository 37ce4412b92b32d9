#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The screen lock: asks whether to step away, then holds the program until
// the password typed at login is typed again. A fresh one is made for every
// use. Its frame has no buttons, and while it is up nothing closes it but
// "取消" (before locking) or "唤醒" with the right password: neither a close
// request from the window system nor Esc or Enter.
class Tguaqi : public QDialog {
    Q_OBJECT
public:
    explicit Tguaqi(QWidget *parent = nullptr);
    ~Tguaqi() override;

    bool isLocked() const { return m_locked; }

    void BitBtn1Click(); // "离开": lock now
    void BitBtn3Click(); // "唤醒"

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Keeps the shortcuts of the windows behind it from firing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();

    QLabel *m_passwordLabel = nullptr;     // "密码"
    QLineEdit *m_passwordEdit = nullptr;   // Edit1
    QPushButton *m_leaveButton = nullptr;  // BitBtn1 "离开"
    QPushButton *m_cancelButton = nullptr; // BitBtn2 "取消"
    QPushButton *m_wakeButton = nullptr;   // BitBtn3 "唤醒"
    bool m_locked = false;
};
