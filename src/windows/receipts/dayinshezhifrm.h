#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The receipt and shop settings dialog: shop name, slogan, background
// picture and the receipt settings in myini.ini, and a test page for the
// chosen paper width. Created for one showing; every opening starts from the
// settings file.
class Tdayinshezhi : public QDialog {
    Q_OBJECT
public:
    explicit Tdayinshezhi(QWidget *parent = nullptr);

    static constexpr int kMemoLimit = 250;
    // The notes shown in the 说明 box, line by line.
    static const QStringList kNotes;

    // Fills the controls from the settings file.
    void FormShow();

signals:
    // A new background picture was chosen (and written at once): the main
    // window shows it now.
    void backgroundChosen(const QString &path);

public:

    void BitBtn1Click(); // 保存
    void BitBtn3Click(); // 小票打印测试
    void BitBtn2Click(); // 退出
    void Button1Click(); // ... (background picture)

    // 0: 58 mm, 1: 76 mm, 2: 120 mm.
    int widthIndex() const;
    void setWidthIndex(int index);
    // 0: 预览后打印, 1: 不预览直接打印.
    int previewIndex() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void limitLength(QPlainTextEdit *memo);

    QLineEdit *m_shopNameEdit = nullptr;       // Edit1 店铺名称
    QPlainTextEdit *m_sloganMemo = nullptr;    // Memo1 滚动字幕
    QLineEdit *m_backgroundEdit = nullptr;     // Edit4 背景图片
    QPushButton *m_browseButton = nullptr;     // Button1 "..."
    QGroupBox *m_widthBox = nullptr;           // RadioGroup1
    QRadioButton *m_widthButtons[3] = {};
    QPlainTextEdit *m_footerMemo = nullptr;    // Memo2 小票尾
    QGroupBox *m_previewBox = nullptr;         // RadioGroup2
    QRadioButton *m_previewButtons[2] = {};
    QLineEdit *m_copiesEdit = nullptr;         // Edit2 份数
    QCheckBox *m_printCheck = nullptr;         // CheckBox1 打印小票
    QComboBox *m_portCombo = nullptr;          // ComboBox1 打印端口
    QPushButton *m_saveButton = nullptr;       // BitBtn1 保存
    QPushButton *m_testButton = nullptr;       // BitBtn3 小票打印测试
    QPushButton *m_exitButton = nullptr;       // BitBtn2 退出
    QPlainTextEdit *m_notesMemo = nullptr;     // Memo3 说明
    QButtonGroup *m_widthGroup = nullptr;
    QButtonGroup *m_previewGroup = nullptr;
};
