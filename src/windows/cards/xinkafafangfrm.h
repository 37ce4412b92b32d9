#pragma once

#include <QList>
#include <QWidget>

class ListGrid;
class PopupComboBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QuickSearch;
struct NewCardForm;
class TDM1;
class Tkaxiugai;
class Tpiliangfaka;

// The new card window: issues one stored-value card at a time, beside the list
// of all cards with its quick search.
class Txinkafafang : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "新增储值卡"

    // cardEdit, batchIssue: the card edit and delete dialog and the batch
    // issue dialog of the run; without them the double-click and "批量发卡"
    // open nothing.
    explicit Txinkafafang(TDM1 &dataModule, Tkaxiugai *cardEdit = nullptr, Tpiliangfaka *batchIssue = nullptr,
                          QWidget *parent = nullptr);

    // Prepares the window each time it is shown: the quick search, the list
    // of every card, the sex list, empty boxes, the focus in Edit1.
    Q_INVOKABLE void FormShow();

    void BitBtn1Click(); // 保存
    void BitBtn3Click(); // 批量发卡
    void BitBtn5Click(); // 刷新
    void BitBtn2Click(); // 退出
    void BitBtn4Click(); // 查找
    void Edit1Exit();
    void Edit3Exit();
    void ComboBox1DropDown();
    void DBGridEh1DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the card edit and delete dialog is filled from the list's current
    // row and shown; it re-runs the list itself when it saves or deletes.
    void openCardEditDialog(const QString &number, const QString &organisation, const QString &name,
                            const QString &sex, const QString &remark);
    // Where the batch issue dialog is shown.
    void openBatchIssueDialog();

    NewCardForm formFromBoxes() const;
    void trimBoxes();
    void emptyBoxesAfterSave();
    bool leavesWithinWindow(QEvent *focusOut) const;
    void refuse(const QString &text);

    TDM1 &m_dataModule;
    Tkaxiugai *m_cardEdit = nullptr;
    Tpiliangfaka *m_batchIssue = nullptr;
    QLabel *m_promptLabel = nullptr;            // "直接刷卡或输入卡号后回车"
    QLineEdit *m_cardNumberEdit = nullptr;      // Edit1 卡号
    QLineEdit *m_nameEdit = nullptr;            // Edit2 姓名
    QComboBox *m_sexCombo = nullptr;            // ComboBox2 性别
    PopupComboBox *m_organisationCombo = nullptr; // ComboBox1 使用单位
    QLineEdit *m_firstRechargeEdit = nullptr;   // Edit3 首次充值
    QLineEdit *m_receivedEdit = nullptr;        // Edit4 实收金额
    QLineEdit *m_passwordEdit = nullptr;        // Edit5 密码
    QLineEdit *m_passwordAgainEdit = nullptr;   // Edit6 重复密码
    QPlainTextEdit *m_remarkMemo = nullptr;     // Memo1 备注
    QPushButton *m_saveButton = nullptr;        // BitBtn1 保存
    QPushButton *m_batchButton = nullptr;       // BitBtn3 批量发卡
    QPushButton *m_refreshButton = nullptr;     // BitBtn5 刷新
    QPushButton *m_exitButton = nullptr;        // BitBtn2 退出
    QuickSearch *m_quickSearch = nullptr;       // ComboBox3, Edit8, BitBtn4
    QGroupBox *m_cardListGroup = nullptr;       // GroupBox3
    ListGrid *m_cardGrid = nullptr;             // DBGridEh1
    QLabel *m_noteLabel = nullptr;
    // Set while the window itself moves the focus (the number check, the
    // save): that is not the operator leaving a box.
    bool m_movingFocus = false;
};
