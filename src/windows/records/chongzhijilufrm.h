#pragma once

#include "windows/records/journalwindow.h"

class TDM1;

// The recharge history: the journal's new card and recharge rows only, with
// the count of recharges in the footer; a sort runs the query again.
class Tchongzhijilu : public JournalWindow {
    Q_OBJECT
public:
    static const QString kWindowKey; // "充值历史记录"

    explicit Tchongzhijilu(TDM1 &dataModule, QWidget *parent = nullptr);

protected:
    ListFilter filterFor(const journallists::Conditions &conditions) const override;
};
