#pragma once

#include "base/result.h"
#include "domain/transactions/receiptcopy.h"
#include "receipts/receiptprinter.h"

#include <QDateTime>
#include <QString>

class QWidget;

// Printing a receipt once more ("补打"), from the journal windows (a row) and
// from the payment and recharge windows (their last save). The figures are
// the journal's (ReceiptCopy); the layout is the original's, at the receipt
// width, copies and preview set now, with the line "补打" and the moment of
// printing under the title. Nothing is booked.
namespace receiptreprint {

inline const QString kMenuItem = QStringLiteral("补打小票");
inline const QString kLastButton = QStringLiteral("补打上一张");

ReceiptKind kindOf(ReceiptCopy::Kind kind);
// What the copy prints: the booking's figures, printed again at reprinted.
ReceiptValues valuesOf(const ReceiptCopy::Figures &figures, const QDateTime &reprinted);

// Why a journal row's receipt cannot be printed again, for a disabled menu
// item's tool tip; empty when it can.
Result<QString> whyNot(qint64 journalId);

// Prints the receipt of a journal row (or of a save, by its booking id)
// again over parent. A row that has no receipt to print, and settings that
// print nothing, are told in a message; a database or printer error ends the
// action (errordisplay::ActionError).
void printRow(QWidget *parent, qint64 journalId);
void printBooking(QWidget *parent, const QString &booking);

} // namespace receiptreprint
