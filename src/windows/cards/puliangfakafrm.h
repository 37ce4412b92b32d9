#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct BatchForm;
class TDM1;

// The batch issue dialog: a run of cards with consecutive numbers, every card
// with the same holder data, amounts and password. Created once at start and
// shown modally from the new card window again and again; it is reset each
// time it shows and only hidden when closed.
class Tpiliangfaka : public QDialog {
    Q_OBJECT
public:
    // Batches of more cards than this show a progress display with a cancel
    // button while they are written.
    static constexpr qint64 kProgressAbove = 1000;

    explicit Tpiliangfaka(TDM1 &dataModule, QWidget *parent = nullptr);

    void BitBtn1Click(); // 保存
    void BitBtn2Click(); // 退出
    void Edit3Exit();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void issue();
    void Edit5Change();
    void Edit3Change();
    BatchForm formFromBoxes() const;
    void emptyBoxes();

    TDM1 &m_dataModule;
    QLabel *m_noteLabel = nullptr;              // "特别说明：..."
    QLineEdit *m_prefixEdit = nullptr;          // Edit1 前缀
    QLineEdit *m_suffixEdit = nullptr;          // Edit2 后缀
    QLineEdit *m_startEdit = nullptr;           // Edit4 起始卡号
    QLineEdit *m_countEdit = nullptr;           // Edit5 发卡数量
    QLineEdit *m_nameEdit = nullptr;            // Edit8 姓名
    QComboBox *m_sexCombo = nullptr;            // ComboBox2 性别
    QLineEdit *m_organisationEdit = nullptr;    // Edit6 使用单位
    QLineEdit *m_firstRechargeEdit = nullptr;   // Edit3 首次充值
    QLineEdit *m_receivedEdit = nullptr;        // Edit7 实收金额
    QLineEdit *m_passwordEdit = nullptr;        // Edit10 密码
    QLineEdit *m_passwordAgainEdit = nullptr;   // Edit9 重复密码
    QPlainTextEdit *m_remarkMemo = nullptr;     // Memo1 备注
    QPushButton *m_saveButton = nullptr;        // BitBtn1 保存
    QPushButton *m_exitButton = nullptr;        // BitBtn2 退出
    // Set while a batch runs: the progress display lets events through.
    bool m_running = false;
};
