#pragma once

#include <QPushButton>
#include <QString>

// "补打上一张" of the payment and recharge windows: prints the receipt of the
// window's last save once more (the printer jammed, say), from what the
// journal holds of that save. Disabled until the window has saved.
class LastReceiptButton : public QPushButton {
    Q_OBJECT
public:
    static const QString kNothingYet; // the tool tip before the first save

    // name: the button's objectName in its window.
    LastReceiptButton(const char *name, QWidget *window);

    // A save of the window was committed with this booking id.
    void remember(const QString &booking);
    const QString &booking() const { return m_booking; }

private:
    QWidget *m_window;
    QString m_booking;
};
