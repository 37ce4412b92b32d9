#pragma once

#include "base/money.h"
#include "base/result.h"

#include <QDateTime>
#include <QString>

// A receipt printed once more ("补打"): a customer lost it, or the printer
// jammed after the save. What it prints comes from the journal alone, never
// from a window's boxes or from the card as it is now: the amounts, the
// holder and the moment from the booking's journal row, the balances before
// and after from the card's journal up to and including that row, in the
// order of the rows' ids. Nothing is booked.
class ReceiptCopy {
public:
    // The receipts there are: a new card's, a recharge's, a payment's.
    enum class Kind { NewCard, Recharge, Payment };

    struct Figures {
        Kind kind = Kind::Payment;
        QString cardNumber; // as the journal holds it now (a renumbered card: its new number)
        QString name;
        Money amount;       // the first recharge, the recharge, or the payment (positive)
        Money received;     // the cash taken (new card, recharge)
        Money before;       // the card's balance just before the booking
        Money after;        // ... and just after it
        QDateTime moment;   // the row's day and time
    };

    // Why a row's receipt cannot be printed again.
    enum class Refusal {
        None,
        NoSuchRow,   // the row is no longer in the journal (its card was deleted since, say)
        NoReceipt,   // a clearing or any other row that never had a receipt
        CardDeleted, // the card is gone: its figures can no longer be vouched for
    };

    struct Answer {
        Refusal refusal = Refusal::None;
        QString reason; // for the operator; empty when nothing refuses
        Figures figures; // Refusal::None only
    };

    // The receipt of a journal row, by the row's id.
    static Result<Answer> ofRow(qint64 journalId);
    // The receipt of a save, by its booking id (the journal's 记账号).
    static Result<Answer> ofBooking(const QString &booking);
};
