#include "windows/receipts/dayinshezhifrm.h"

#include "base/apppaths.h"
#include "base/shopsettings.h"
#include "receipts/receiptlayouts.h"
#include "receipts/receiptprinter.h"
#include "receipts/receiptrenderer.h"
#include "widgets/boxutil.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kWidths[] = {QStringLiteral("58"), QStringLiteral("76"), QStringLiteral("120")};

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// What the copies box takes: the digits, the point and control keys.
bool copiesAccepts(const QString &text)
{
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && c != u'.' && c.unicode() >= 0x20 && c.unicode() != 0x7f)
            return false;
    }
    return true;
}

QLabel *label(const QString &text, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

const QStringList Tdayinshezhi::kNotes = {
    QStringLiteral("  "),
    QStringLiteral(" 1、请正确填写你的店铺"),
    QStringLiteral("名称，该名称将出现在打"),
    QStringLiteral("印的小票上； "),
    QString(),
    QStringLiteral("  2、如果想要打印小票，"),
    QStringLiteral("请您选择使用热敏或针式"),
    QStringLiteral("打印机，需要你正确地安"),
    QStringLiteral("装准备用来打印小票的打"),
    QStringLiteral("印机的驱动，并把该打印"),
    QStringLiteral("机设置为默认打印机；然"),
    QStringLiteral("后选择你准备使用的打印"),
    QStringLiteral("纸张的宽度（请选用该宽"),
    QStringLiteral("度的连续打印纸），然后"),
    QStringLiteral("填写准备打印的小票尾部"),
    QStringLiteral("的文字，填写准备同时打"),
    QStringLiteral("印几张小票，全部填写正"),
    QStringLiteral("确后，点保存即可；"),
    QString(),
    QStringLiteral(" 3：信息保存后，可以点"),
    QStringLiteral("“小票打印测试”来测试"),
    QStringLiteral("该打印机是否工作正常。"),
    QStringLiteral("  "),
    QString(),
};

Tdayinshezhi::Tdayinshezhi(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dayinshezhi"));
    setWindowTitle(QStringLiteral("小票打印及店铺名称设置"));
    setModal(true);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    buildControls();
    setFixedSize(509, 522);
    FormShow();
}

void Tdayinshezhi::buildControls()
{
    // Top left, no caption: shop name, slogan, background picture.
    auto *shopFrame = new QGroupBox(this);
    shopFrame->setObjectName(QStringLiteral("GroupBox1"));
    m_shopNameEdit = new QLineEdit(shopFrame);
    m_shopNameEdit->setObjectName(QStringLiteral("Edit1"));
    m_sloganMemo = new QPlainTextEdit(shopFrame);
    m_sloganMemo->setObjectName(QStringLiteral("Memo1"));
    m_sloganMemo->setFixedHeight(64);
    m_backgroundEdit = new QLineEdit(shopFrame);
    m_backgroundEdit->setObjectName(QStringLiteral("Edit4"));
    m_browseButton = new QPushButton(QStringLiteral("..."), shopFrame);
    m_browseButton->setObjectName(QStringLiteral("Button1"));
    m_browseButton->setFixedWidth(28);
    auto *shopGrid = new QGridLayout(shopFrame);
    shopGrid->addWidget(label(QStringLiteral("店铺名称"), shopFrame, QStringLiteral("Label1")), 0, 0);
    shopGrid->addWidget(m_shopNameEdit, 0, 1, 1, 2);
    shopGrid->addWidget(label(QStringLiteral("滚动字幕"), shopFrame, QStringLiteral("Label2")), 1, 0,
                        Qt::AlignTop);
    shopGrid->addWidget(m_sloganMemo, 1, 1, 1, 2);
    shopGrid->addWidget(label(QStringLiteral("背景图片"), shopFrame, QStringLiteral("Label3")), 2, 0);
    shopGrid->addWidget(m_backgroundEdit, 2, 1);
    shopGrid->addWidget(m_browseButton, 2, 2);

    // The receipt settings.
    auto *receiptFrame = new QGroupBox(QStringLiteral("小票详细信息"), this);
    receiptFrame->setObjectName(QStringLiteral("GroupBox2"));

    m_widthBox = new QGroupBox(QStringLiteral("请选择您使用的打印纸张的宽度"), receiptFrame);
    m_widthBox->setObjectName(QStringLiteral("RadioGroup1"));
    m_widthGroup = new QButtonGroup(this);
    auto *widthRow = new QHBoxLayout(m_widthBox);
    const QString widthCaptions[] = {QStringLiteral("58 毫米"), QStringLiteral("76 毫米"),
                                     QStringLiteral("120 毫米")};
    for (int i = 0; i < 3; ++i) {
        m_widthButtons[i] = new QRadioButton(widthCaptions[i], m_widthBox);
        m_widthGroup->addButton(m_widthButtons[i], i);
        widthRow->addWidget(m_widthButtons[i], 1);
    }

    m_footerMemo = new QPlainTextEdit(receiptFrame);
    m_footerMemo->setObjectName(QStringLiteral("Memo2"));
    m_footerMemo->setFixedHeight(64);
    auto *footerRow = new QHBoxLayout;
    footerRow->addWidget(label(QStringLiteral("小票尾"), receiptFrame, QStringLiteral("Label4")), 0, Qt::AlignTop);
    footerRow->addWidget(m_footerMemo);

    m_previewBox = new QGroupBox(QStringLiteral("打印是否预览"), receiptFrame);
    m_previewBox->setObjectName(QStringLiteral("RadioGroup2"));
    m_previewGroup = new QButtonGroup(this);
    auto *previewRow = new QHBoxLayout(m_previewBox);
    const QString previewCaptions[] = {QStringLiteral("预览后打印"), QStringLiteral("不预览直接打印")};
    for (int i = 0; i < 2; ++i) {
        m_previewButtons[i] = new QRadioButton(previewCaptions[i], m_previewBox);
        m_previewGroup->addButton(m_previewButtons[i], i);
        previewRow->addWidget(m_previewButtons[i], 1);
    }

    m_copiesEdit = new QLineEdit(receiptFrame);
    m_copiesEdit->setObjectName(QStringLiteral("Edit2"));
    m_copiesEdit->setFixedWidth(48);
    m_printCheck = new QCheckBox(QStringLiteral("打印小票"), receiptFrame);
    m_printCheck->setObjectName(QStringLiteral("CheckBox1"));
    m_printCheck->setLayoutDirection(Qt::RightToLeft); // caption on the left
    auto *copiesRow = new QHBoxLayout;
    copiesRow->addWidget(label(QStringLiteral("小票同时打印"), receiptFrame, QStringLiteral("Label5")));
    copiesRow->addWidget(m_copiesEdit);
    copiesRow->addWidget(label(QStringLiteral("份"), receiptFrame, QStringLiteral("Label6")));
    copiesRow->addStretch(1);
    copiesRow->addWidget(m_printCheck);

    // The cash drawer port: kept and saved, never shown.
    auto *portFrame = new QGroupBox(receiptFrame);
    portFrame->setObjectName(QStringLiteral("GroupBox4"));
    m_portCombo = new QComboBox(portFrame);
    m_portCombo->setObjectName(QStringLiteral("ComboBox1"));
    m_portCombo->setEditable(true);
    auto *portRow = new QHBoxLayout(portFrame);
    portRow->addWidget(label(QStringLiteral("控制钱箱的打印端口"), portFrame, QStringLiteral("Label7")));
    portRow->addWidget(m_portCombo);
    portFrame->hide();

    auto *receiptColumn = new QVBoxLayout(receiptFrame);
    receiptColumn->addWidget(m_widthBox);
    receiptColumn->addLayout(footerRow);
    receiptColumn->addWidget(m_previewBox);
    receiptColumn->addLayout(copiesRow);
    receiptColumn->addWidget(portFrame);

    // Notes, blue, read only.
    auto *notesFrame = new QGroupBox(QStringLiteral("说明"), this);
    notesFrame->setObjectName(QStringLiteral("GroupBox3"));
    m_notesMemo = new QPlainTextEdit(notesFrame);
    m_notesMemo->setObjectName(QStringLiteral("Memo3"));
    m_notesMemo->setReadOnly(true);
    m_notesMemo->setPlainText(kNotes.join(u'\n'));
    m_notesMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    boxutil::setTextColour(m_notesMemo, Qt::blue);
    auto *notesColumn = new QVBoxLayout(notesFrame);
    notesColumn->addWidget(m_notesMemo);
    // Wide enough for the longest note line beside the scroll bar.
    notesFrame->setFixedWidth(m_notesMemo->fontMetrics().horizontalAdvance(QStringLiteral("度的连续打印纸），然后"))
                              + 56);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("BitBtn1"));
    m_testButton = new QPushButton(QStringLiteral("小票打印测试"), this);
    m_testButton->setObjectName(QStringLiteral("BitBtn3"));
    m_exitButton = new QPushButton(QStringLiteral("退出"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {m_browseButton, m_saveButton, m_testButton, m_exitButton}) {
        // Enter moves between the boxes; it never presses a button by itself.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *leftColumn = new QVBoxLayout;
    leftColumn->addWidget(shopFrame);
    leftColumn->addWidget(receiptFrame, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(leftColumn, 1);
    top->addWidget(notesFrame);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(1);
    auto *page = new QVBoxLayout(this);
    page->addLayout(top, 1);
    page->addLayout(buttons);

    setTabOrder(m_shopNameEdit, m_sloganMemo);
    setTabOrder(m_sloganMemo, m_backgroundEdit);
    setTabOrder(m_backgroundEdit, m_browseButton);

    for (QWidget *w : {static_cast<QWidget *>(m_shopNameEdit), static_cast<QWidget *>(m_sloganMemo),
                       static_cast<QWidget *>(m_backgroundEdit), static_cast<QWidget *>(m_footerMemo),
                       static_cast<QWidget *>(m_copiesEdit), static_cast<QWidget *>(m_saveButton),
                       static_cast<QWidget *>(m_testButton), static_cast<QWidget *>(m_exitButton),
                       static_cast<QWidget *>(m_browseButton)})
        w->installEventFilter(this);
    limitLength(m_sloganMemo);
    limitLength(m_footerMemo);

    connect(m_saveButton, &QPushButton::clicked, this, &Tdayinshezhi::BitBtn1Click);
    connect(m_testButton, &QPushButton::clicked, this, &Tdayinshezhi::BitBtn3Click);
    connect(m_exitButton, &QPushButton::clicked, this, &Tdayinshezhi::BitBtn2Click);
    connect(m_browseButton, &QPushButton::clicked, this, &Tdayinshezhi::Button1Click);
}

void Tdayinshezhi::limitLength(QPlainTextEdit *memo)
{
    connect(memo, &QPlainTextEdit::textChanged, this, [memo] {
        const QString text = memo->toPlainText();
        if (text.size() <= kMemoLimit)
            return;
        // What was typed or pasted beyond the limit is dropped where it went in.
        QTextCursor cursor = memo->textCursor();
        const int excess = int(text.size()) - kMemoLimit;
        const int at = std::max(0, cursor.position() - excess);
        cursor.setPosition(at);
        cursor.setPosition(at + excess, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        memo->setTextCursor(cursor);
    });
}

void Tdayinshezhi::FormShow()
{
    const ShopSettings s = ShopSettings::read();
    m_portCombo->clear();
    m_portCombo->addItems({QStringLiteral("无"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
                         QStringLiteral("LPT3"), QStringLiteral("LPT4")});
    m_portCombo->setCurrentIndex(-1);
    m_portCombo->setEditText(s.port);
    const QSignalBlocker block1(m_sloganMemo);
    const QSignalBlocker block2(m_footerMemo);
    m_shopNameEdit->setText(s.shopName);
    m_sloganMemo->setPlainText(s.slogan);
    m_footerMemo->setPlainText(s.footer);
    m_backgroundEdit->setText(s.background);
    m_copiesEdit->setText(s.copies);
    m_printCheck->setChecked(s.printReceipts);
    m_previewButtons[s.preview == QStringLiteral("是") ? 0 : 1]->setChecked(true);
    setWidthIndex(1);
    for (int i = 0; i < 3; ++i)
        if (s.width == kWidths[i])
            setWidthIndex(i);
}

void Tdayinshezhi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_shopNameEdit->setFocus();
}

int Tdayinshezhi::widthIndex() const
{
    return std::max(0, m_widthGroup->checkedId());
}

void Tdayinshezhi::setWidthIndex(int index)
{
    m_widthButtons[index]->setChecked(true);
}

int Tdayinshezhi::previewIndex() const
{
    return std::max(0, m_previewGroup->checkedId());
}

void Tdayinshezhi::BitBtn1Click()
{
    errordisplay::guard(this, [&] {
        if (m_portCombo->currentText().trimmed().isEmpty()) {
            m_portCombo->setCurrentIndex(0);
            m_portCombo->setEditText(QStringLiteral("无"));
        }
        m_shopNameEdit->setText(m_shopNameEdit->text().trimmed());
        if (m_shopNameEdit->text().isEmpty()) {
            ui::error(this, kCaption, QStringLiteral("店铺名称不能为空！"));
            m_shopNameEdit->setFocus();
            return;
        }
        if (m_copiesEdit->text().isEmpty())
            m_copiesEdit->setText(QStringLiteral("1"));
        // A number of copies the receipts could not print would make every
        // later new card and recharge fail: refused here, nothing written.
        if (const Result<int> copies = ReceiptPrinter::copyCount(m_copiesEdit->text());
            !copies || *copies < 0 || *copies > ReceiptPrinter::kMostCopies) {
            ui::error(this, kCaption, QStringLiteral("小票份数必须是0到%1之间的整数！").arg(ReceiptPrinter::kMostCopies));
            m_copiesEdit->setFocus();
            m_copiesEdit->selectAll();
            return;
        }

        ShopSettings s;
        s.port = m_portCombo->currentText();
        s.shopName = m_shopNameEdit->text();
        s.slogan = m_sloganMemo->toPlainText();
        s.background = m_backgroundEdit->text();
        s.footer = m_footerMemo->toPlainText();
        s.copies = m_copiesEdit->text();
        s.printReceipts = m_printCheck->isChecked();
        s.width = kWidths[widthIndex()];
        s.preview = previewIndex() == 0 ? QStringLiteral("是") : QStringLiteral("否");
        if (!s.write()) {
            ui::error(this, kCaption, QStringLiteral("保存失败！"));
            return;
        }
        ui::info(this, kCaption, QStringLiteral("保存成功,修改后的软件界面效果重新启动软件后体现！"));
    });
}

void Tdayinshezhi::BitBtn3Click()
{
    errordisplay::guard(this, [&] {
        const auto paper = static_cast<receiptlayouts::Paper>(widthIndex());
        PrintDocument page = ReceiptRenderer::document(receiptlayouts::testPage(paper, m_shopNameEdit->text()));
        page.printWithoutDialog = true;
        const Status shown = ui::Dialogs::instance().preview(this, page);
        if (!shown)
            throw errordisplay::ActionError(shown.errorText());
    });
}

void Tdayinshezhi::BitBtn2Click()
{
    reject();
}

void Tdayinshezhi::Button1Click()
{
    errordisplay::guard(this, [&] {
        const QString current = m_backgroundEdit->text();
        const QFileInfo currentFile(current);
        ui::FileRequest request;
        request.directory = !current.isEmpty() && currentFile.absoluteDir().exists()
            ? currentFile.absolutePath()
            : AppPaths::dataDir();
        const QString picked = ui::Dialogs::instance().openFile(this, request);
        if (!picked.isEmpty())
            m_backgroundEdit->setText(QFileInfo(picked).absoluteFilePath());
        const Status written = ShopSettings::writeBackground(m_backgroundEdit->text());
        emit backgroundChosen(m_backgroundEdit->text());
        if (!written)
            ui::error(this, kCaption, QStringLiteral("保存失败！"));
    });
}

bool Tdayinshezhi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_copiesEdit && !key->text().isEmpty() && !copiesAccepts(key->text()))
            return true;
        if (isEnter(key)) {
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
            if (auto *memo = qobject_cast<QPlainTextEdit *>(watched); memo && !plain) {
                // Ctrl+Enter or Shift+Enter: a line break inside the slogan or footer.
                memo->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (watched == m_shopNameEdit) {
                m_sloganMemo->setFocus();
                return true;
            }
            if (watched == m_sloganMemo) {
                m_backgroundEdit->setFocus();
                return true;
            }
            if (watched == m_backgroundEdit) {
                m_widthButtons[widthIndex()]->setFocus();
                return true;
            }
            if (watched == m_footerMemo) {
                m_copiesEdit->setFocus();
                return true;
            }
            if (watched == m_copiesEdit) {
                m_saveButton->setFocus();
                return true;
            }
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                button->click();
                return true;
            }
        }
    } else if (event->type() == QEvent::InputMethod && watched == m_copiesEdit) {
        if (!copiesAccepts(static_cast<QInputMethodEvent *>(event)->commitString()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
