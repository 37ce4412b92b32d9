/*
 * Exercises the receipt-printing and shop-name settings dialog against a settings INI file kept in
 * a fresh temporary directory per test, since init points the application paths there. Tests write
 * that file directly, open the dialog to see what it shows, change controls and save through the
 * BitBtn1 button or BitBtn1Click. They then read back the raw bytes, single keys through IniFile,
 * or ReceiptSettings. Where present, a ScriptedDialogs instance made before the dialog records
 * messages, file requests and print previews, and answers file pickers from its queued files.
 * Fonts are installed once for the whole run.
 */
#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/inifile.h"
#include "base/receiptsettings.h"
#include "base/shopsettings.h"
#include "lists/dm1frm.h"
#include "receipts/fontfaces.h"
#include "windows/receipts/dayinshezhifrm.h"
#include "windows/shell/mainfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The index-th choice of a radio group of the dialog.
QRadioButton *radio(QWidget *dialog, const char *group, int index)
{
    // Positions follow findChildren's order of the group's buttons; the tests rely on 0, 1, 2 of
    // RadioGroup1 being the 58, 76 and 120 mm choices.
    return ctl<QGroupBox>(dialog, group)->findChildren<QRadioButton *>().at(index);
}

// All keys the dialog reads and writes sit in this one section.
const QString kSection = QStringLiteral("程序参数");

// Replaces the whole file with the raw bytes given. A failed QVERIFY here returns only from this
// helper, so the calling test goes on.
void writeSettings(const QByteArray &content)
{
    QFile f(AppPaths::settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray settingsBytes()
{
    QFile f(AppPaths::settingsFile());
    // A missing file reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString stored(const QString &key)
{
    // "<missing>" tells an absent key apart from one whose value is empty.
    return IniFile::load(AppPaths::settingsFile()).value(kSection, key).value_or(QStringLiteral("<missing>"));
}

void typeText(QWidget *w, const QString &text)
{
    // keyClicks cannot send Chinese text; one key event carries it all.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

class TestDayinshezhi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fontfaces::install(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Each test starts with no settings file at all; cleanup deletes the directory with
        // whatever was written.
        AppPaths::setExeDirForTesting(m_dir->path());
    }
    void cleanup() { m_dir.reset(); }

    void showsDefaultsWithoutFile();
    void showsTheFile_data();
    void showsTheFile();
    void notesLineByLine();
    void saveWritesEveryKeyInOrder();
    void saveRefusesEmptyShopName();
    void saveFailureIsReported();
    void awkwardTextsRoundTrip_data();
    void awkwardTextsRoundTrip();
    void copiesBoxTakesDigitsAndPoint();
    void saveRefusesCopiesThatCannotPrint_data();
    void saveRefusesCopiesThatCannotPrint();
    void memosHoldAtMost250();
    void enterMovesThroughTheBoxes();
    void browseWritesAndReloadsAtOnce();
    void testPageShowsUnsavedChoice_data();
    void testPageShowsUnsavedChoice();
    void testPagePreviewErrorIsShown();
    void menuItemOpensAFreshDialog();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDayinshezhi::showsDefaultsWithoutFile()
{
    // No settings file exists yet, so every box shows its built-in default.
    Tdayinshezhi d;
    QCOMPARE(d.windowTitle(), QStringLiteral("小票打印及店铺名称设置"));
    QCOMPARE(ctl<QLineEdit>(&d, "Edit1")->text(), QString());
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo1")->toPlainText(), QString());
    QCOMPARE(ctl<QLineEdit>(&d, "Edit4")->text(), QString());
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo2")->toPlainText(), QString());
    QCOMPARE(ctl<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("1"));
    QVERIFY(!ctl<QCheckBox>(&d, "CheckBox1")->isChecked());
    QCOMPARE(ctl<QComboBox>(&d, "ComboBox1")->currentText(), QString());
    QCOMPARE(d.widthIndex(), 0);           // 58 mm shown when 宽度 is missing
    QVERIFY(radio(&d, "RadioGroup1", 0)->isChecked());
    QCOMPARE(d.previewIndex(), 0);         // 预览后打印
    QVERIFY(!QFile::exists(AppPaths::settingsFile())); // showing never creates the file
    // Every named control can be found by its name.
    for (const char *name : {"Edit1", "Memo1", "Edit4", "Button1", "RadioGroup1", "Memo2", "RadioGroup2", "Edit2",
                             "CheckBox1", "ComboBox1", "BitBtn1", "BitBtn3", "BitBtn2", "Memo3"})
        QVERIFY2(d.findChild<QWidget *>(QLatin1String(name)), name);
    QCOMPARE(ctl<QPushButton>(&d, "BitBtn1")->text(), QStringLiteral("保存"));
    QCOMPARE(ctl<QPushButton>(&d, "BitBtn3")->text(), QStringLiteral("小票打印测试"));
    QCOMPARE(ctl<QPushButton>(&d, "BitBtn2")->text(), QStringLiteral("退出"));
    QCOMPARE(ctl<QPushButton>(&d, "Button1")->text(), QStringLiteral("..."));
    QCOMPARE(radio(&d, "RadioGroup1", 2)->text(), QStringLiteral("120 毫米"));
    QCOMPARE(radio(&d, "RadioGroup2", 1)->text(), QStringLiteral("不预览直接打印"));
    // The port combo must not show with the dialog, whether hidden itself or through a container
    // that stays invisible.
    QVERIFY(ctl<QComboBox>(&d, "ComboBox1")->isHidden() || !ctl<QComboBox>(&d, "ComboBox1")->parentWidget()->isVisibleTo(&d));
}

void TestDayinshezhi::showsTheFile_data()
{
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("preview");
    QTest::addColumn<int>("widthIndex");
    QTest::addColumn<int>("previewIndex");
    // Width maps 58 to index 0, 76 to 1 and 120 to 2; preview shows index 0 only for the exact
    // text 是, and anything else, such as "yes", gives 1.
    QTest::newRow("58, yes") << QByteArray("58") << QByteArray("是") << 0 << 0;
    QTest::newRow("76, no") << QByteArray("76") << QByteArray("否") << 1 << 1;
    QTest::newRow("120, other text") << QByteArray("120") << QByteArray("yes") << 2 << 1;
    // Unlike a missing 宽度 key, which shows 58 mm, an unknown or empty width value shows 76 mm.
    QTest::newRow("unknown width shows 76") << QByteArray("80") << QByteArray("是") << 1 << 0;
    QTest::newRow("empty width shows 76") << QByteArray("") << QByteArray("") << 1 << 1;
}

void TestDayinshezhi::showsTheFile()
{
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, preview);
    QFETCH(int, widthIndex);
    QFETCH(int, previewIndex);
    // The quoted 广告语 value carries an escaped line break, which Memo1 must show as a real one.
    writeSettings("[程序参数]\n店铺名称=澄溪小店\n广告语=\"欢迎\\n光临\"\n背景=/srv/pic.jpg\n小票尾=谢谢\n份数=3\n"
                  "打印小票=1\n打印端口=LPT2\n宽度=" + width + "\n预览=" + preview + "\n");
    Tdayinshezhi d;
    QCOMPARE(ctl<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("澄溪小店"));
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo1")->toPlainText(), QStringLiteral("欢迎\n光临"));
    QCOMPARE(ctl<QLineEdit>(&d, "Edit4")->text(), QStringLiteral("/srv/pic.jpg"));
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo2")->toPlainText(), QStringLiteral("谢谢"));
    QCOMPARE(ctl<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("3"));
    QVERIFY(ctl<QCheckBox>(&d, "CheckBox1")->isChecked());
    QCOMPARE(ctl<QComboBox>(&d, "ComboBox1")->currentText(), QStringLiteral("LPT2"));
    QCOMPARE(d.widthIndex(), widthIndex);
    QCOMPARE(d.previewIndex(), previewIndex);
}

void TestDayinshezhi::notesLineByLine()
{
    Tdayinshezhi d;
    const QStringList lines = ctl<QPlainTextEdit>(&d, "Memo3")->toPlainText().split(u'\n');
    // 24 pieces because the notes end with a newline, which leaves the last piece empty.
    QCOMPARE(lines.size(), 24);
    QCOMPARE(lines[0], QStringLiteral("  "));
    QCOMPARE(lines[1], QStringLiteral(" 1、请正确填写你的店铺"));
    QCOMPARE(lines[3], QStringLiteral("印的小票上； "));
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], QStringLiteral("  2、如果想要打印小票，"));
    QCOMPARE(lines[17], QStringLiteral("确后，点保存即可；"));
    QCOMPARE(lines[19], QStringLiteral(" 3：信息保存后，可以点"));
    QCOMPARE(lines[20], QStringLiteral("“小票打印测试”来测试"));
    QCOMPARE(lines[21], QStringLiteral("该打印机是否工作正常。"));
    QCOMPARE(lines[22], QStringLiteral("  "));
    QCOMPARE(lines[23], QString());
    QVERIFY(ctl<QPlainTextEdit>(&d, "Memo3")->isReadOnly());
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo3")->palette().color(QPalette::Text), QColor(Qt::blue));
}

void TestDayinshezhi::saveWritesEveryKeyInOrder()
{
    ScriptedDialogs dialogs;
    Tdayinshezhi d;
    // Blanks around the shop name are trimmed before saving and the trimmed text is put back in
    // the box.
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("  澄溪小店  "));
    ctl<QPlainTextEdit>(&d, "Memo1")->setPlainText(QStringLiteral("欢迎光临"));
    ctl<QLineEdit>(&d, "Edit4")->setText(QStringLiteral("/srv/pic.jpg"));
    ctl<QPlainTextEdit>(&d, "Memo2")->setPlainText(QStringLiteral("谢谢惠顾"));
    // An emptied copies box saves as 1 and shows 1 afterwards.
    ctl<QLineEdit>(&d, "Edit2")->clear();
    ctl<QCheckBox>(&d, "CheckBox1")->setChecked(true);
    radio(&d, "RadioGroup1", 2)->setChecked(true);
    radio(&d, "RadioGroup2", 1)->setChecked(true);
    QTest::mouseClick(ctl<QPushButton>(&d, "BitBtn1"), Qt::LeftButton);

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].caption, QStringLiteral("提示"));
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("保存成功,修改后的软件界面效果重新启动软件后体现！"));
    QCOMPARE(dialogs.messages[0].icon, ui::Icon::Information);
    QCOMPARE(ctl<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("澄溪小店")); // trimmed and written back
    QCOMPARE(ctl<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("1"));
    QCOMPARE(ctl<QComboBox>(&d, "ComboBox1")->currentText(), QStringLiteral("无"));

    // A new file holds the keys in the order they are written.
    const QString text = QString::fromUtf8(settingsBytes());
    // Empty lines are skipped, so this checks the header and the nine keys in the order they are
    // written, port first.
    QCOMPARE(text.split(u'\n', Qt::SkipEmptyParts),
             QStringList({"[程序参数]", "打印端口=无", "店铺名称=澄溪小店", "广告语=欢迎光临", "背景=/srv/pic.jpg",
                          "小票尾=谢谢惠顾", "份数=1", "打印小票=1", "宽度=120", "预览=否"}));

    // The saves that print receipts read what the dialog wrote.
    const ReceiptSettings r = ReceiptSettings::read();
    QCOMPARE(r.shopName, QStringLiteral("澄溪小店"));
    QCOMPARE(r.footer, QStringLiteral("谢谢惠顾"));
    QCOMPARE(r.print, true);
    QCOMPARE(r.width, QStringLiteral("120"));
    QCOMPARE(r.preview, QStringLiteral("否"));
    QCOMPARE(r.copies, QStringLiteral("1"));

    // And the next opening shows it again.
    Tdayinshezhi again;
    QCOMPARE(again.widthIndex(), 2);
    QCOMPARE(again.previewIndex(), 1);
    QVERIFY(ctl<QCheckBox>(&again, "CheckBox1")->isChecked());
    QCOMPARE(ctl<QComboBox>(&again, "ComboBox1")->currentText(), QStringLiteral("无"));

    // Saving over an existing file keeps its other lines and rewrites the keys in place.
    writeSettings("; kept\n[程序参数]\n宽度=58\n其他=保留\n[别的]\n店铺名称=别处\n");
    // The file now holds 宽度=58, so this dialog opens on index 0 before the 76 mm choice is made.
    Tdayinshezhi third;
    QCOMPARE(third.widthIndex(), 0);
    ctl<QLineEdit>(&third, "Edit1")->setText(QStringLiteral("新店"));
    radio(&third, "RadioGroup1", 1)->setChecked(true);
    third.BitBtn1Click();
    const QString rewritten = QString::fromUtf8(settingsBytes());
    // 宽度 is rewritten where it stood and 其他 is kept; keys the section lacked are added after its
    // last line, ahead of the next section.
    QVERIFY(rewritten.startsWith(QStringLiteral("; kept\n[程序参数]\n宽度=76\n其他=保留\n打印端口=无\n店铺名称=新店\n")));
    QVERIFY(rewritten.endsWith(QStringLiteral("[别的]\n店铺名称=别处\n")));
}

void TestDayinshezhi::saveRefusesEmptyShopName()
{
    ScriptedDialogs dialogs;
    Tdayinshezhi d;
    // The dialog is shown so focus can move at all; the refusal must bring focus back to Edit1
    // from Edit2.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Blanks alone count as empty once trimmed; the box is left holding the trimmed, empty text.
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("   "));
    ctl<QLineEdit>(&d, "Edit2")->setFocus();
    d.BitBtn1Click();
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("店铺名称不能为空！")});
    QCOMPARE(dialogs.messages[0].icon, ui::Icon::Error);
    QCOMPARE(dialogs.messages[0].caption, QStringLiteral("提示"));
    // A refused save writes nothing, so the file stays absent.
    QVERIFY(!QFile::exists(AppPaths::settingsFile()));
    QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(&d, "Edit1"));
    QCOMPARE(ctl<QLineEdit>(&d, "Edit1")->text(), QString());
}

void TestDayinshezhi::saveFailureIsReported()
{
    // A folder where the file should be: it cannot be written.
    QVERIFY(QDir().mkpath(AppPaths::settingsFile()));
    ScriptedDialogs dialogs;
    Tdayinshezhi d;
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("小店"));
    d.BitBtn1Click();
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("保存失败！")});
    QCOMPARE(dialogs.messages[0].icon, ui::Icon::Error);
}

void TestDayinshezhi::awkwardTextsRoundTrip_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("slogan");
    QTest::addColumn<QString>("footer");
    // Each row carries line breaks, quotes, blanks, INI-like characters or the 250-character memo
    // limit through a save and a fresh load.
    QTest::newRow("line breaks") << "小店" << "第一行\n第二行" << "谢谢\n\n惠顾";
    QTest::newRow("quotes") << "\"小店\"" << "'欢迎'" << "\"谢谢\" 惠顾 \"";
    QTest::newRow("blanks at the ends") << "小店" << "  欢迎  " << " 谢谢 ";
    QTest::newRow("equals and semicolons") << "a=b;c" << "[x]" << "=谢谢;";
    QTest::newRow("250 characters") << QString(250, u'店') << QString(250, u'欢') << QStringLiteral("谢").repeated(250);
}

void TestDayinshezhi::awkwardTextsRoundTrip()
{
    QFETCH(QString, shop);
    QFETCH(QString, slogan);
    QFETCH(QString, footer);
    ScriptedDialogs dialogs;
    {
        Tdayinshezhi d;
        ctl<QLineEdit>(&d, "Edit1")->setText(shop);
        ctl<QPlainTextEdit>(&d, "Memo1")->setPlainText(slogan);
        ctl<QPlainTextEdit>(&d, "Memo2")->setPlainText(footer);
        d.BitBtn1Click();
        QCOMPARE(dialogs.lastText(), QStringLiteral("保存成功,修改后的软件界面效果重新启动软件后体现！"));
    }
    // Only the shop name is trimmed; both memos come back exactly as set, blanks and line breaks
    // included.
    const QString shopTrimmed = shop.trimmed();
    Tdayinshezhi d;
    QCOMPARE(ctl<QLineEdit>(&d, "Edit1")->text(), shopTrimmed);
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo1")->toPlainText(), slogan);
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo2")->toPlainText(), footer);
    const ReceiptSettings r = ReceiptSettings::read();
    QCOMPARE(r.shopName, shopTrimmed);
    QCOMPARE(r.footer, footer);
    // Every key stays on its own line of the file.
    QCOMPARE(settingsBytes().count('\n'), 10);
}

void TestDayinshezhi::copiesBoxTakesDigitsAndPoint()
{
    Tdayinshezhi d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    ctl<QLineEdit>(&d, "Edit2")->clear();
    ctl<QLineEdit>(&d, "Edit2")->setFocus();
    // Only digits and points get through: from "a1-2.5 x9" and the Chinese 二 the box keeps
    // "12.59", dropping letters, minus, blank and the Chinese character.
    QTest::keyClicks(ctl<QLineEdit>(&d, "Edit2"), QStringLiteral("a1-2.5 x9"));
    typeText(ctl<QLineEdit>(&d, "Edit2"), QStringLiteral("二"));
    QCOMPARE(ctl<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("12.59"));
    // The filter does not block editing keys; Backspace removes the last digit.
    QTest::keyClick(ctl<QLineEdit>(&d, "Edit2"), Qt::Key_Backspace);
    QCOMPARE(ctl<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("12.5"));
}

void TestDayinshezhi::saveRefusesCopiesThatCannotPrint_data()
{
    QTest::addColumn<QString>("copies");
    QTest::addColumn<bool>("saved");
    // 2.5 and "." get through the typing filter but are refused at save; 100 is one past the
    // range.
    QTest::newRow("2.5") << "2.5" << false;
    QTest::newRow("point only") << "." << false;
    QTest::newRow("too many") << "100" << false;
    // The minus sign cannot be typed, but a value set from a file may carry it.
    QTest::newRow("negative, as a file may hold it") << "-1" << false;
    // 0 and 99 are the inclusive ends of the accepted range.
    QTest::newRow("99") << "99" << true;
    QTest::newRow("0") << "0" << true;
}

void TestDayinshezhi::saveRefusesCopiesThatCannotPrint()
{
    QFETCH(QString, copies);
    QFETCH(bool, saved);
    ScriptedDialogs dialogs;
    Tdayinshezhi d;
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("小店"));
    ctl<QLineEdit>(&d, "Edit2")->setText(copies);
    d.BitBtn1Click();
    // The temporary directory starts empty, so the file exists only when the save went through.
    QCOMPARE(QFile::exists(AppPaths::settingsFile()), saved);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].icon, saved ? ui::Icon::Information : ui::Icon::Error);
    if (!saved)
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("小票份数必须是0到99之间的整数！"));
}

void TestDayinshezhi::memosHoldAtMost250()
{
    Tdayinshezhi d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (QPlainTextEdit *memo : {ctl<QPlainTextEdit>(&d, "Memo1"), ctl<QPlainTextEdit>(&d, "Memo2")}) {
        memo->setFocus();
        // Typing 240 then 20 characters stops at kMemoLimit: 240 甲 plus the first 10 乙 make 250,
        // and the other 10 are dropped.
        typeText(memo, QString(240, u'甲'));
        typeText(memo, QString(20, u'乙'));
        QCOMPARE(memo->toPlainText().size(), Tdayinshezhi::kMemoLimit);
        QCOMPARE(memo->toPlainText(), QString(240, u'甲') + QString(10, u'乙'));
    }
    // What the file holds is shown whole, however long.
    writeSettings(QByteArray("[程序参数]\n小票尾=") + QString(300, u'尾').toUtf8() + "\n");
    Tdayinshezhi fromFile;
    QCOMPARE(ctl<QPlainTextEdit>(&fromFile, "Memo2")->toPlainText().size(), 300);
}

void TestDayinshezhi::enterMovesThroughTheBoxes()
{
    ScriptedDialogs dialogs;
    // The file sets width 76 so the checked width choice is RadioGroup1's second button, where
    // Enter from Edit4 is expected to land.
    writeSettings("[程序参数]\n宽度=76\n");
    Tdayinshezhi d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(&d, "Edit1"));
    QTest::keyClick(ctl<QLineEdit>(&d, "Edit1"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), ctl<QPlainTextEdit>(&d, "Memo1"));
    QTest::keyClick(ctl<QPlainTextEdit>(&d, "Memo1"), Qt::Key_Return);
    // Return in a memo moves focus instead of breaking the line, so Memo1 stays empty.
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo1")->toPlainText(), QString()); // Enter moves on, it adds no line
    QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(&d, "Edit4"));
    // The keypad Enter key moves on just as Return does.
    QTest::keyClick(ctl<QLineEdit>(&d, "Edit4"), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), radio(&d, "RadioGroup1", 1));

    ctl<QPlainTextEdit>(&d, "Memo2")->setFocus();
    typeText(ctl<QPlainTextEdit>(&d, "Memo2"), QStringLiteral("谢谢"));
    // Ctrl+Enter is the way to break a line in a memo.
    QTest::keyClick(ctl<QPlainTextEdit>(&d, "Memo2"), Qt::Key_Return, Qt::ControlModifier);
    typeText(ctl<QPlainTextEdit>(&d, "Memo2"), QStringLiteral("惠顾"));
    QCOMPARE(ctl<QPlainTextEdit>(&d, "Memo2")->toPlainText(), QStringLiteral("谢谢\n惠顾")); // Ctrl+Enter breaks the line
    QTest::keyClick(ctl<QPlainTextEdit>(&d, "Memo2"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(&d, "Edit2"));
    QTest::keyClick(ctl<QLineEdit>(&d, "Edit2"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(&d, "BitBtn1"));
    QVERIFY(dialogs.messages.isEmpty()); // reaching 保存 does not press it
    // Return on the focused 保存 button does press it, and the save is refused because Edit1 was
    // left empty.
    QTest::keyClick(ctl<QPushButton>(&d, "BitBtn1"), Qt::Key_Return);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("店铺名称不能为空！")});
}

void TestDayinshezhi::browseWritesAndReloadsAtOnce()
{
    // A main window is built so its background label can be checked after browsing.
    TDM1 dm;
    ChildWindows windows(dm);
    TMAIN mainWindow(commandtable::table(), windows);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = m_dir->filePath(QStringLiteral("back.png"));
    QVERIFY(picture.save(picturePath));
    writeSettings("[程序参数]\n店铺名称=旧店\n背景=/nowhere/old.jpg\n");

    ScriptedDialogs dialogs;
    Tdayinshezhi d(&mainWindow);
    // The dialog's backgroundChosen signal is wired here to the main window's loadBackground.
    QObject::connect(&d, &Tdayinshezhi::backgroundChosen, &mainWindow, &TMAIN::loadBackground);
    // A file picked: its full path goes into the box and into the file at once.
    dialogs.files << picturePath;
    // An unsaved shop name shows that browsing writes only the 背景 key.
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("未保存的店名"));
    QTest::mouseClick(ctl<QPushButton>(&d, "Button1"), Qt::LeftButton);
    QCOMPARE(dialogs.fileRequests.size(), 1);
    QCOMPARE(dialogs.fileRequests[0].filter, QString());
    QCOMPARE(ctl<QLineEdit>(&d, "Edit4")->text(), picturePath);
    QCOMPARE(stored(QStringLiteral("背景")), picturePath);
    QCOMPARE(stored(QStringLiteral("店铺名称")), QStringLiteral("旧店")); // nothing else is saved
    QVERIFY(!ctl<QLabel>(&mainWindow, "Image1")->isHidden());
    QVERIFY(!ctl<QLabel>(&mainWindow, "Image1")->pixmap().isNull());

    // Cancelled: the box's path is still written, and loaded again.
    ctl<QLineEdit>(&d, "Edit4")->setText(m_dir->filePath(QStringLiteral("missing.jpg")));
    // An empty answer stands for a cancelled picker; the path already in Edit4 is still written
    // and reloaded.
    dialogs.files << QString();
    d.Button1Click();
    QCOMPARE(stored(QStringLiteral("背景")), m_dir->filePath(QStringLiteral("missing.jpg")));
    // A background that cannot be loaded hides the label and reports nothing.
    QVERIFY(ctl<QLabel>(&mainWindow, "Image1")->isHidden()); // cannot be loaded: no background, no message
    QVERIFY(dialogs.messages.isEmpty());
}

void TestDayinshezhi::testPageShowsUnsavedChoice_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("paper");
    QTest::newRow("58") << 0 << "58毫米打印纸测试" << 58.0;
    QTest::newRow("76") << 1 << "76毫米宽度打印测试" << 76.0;
    // The 120 mm choice prints on 115 mm paper.
    QTest::newRow("120") << 2 << "120毫米宽度打印测试" << 115.0;
}

void TestDayinshezhi::testPageShowsUnsavedChoice()
{
    QFETCH(int, width);
    QFETCH(QString, title);
    QFETCH(double, paper);
    // Printing off, direct printing, no copies: the test page is previewed all the same.
    writeSettings("[程序参数]\n打印小票=0\n预览=否\n份数=0\n宽度=76\n店铺名称=旧店\n");
    ScriptedDialogs dialogs;
    Tdayinshezhi d;
    // The width is chosen without saving; the page follows this choice, not the file's 76.
    d.setWidthIndex(width);
    ctl<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("刚输入的店名"));
    QTest::mouseClick(ctl<QPushButton>(&d, "BitBtn3"), Qt::LeftButton);
    QCOMPARE(dialogs.printed.size(), 1);
    const auto &shown = dialogs.printed[0];
    QVERIFY(shown.preview);
    QCOMPARE(shown.title, title);
    QVERIFY(shown.document.printWithoutDialog);
    // The page width is compared in millimetres within 0.01.
    QVERIFY(qAbs(shown.pageSize.size(QPageSize::Millimeter).width() - paper) < 0.01);
    // The page carries the shop name as typed, not as saved.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString pdf = m_dir->filePath(QStringLiteral("test.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setPageSize(shown.pageSize);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            shown.document.paint(painter);
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(extracted.contains(QStringLiteral("刚输入的店名")) && extracted.contains(QStringLiteral("欢迎光临")),
                 qPrintable(extracted));
    }
    QVERIFY(dialogs.messages.isEmpty());
    // Printing a test page saves nothing; the file keeps its old shop name.
    QCOMPARE(stored(QStringLiteral("店铺名称")), QStringLiteral("旧店"));
}

void TestDayinshezhi::testPagePreviewErrorIsShown()
{
    // A Dialogs implementation whose preview always fails and which records each message as
    // caption, bar and text; every other call returns an empty result.
    class FailingPreview final : public ui::Dialogs {
    public:
        QStringList shown;
        ui::Answer message(QWidget *, const ui::Message &m) override
        {
            shown << m.caption + u'|' + m.text;
            return ui::Answer::Ok;
        }
        QString openFile(QWidget *, const ui::FileRequest &) override { return {}; }
        QString saveFile(QWidget *, const ui::FileRequest &) override { return {}; }
        Status preview(QWidget *, const PrintDocument &) override { return Error{QStringLiteral("打印机“PDF”打印失败")}; }
        Status print(const PrintDocument &) override { return {}; }
        void openDocument(const QString &) override {}
        std::unique_ptr<ui::Progress> progress(QWidget *, const ui::ProgressRequest &) override { return {}; }
    } failing;
    ui::Dialogs::install(&failing);
    Tdayinshezhi d;
    d.BitBtn3Click();
    // It is uninstalled before any check can return early, since failing is destroyed when the
    // function ends.
    ui::Dialogs::install(nullptr);
    // The preview's error text is shown with a period appended.
    QCOMPARE(failing.shown, QStringList{QStringLiteral("vadazored|打印机“PDF”打印失败.")});
}

void TestDayinshezhi::menuItemOpensAFreshDialog()
{
    writeSettings("[程序参数]\n店铺名称=第一次\n");
    QWidget parent;
    TDM1 dm;
    ChildWindows windows(dm);
    QPointer<Tdayinshezhi> opened;
    QString shownName;
    // A zero-delay timer fires once runModal's loop is running, finds the modal dialog, reads its
    // shop name and closes it with 退出.
    QTimer::singleShot(0, [&] {
        opened = qobject_cast<Tdayinshezhi *>(QApplication::activeModalWidget());
        if (opened) {
            shownName = ctl<QLineEdit>(opened, "Edit1")->text();
            QTest::mouseClick(ctl<QPushButton>(opened, "BitBtn2"), Qt::LeftButton); // 退出: closes without saving
        }
    });
    // The dialog is opened by its window title and must report success.
    QVERIFY(windows.runModal(QStringLiteral("小票打印及店铺名称设置"), &parent));
    QCOMPARE(shownName, QStringLiteral("第一次"));
    // QPointer turns null when the dialog is destroyed, so closing deletes it rather than only
    // hiding it.
    QVERIFY(opened.isNull()); // destroyed when closed
    QVERIFY(parent.findChildren<Tdayinshezhi *>().isEmpty());
}

QTEST_MAIN(TestDayinshezhi)
#include "tst_dayinshezhi.moc"
