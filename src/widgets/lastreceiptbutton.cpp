#include "widgets/lastreceiptbutton.h"

#include "widgets/errordisplay.h"
#include "widgets/receiptreprint.h"

const QString LastReceiptButton::kNothingYet = QStringLiteral("本窗口还没有保存过，没有可以补打的小票");

LastReceiptButton::LastReceiptButton(const char *name, QWidget *window)
    : QPushButton(receiptreprint::kLastButton, window)
    , m_window(window)
{
    setObjectName(QString::fromLatin1(name));
    setAutoDefault(true); // Enter on the focused button presses it
    setEnabled(false);
    setToolTip(kNothingYet);
    connect(this, &QPushButton::clicked, this, [this] {
        errordisplay::guard(m_window, [this] { receiptreprint::printBooking(m_window, m_booking); });
    });
}

void LastReceiptButton::remember(const QString &booking)
{
    m_booking = booking;
    setEnabled(!booking.isEmpty());
    setToolTip(booking.isEmpty() ? kNothingYet : QString());
}
