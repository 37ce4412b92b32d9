#pragma once

#include "windows/records/journalwindow.h"

class TDM1;

// The card operation journal: every card operation, narrowed by a column
// value and a range of days, sortable, searchable, exportable.
class Tliushuijilu : public JournalWindow {
    Q_OBJECT
public:
    static const QString kWindowKey; // "卡操作流水记录"

    explicit Tliushuijilu(TDM1 &dataModule, QWidget *parent = nullptr);

protected:
    ListFilter filterFor(const journallists::Conditions &conditions) const override;
};
