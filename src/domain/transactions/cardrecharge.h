#pragma once

#include "base/money.h"
#include "base/result.h"
#include "db/records.h"
#include "domain/transactions/booked.h"

#include <QString>

#include <functional>
#include <optional>

// Loading money onto a card, with the holder's data corrected on the way.
class CardRecharge {
public:
    // The new balance the recharge would leave: the balance shown (nullopt
    // before any lookup) plus the recharge amount. An error when no card has
    // been looked up, the amount is not an amount, or the new balance would
    // pass the one limit of Money (such a save is refused before anything is
    // written).
    static Result<Money> newBalance(std::optional<Money> balance, const QString &amountText);

    struct Booking {
        CardRecord card; // number and holder fields as corrected in the window
        Money amount;    // loaded onto the card
        Money received;  // cash taken
        QString handler;
    };
    enum class Outcome {
        Recharged,
        NoSuchCard,
        BeyondLimit, // the balance in the database plus the amount passes the limit
    };
    struct Settled {
        Outcome outcome = Outcome::Recharged;
        Booked booked; // Recharged only
    };
    // One transaction: the card's balance raised and its holder fields
    // rewritten, the collections row and the journal row; then beforeCommit
    // (the receipt, given what was booked), then the commit. A card that no
    // longer exists, or whose new balance would pass the limit, writes
    // nothing. An error rolls everything back.
    static Result<Settled> book(const Booking &booking,
                                const std::function<Status(const Booked &)> &beforeCommit = {});

    // The refusal of a recharge whose new balance would pass the limit.
    static const QString kBeyondLimit;
};
