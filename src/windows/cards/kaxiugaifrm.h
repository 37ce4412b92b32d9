#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDM1;

// The card edit and delete dialog: corrects a card's number and holder data,
// or deletes the card. Created once at start; the new card window fills it
// from its list's current row and shows it modally. Saving, deleting and
// closing only hide it.
class Tkaxiugai : public QDialog {
    Q_OBJECT
public:
    explicit Tkaxiugai(TDM1 &dataModule, QWidget *parent = nullptr);

    // Fills the dialog with a card: its number becomes the old card number
    // (the card the save and the deletion act on) and the card number box's
    // text; the holder boxes take the values as given.
    void setCard(const QString &number, const QString &organisation, const QString &name, const QString &sex,
                 const QString &remark);
    // setCard, then shows the dialog modally.
    void edit(const QString &number, const QString &organisation, const QString &name, const QString &sex,
              const QString &remark);
    const QString &oldNumber() const { return m_oldNumber; }

    void BitBtn1Click(); // 保存修改
    void BitBtn4Click(); // 删除卡号
    void BitBtn3Click(); // 退出

protected:
    void showEvent(QShowEvent *event) override;

private:
    void save();
    void remove();
    // The card went meanwhile: say so, show the list as it is now, hide.
    void cardGone();
    // Saved or deleted: say so, show the list as it is now, hide.
    void finish(const QString &message);

    TDM1 &m_dataModule;
    QString m_oldNumber;
    QLineEdit *m_cardNumberEdit = nullptr;   // Edit1 卡号
    QLineEdit *m_nameEdit = nullptr;         // Edit3 姓名
    QComboBox *m_sexCombo = nullptr;         // ComboBox2 性别
    QLineEdit *m_organisationEdit = nullptr; // Edit2 使用单位
    QPlainTextEdit *m_remarkMemo = nullptr;  // Memo1 备注
    QPushButton *m_saveButton = nullptr;     // BitBtn1 保存修改
    QPushButton *m_deleteButton = nullptr;   // BitBtn4 删除卡号
    QPushButton *m_exitButton = nullptr;     // BitBtn3 退出
};
