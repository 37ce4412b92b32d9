#pragma once

#include <QObject>

class MemoryListModel;
class SqlListModel;

// The data module: the lists that several windows share, over the program's
// one connection (Database). A list belongs here, not to a window, so that a
// search in one window shows in every window over the same list, and a dialog
// that changes cards can re-run the list another window shows. The program's
// start owns it and hands it to the windows.
class TDM1 : public QObject {
    Q_OBJECT
public:
    explicit TDM1(QObject *parent = nullptr);
    ~TDM1() override;

    SqlListModel *ADOQuery5 = nullptr;  // the new card window's card list
    SqlListModel *ADOQuery9 = nullptr;  // card pick list of the payment and recharge windows
    SqlListModel *ADOQuery7 = nullptr;  // recharge history
    SqlListModel *ADOQuery8 = nullptr;  // card operation journal
    MemoryListModel *ADOQuery6 = nullptr;  // collections per operator: totals per operator
    MemoryListModel *ADOQuery11 = nullptr; // collections per operator: the collections one by one
    MemoryListModel *ADOQuery14 = nullptr; // collections per operator: the grand total (jine)
};
