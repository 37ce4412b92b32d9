#pragma once

#include "base/money.h"

#include <QDateTime>
#include <QString>

// What a save booked on a card, as the database holds it: the balance just
// before and just after the change, read in the save's own transaction, and
// the date and time written into its rows. Receipts print these, never the
// balance a window read at its lookup.
struct Booked {
    Money before;
    Money after;
    QDateTime moment;
    // The save's booking id, on its journal row (记账号): by it the receipt
    // is found again to be printed once more.
    QString booking;
    // The line to the server broke while the save committed, and the save
    // was found booked after reconnecting.
    bool confirmedAfterReconnect = false;
};
