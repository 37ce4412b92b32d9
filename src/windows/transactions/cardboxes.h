#pragma once

#include "db/records.h"
#include "domain/transactions/booked.h"
#include "receipts/receiptprinter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class CardReader;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The boxes of the payment and recharge windows that show one card, and what
// both windows do with them alike: the card lookup, filling and emptying the
// boxes, a card reader's swipe in any of the window's controls, and the
// values a receipt prints, taken from what a save booked.
class CardBoxes : public QObject {
    Q_OBJECT
public:
    struct Boxes {
        QLineEdit *number = nullptr;
        QLineEdit *balance = nullptr;
        QLineEdit *name = nullptr;
        QWidget *sex = nullptr; // a box, or an editable list
        QLineEdit *organisation = nullptr;
        QPlainTextEdit *remark = nullptr;
        // What is typed for the card shown (the amounts): emptied when
        // another card is looked up or swiped, or the first card of the
        // window, so that a save books only an amount typed for its card.
        QList<QLineEdit *> forTheCard;
        QLineEdit *searchText = nullptr;
        // Where the focus goes after a lookup found the card.
        QLineEdit *afterLookup = nullptr;
    };

    // notFound: the window's message for a number that is not in the card table.
    CardBoxes(QWidget *window, Boxes boxes, QString notFound);

    // The card lookup: trims the number box and reads the card. Found: fills
    // the boxes (emptying those typed for another card) and selects the box
    // afterLookup, and answers true. Not found: the message, every box
    // emptied, the number box focused. A card table that cannot be read
    // ends the action (errordisplay::ActionError).
    bool lookUp();
    // Fills the boxes from a card as read now; what was typed for another
    // card (or for none) is emptied.
    void fill(const CardRecord &card);
    // Empties the card's boxes, what was typed for it and the search text;
    // the number box too unless keepNumber.
    void empty(bool keepNumber);

    // Starts telling a card reader's swipe from typing in every control of
    // the window (call it once every control exists). A swipe anywhere puts
    // its number into the number box, empties what was typed for the card
    // shown, and looks the card up.
    void watchReader();
    // The window is being destroyed: no more swipes or lookups.
    void stop();

    // The card the boxes show, as read at its lookup; nullopt when none.
    const std::optional<CardRecord> &shown() const { return m_shown; }
    std::optional<Money> shownBalance() const;
    // Whether the number box still holds the number the card was looked up
    // by (it can be edited after the lookup without Enter).
    bool numberIsShown() const;

    // What a receipt prints about a booking on a card: holder as written by
    // the save, the balances and moment the save booked, the amounts booked.
    static ReceiptValues receiptValues(const CardRecord &holder, const Booked &booked, Money amount,
                                       std::optional<Money> received = std::nullopt);

signals:
    // A lookup (or a swipe) filled the boxes from a card.
    void cardShown();

private:
    void swiped(const QString &number);
    // Keys that were neither a swipe nor typing: dropped, the amounts
    // emptied, the operator told.
    void unclear();

    QWidget *m_window;
    Boxes m_boxes;
    QString m_notFound;
    CardReader *m_reader = nullptr;
    std::optional<CardRecord> m_shown;
    QString m_lookedUpAs; // the number box's text at the lookup
};
