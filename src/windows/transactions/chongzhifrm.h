#pragma once

#include <QWidget>

class CardBoxes;
class KeyRouter;
class LastReceiptButton;
class QComboBox;
class PickList;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QuickSearch;
class TDM1;
struct CardRecord;

// The recharge window: money loaded onto an existing card, the holder's
// data corrected on the way; and clearing a card's balance by hand.
class Tchongzhi : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "旧卡充值"
    static const QStringList kNotice;

    explicit Tchongzhi(TDM1 &dataModule, QWidget *parent = nullptr);
    ~Tchongzhi() override;

    Q_INVOKABLE void FormShow();

    void lookUp();
    void BitBtn4Click(); // "确定充值"
    void BitBtn1Click(); // "手动清除卡内余额"

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void emptyCardBoxes(bool keepNumber);
    void save();
    void clearBalance();

    QLabel *m_promptLabel = nullptr;            // Label7
    QLineEdit *m_cardNumberEdit = nullptr;      // Edit1
    QLineEdit *m_nameEdit = nullptr;            // Edit7
    QComboBox *m_sexCombo = nullptr;            // ComboBox2
    QLineEdit *m_organisationEdit = nullptr;    // Edit2
    QLineEdit *m_balanceEdit = nullptr;         // Edit3
    QLineEdit *m_rechargeEdit = nullptr;        // Edit4, loaded onto the card
    QLineEdit *m_receivedEdit = nullptr;        // Edit5, cash taken
    QPlainTextEdit *m_remarkMemo = nullptr;     // Memo1
    QPushButton *m_clearBalanceButton = nullptr; // BitBtn1 "手动清除卡内余额"
    QuickSearch *m_quickSearch = nullptr;       // ComboBox1, Edit8, BitBtn2
    PickList *m_pickList = nullptr;             // GroupBox4 with DBGridEh1 and "×" BitBtn5
    QPushButton *m_saveButton = nullptr;        // BitBtn4 "确定充值"
    QPushButton *m_exitButton = nullptr;        // BitBtn3 "退出"
    LastReceiptButton *m_lastReceiptButton = nullptr; // BitBtn6 "补打上一张"
    QLabel *m_noticeLabel = nullptr;            // Label13
    KeyRouter *m_keys = nullptr;
    QWidget *m_inputArea = nullptr;
    // Copies the recharge amount into the amount received when its box
    // loses the focus.
    QObject *m_rechargeLeft = nullptr;
    // The card the boxes show; a save recharges this card only.
    CardBoxes *m_card = nullptr;
};
