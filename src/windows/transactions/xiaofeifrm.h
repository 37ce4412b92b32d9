#pragma once

#include "base/money.h"

#include <QWidget>

class CardBoxes;
class KeyRouter;
class LastReceiptButton;
class ListGrid;
class PickList;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QuickSearch;
class TDM1;
class Tmima;
struct Booked;
struct CardRecord;
struct ReceiptSettings;

// The payment window: a card is swiped (or picked from the pick list), the
// amount typed, and the holder's card password confirms the payment.
class Txiaofei : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "刷卡消费"

    // passwordPrompt: the card password prompt of the run; without one the
    // entered password counts as empty.
    Txiaofei(TDM1 &dataModule, Tmima *passwordPrompt, QWidget *parent = nullptr);
    ~Txiaofei() override;

    // Prepares the window for a new card; the main window calls it once
    // after creating the window.
    Q_INVOKABLE void FormShow();

    // Card lookup: Enter in the card number box, or a pick from the list.
    void lookUp();
    // The save: "保存(F2)", F2 anywhere, Enter on the focused button.
    void BitBtn1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void emptyCardBoxes();
    void amountChanged();
    void save();
    // After a payment was committed: the window ready for the next card,
    // then the success message and the receipt of what was booked.
    void paid(const CardRecord &holder, const Booked &booked, Money amount, const ReceiptSettings &settings);

    Tmima *m_passwordPrompt = nullptr;
    QLabel *m_titleLabel = nullptr;            // Label18
    QLabel *m_promptLabel = nullptr;           // Label6
    QLineEdit *m_cardNumberEdit = nullptr;     // Edit1, shown as "*"
    QLineEdit *m_balanceEdit = nullptr;        // Edit7
    QLineEdit *m_nameEdit = nullptr;           // Edit4
    QLineEdit *m_sexEdit = nullptr;            // Edit5
    QLineEdit *m_organisationEdit = nullptr;   // Edit9
    QLineEdit *m_amountEdit = nullptr;         // Edit3, this payment
    QLineEdit *m_remainingEdit = nullptr;      // Edit2, balance after it
    QPlainTextEdit *m_remarkMemo = nullptr;    // Memo1
    QuickSearch *m_quickSearch = nullptr;      // ComboBox1, Edit8, BitBtn3
    PickList *m_pickList = nullptr;            // GroupBox4 with DBGridEh1 and "×" BitBtn5
    QPushButton *m_saveButton = nullptr;       // BitBtn1 "保存(F2)"
    QPushButton *m_exitButton = nullptr;       // BitBtn2 "退出(ESC)"
    LastReceiptButton *m_lastReceiptButton = nullptr; // BitBtn4 "补打上一张"
    KeyRouter *m_keys = nullptr;
    QWidget *m_inputArea = nullptr;
    // The card the boxes show; a save pays from this card only.
    CardBoxes *m_card = nullptr;
};
