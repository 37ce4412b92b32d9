#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The card password prompt: the holder types the card's password before a
// payment. It only keeps what was typed; the caller compares it. One
// instance lives for the whole run and is shown again for every payment.
class Tmima : public QDialog {
    Q_OBJECT
public:
    explicit Tmima(QWidget *parent = nullptr);

    // Shows the prompt modally and answers the entered password: the text as
    // typed on "确定" or Enter, empty on "退出" or the close box.
    QString ask();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BitBtn1Click();

    QLineEdit *m_passwordEdit = nullptr; // Edit1
    QPushButton *m_okButton = nullptr;   // BitBtn1 "确定"
    QPushButton *m_exitButton = nullptr; // BitBtn2 "退出"
    QString m_entered;
};
