/*
 * Drives the new stored-value card window Txinkafafang with QTest the way a cashier would, then
 * checks what it writes, shows and prints. Before each test slot, init builds a fresh TestEnv and
 * ScriptedDialogs, logs in operator 0001 and fixes the clock. openWindow builds the card edit and
 * batch issue dialogs, lends them to the window, and waits for the window to be active before
 * calling FormShow. The scripted dialogs record each message and printed receipt in place of
 * showing it, and onNextModal callbacks act inside modal dialogs. The free helpers type into the
 * focused widget and read it, so most tests steer by keyboard focus.
 */
#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/listgrid.h"
#include "widgets/popupcombobox.h"
#include "widgets/quicksearch.h"
#include "windows/cards/kaxiugaifrm.h"
#include "windows/cards/puliangfakafrm.h"
#include "windows/cards/xinkafafangfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Types text into whatever has the focus, as the card reader or the keyboard
// would; Chinese text arrives as one key event carrying it.
void type(const QString &text)
{
    // Keys go to the application's focus widget, so the test must have placed the focus first.
    // With no focus widget, QVERIFY records the failure and returns only from this helper.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    // If any character is at or above 0x80, the whole text goes as one event. For example, "王小明"
    // is sent in one piece, while " 6200001 " is clicked key by key, blanks included.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(target, text);
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
}

// Presses Return on whatever has the focus; the tests then check where the focus went.
void enter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QString focused()
{
    // Gives an empty name when nothing has the focus, so a comparison with an object name fails
    // instead of crashing.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Builds the expected form of a recorded message. Every message compared this way must carry only
// an Ok button.
ui::Message message(const QString &caption, const QString &text, ui::Icon icon)
{
    return {caption, text, icon, ui::Buttons::Ok};
}

} // namespace

namespace ui {
// Lets QCOMPARE match recorded messages field by field, buttons included.
bool operator==(const Message &a, const Message &b)
{
    return a.caption == b.caption && a.text == b.text && a.icon == b.icon && a.buttons == b.buttons;
}
// Gives QCOMPARE a readable Message on failure: caption, text and icon number joined by bars. The
// buttons are left out of the printout, even though operator== compares them.
char *toString(const Message &m)
{
    return QTest::toString(QStringLiteral("%1|%2|%3").arg(m.caption, m.text).arg(int(m.icon)));
}
} // namespace ui

// One test slot per behaviour of the window. Each slot ending in _data feeds the slot of the same
// name, row by row.
class TestXinkafafang : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Records messages and receipts in place of real dialogs. init rebuilds it for every test.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    // The card edit and batch issue dialogs are owned here and only lent to the window by pointer,
    // so cleanup must destroy the window first.
    std::unique_ptr<Tkaxiugai> cardEdit;
    std::unique_ptr<Tpiliangfaka> batchIssue;
    std::unique_ptr<Txinkafafang> w;

    void openWindow()
    {
        if (!dm)
            dm = std::make_unique<TDM1>();
        // Each call makes new dialogs.
        cardEdit = std::make_unique<Tkaxiugai>(*dm);
        batchIssue = std::make_unique<Tpiliangfaka>(*dm);
        w = std::make_unique<Txinkafafang>(*dm, cardEdit.get(), batchIssue.get());
        w->show();
        // The window is made active before FormShow, which places the focus; showsPrepared expects
        // the focus on Edit1.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->FormShow();
    }

    // Sets the six boxes directly with setText, so no key filter, Enter or focus-out handling
    // runs. The holder name is always the same fixed text, and the passwords default to empty.
    void fill(const QString &number, const QString &first, const QString &received,
              const QString &password = QString(), const QString &again = QString())
    {
        ctl<QLineEdit>(w, "Edit1")->setText(number);
        ctl<QLineEdit>(w, "Edit2")->setText(QStringLiteral("张三"));
        ctl<QLineEdit>(w, "Edit3")->setText(first);
        ctl<QLineEdit>(w, "Edit4")->setText(received);
        ctl<QLineEdit>(w, "Edit5")->setText(password);
        ctl<QLineEdit>(w, "Edit6")->setText(again);
    }

    // Counts the rows of the cards, journal and collections tables together. One seeded card alone
    // makes this 1 in saveRefusals, and a failed receipt leaves it at 1.
    int rowsWritten() const
    {
        return TestEnv::count(schema::kCards) + TestEnv::count(schema::kJournal)
            + TestEnv::count(schema::kCollections);
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // Operator 0001 stays logged in unless a test logs in another.
        Session::logIn(QStringLiteral("0001"), QString());
        // Fixed so that the date and time columns of the collection record compare exactly.
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0)));
    }
    void cleanup()
    {
        // Order matters: the window goes before the dialogs it points to.
        w.reset();
        batchIssue.reset();
        cardEdit.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    // With one card of 20 seeded, the window opens with its title, its left position and the focus
    // in Edit1. Sex defaults to the first of two items, and the quick search uses the named combo,
    // text box and button. The list holds the one card, and footer 4 sums it to 20.
    void showsPrepared()
    {
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("新增储值卡"));
        QCOMPARE(w->property("mdiLeft").toInt(), 50);
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        QCOMPARE(ctl<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("男"));
        QCOMPARE(ctl<QComboBox>(w, "ComboBox2")->count(), 2);
        // The quick search's parts keep the window's own object names, so tests can reach them
        // either way.
        QCOMPARE(ctl<QuickSearch>(w, "quickSearch")->fieldChooser->objectName(), QStringLiteral("ComboBox3"));
        QCOMPARE(ctl<QuickSearch>(w, "quickSearch")->fieldChooser->currentText(), QStringLiteral("姓名"));
        QCOMPARE(ctl<QuickSearch>(w, "quickSearch")->searchText->objectName(), QStringLiteral("Edit8"));
        QCOMPARE(ctl<QuickSearch>(w, "quickSearch")->findButton->objectName(), QStringLiteral("BitBtn4"));
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh1")->objectName(), QStringLiteral("DBGridEh1"));
        QVERIFY(ctl<ListGrid>(w, "DBGridEh1")->isFooterVisible());
        QCOMPARE(dm->ADOQuery5->rowCount(), 1);
        QCOMPARE(dm->ADOQuery5->footerText(4), QStringLiteral("20"));
        // The receipt takes the shop name and footer from the settings, not from hidden boxes.
        QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("Edit7")) && !w->findChild<QLineEdit *>(QStringLiteral("Edit10")));
    }

    // Issues one card with keys alone, from card number to save. The settings turn on one direct
    // receipt at width 58, and operator 0002 holds only flag 6.
    void issuesACardWithTheKeyboardAlone()
    {
        env->writeSettings("[程序参数]\n打印小票=1\n预览=否\n份数=1\n宽度=58\n店铺名称=小店\n");
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银"), QString(), {6});
        Session::logIn(QStringLiteral("0002"), QString());
        TestEnv::addCard("1001", "20", "甲");
        openWindow();

        // The blanks around the number are dropped when Enter leaves the box, as the next check
        // shows.
        type(QStringLiteral(" 6200001 "));
        enter();
        QCOMPARE(ctl<QLineEdit>(w, "Edit1")->text(), QStringLiteral("6200001"));
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        type(QStringLiteral("王小明"));
        enter();
        QCOMPARE(focused(), QStringLiteral("ComboBox2"));
        // Enter on the sex combo moves on without changing it, so sex stays on the first item.
        enter();
        QCOMPARE(focused(), QStringLiteral("ComboBox1"));
        type(QStringLiteral("ACME"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit3"));
        type(QStringLiteral("100"));
        enter();
        // Leaving Edit3 copied 100 into Edit4.
        QCOMPARE(focused(), QStringLiteral("Edit4"));
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("100"));
        type(QStringLiteral("80")); // replaces the copied amount, which Enter selected
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit5"));
        type(QStringLiteral("pw"));
        enter();
        type(QStringLiteral("pw"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Memo1"));
        type(QStringLiteral("八折"));
        enter();
        QCOMPARE(focused(), QStringLiteral("BitBtn1"));
        // Nothing has been said yet; each Enter so far only moved the focus.
        QVERIFY(dialogs->messages.isEmpty());
        // While the success message is up, the card is committed: another
        // counter sees it and can write.
        QVariant seenElsewhere;
        bool otherCanWrite = false;
        // onMessage runs while the success message is showing. Reading through another connection
        // at that point shows the card was committed before the message appeared.
        dialogs->onMessage = [&](const ui::Message &) {
            seenElsewhere = TestEnv::scalarElsewhere(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = '6200001')"));
            otherCanWrite = TestEnv::anotherCounterCanWrite();
        };
        // Enter on the focused save button saves.
        enter();

        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], message("提示", "新增储值卡成功", ui::Icon::Information));
        // Amounts are stored times 10000: the 100 charged becomes 1000000, and the 80 received
        // becomes 800000.
        QCOMPARE(seenElsewhere.toLongLong(), 1000000);
        QVERIFY(otherCanWrite);
        // One concatenated row checks every holder field at once. Sex is the combo's first item,
        // and the password is stored as typed.
        QCOMPARE(TestEnv::scalar(R"(SELECT "卡号" || '|' || "金额" || '|' || "使用单位" || '|' || "姓名" || '|' || "性别" || '|' || "密码" || '|' || "备注" FROM "卡信息" WHERE "卡号" = '6200001')").toString(),
                 QStringLiteral("6200001|1000000|ACME|王小明|男|pw|八折"));
        // The collection row carries the logged-in operator 0002, the fixed clock's date and time,
        // and the remark.
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" || '|' || "类别" || '|' || "经手人" || '|' || "日期" || '|' || "时间" || '|' || "备注" FROM "收款记录")").toString(),
                 QStringLiteral("800000|新卡充值|0002|2024-06-01|09:30:00|八折"));
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" || '|' || "实收金额" || '|' || "操作类别" || '|' || "卡号" || '|' || "经手人" FROM "流水")").toString(),
                 QStringLiteral("1000000|800000|新卡充值|6200001|0002"));

        // The receipt, from the boxes as they were.
        QCOMPARE(dialogs->printed.size(), 1);
        // Width 58, one copy and preview off give exactly one receipt printed directly.
        QCOMPARE(dialogs->printed[0].title, QStringLiteral("新卡充值凭证"));
        QVERIFY(!dialogs->printed[0].preview);

        // The list and its footers show the new card.
        QCOMPARE(dm->ADOQuery5->rowCount(), 2);
        // Footer 1 counts the cards (2). Footer 4 sums the amounts: the seeded 20 plus the new 100
        // gives 120.
        QCOMPARE(dm->ADOQuery5->footerText(1), QStringLiteral("2"));
        QCOMPARE(dm->ADOQuery5->footerText(4), QStringLiteral("120"));

        // Ready for the next card: boxes empty, sex and organisation kept.
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        for (QLineEdit *box : {ctl<QLineEdit>(w, "Edit1"), ctl<QLineEdit>(w, "Edit2"), ctl<QLineEdit>(w, "Edit3"), ctl<QLineEdit>(w, "Edit4"), ctl<QLineEdit>(w, "Edit5"), ctl<QLineEdit>(w, "Edit6")})
            QVERIFY(box->text().isEmpty());
        QVERIFY(ctl<QPlainTextEdit>(w, "Memo1")->toPlainText().isEmpty());
        QCOMPARE(ctl<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("男"));
        QCOMPARE(ctl<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("ACME"));
    }

    // Leaving Edit1 checks the number against the stored cards at once, not only at save.
    void aNumberInUseIsRefusedOnLeavingTheBox()
    {
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        type(QStringLiteral("1001"));
        QTest::keyClick(ctl<QLineEdit>(w, "Edit1"), Qt::Key_Tab);
        // One error, the box emptied, and the focus kept in Edit1 so the number can be typed
        // again.
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], message("提示", "卡号重复！", ui::Icon::Error));
        QVERIFY(ctl<QLineEdit>(w, "Edit1")->text().isEmpty());
        QCOMPARE(focused(), QStringLiteral("Edit1"));

        // A click elsewhere leaves the box too; a free number sends the focus
        // to the name.
        type(QStringLiteral("1002"));
        // The click aimed at Edit5 still ends in Edit2, because leaving Edit1 with a free number
        // moves the focus there.
        QTest::mouseClick(ctl<QLineEdit>(w, "Edit5"), Qt::LeftButton);
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        // Still only the first message, since 1002 is free.
        QCOMPARE(dialogs->messages.size(), 1);
    }

    // Each row makes save fail at a different check. The rows follow the order in which the window
    // checks: "amounts first" has an empty number, yet it gets the amount message.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("numberAfter");
        // A blank first recharge is refused before the empty card number is looked at.
        QTest::newRow("amounts first") << "" << " " << "5" << "" << "" << "请填写正确的充值金额和实际收款金额！" << "Edit3" << "";
        QTest::newRow("number empty") << "  " << "5" << "5" << "" << "" << "卡号不能为空！" << "Edit1" << "";
        // The leading blank does not help, because " 1001" still matches the seeded 1001.
        QTest::newRow("number in use") << " 1001" << "5" << "5" << "" << "" << "卡号重复！" << "Edit1" << "";
        // Only the password refusal keeps the number; the number refusals empty Edit1.
        QTest::newRow("passwords differ") << "7" << "5" << "5" << "a" << "b" << "两次密码不一致！" << "Edit5" << "7";
    }
    // Every refusal shows one error, moves the focus to the box at fault, and writes nothing
    // beyond the seeded card.
    void saveRefusals()
    {
        QFETCH(QString, number);
        QFETCH(QString, first);
        QFETCH(QString, received);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        QFETCH(QString, numberAfter);
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        fill(number, first, received, password, again);
        ctl<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], message("提示", text, ui::Icon::Error));
        QCOMPARE(focused(), focus);
        QCOMPARE(ctl<QLineEdit>(w, "Edit1")->text(), numberAfter);
        QCOMPARE(rowsWritten(), 1);
    }

    // No card is seeded, so rowsWritten must stay 0. The non-number brings one message with
    // caption vadazored and no icon, quoting the text, and the box keeps what was typed.
    void anAmountThatIsNotANumberWritesNothing()
    {
        openWindow();
        fill(QStringLiteral("9"), QStringLiteral("1.2.3"), QStringLiteral("5"));
        ctl<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::None);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("1.2.3")));
        QCOMPARE(rowsWritten(), 0);
        QCOMPARE(ctl<QLineEdit>(w, "Edit3")->text(), QStringLiteral("1.2.3"));
    }

    // Edit4 takes only digits, '.' and '-' by key. From "1a2. -x5" the letters and the blank are
    // dropped, leaving "12.-5".
    void theAmountReceivedTakesOnlyAmountKeys()
    {
        openWindow();
        ctl<QLineEdit>(w, "Edit4")->setFocus();
        QTest::keyClicks(ctl<QLineEdit>(w, "Edit4"), QStringLiteral("1a2. -x5"));
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("12.-5"));
        // Editing keys still pass the filter.
        QTest::keyClick(ctl<QLineEdit>(w, "Edit4"), Qt::Key_Backspace);
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("12.-"));
        ctl<QLineEdit>(w, "Edit4")->insert(QStringLiteral("元")); // pasted or composed text is held to the same keys
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("12.-"));
        // The first recharge has no key filter; leaving it copies its text.
        ctl<QLineEdit>(w, "Edit3")->setFocus();
        QTest::keyClicks(ctl<QLineEdit>(w, "Edit3"), QStringLiteral("abc"));
        // The copy from Edit3 into Edit4 happens on leaving by Tab, and the copied text is not
        // held to Edit4's keys.
        QTest::keyClick(ctl<QLineEdit>(w, "Edit3"), Qt::Key_Tab);
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("abc"));
    }

    // Each row holds settings under the program-parameters section and the receipts expected.
    // Without a print setting nothing prints. Preview is on unless turned off. Two copies give two
    // receipts, width 120 prints, width 80 gives none, and zero copies give none.
    void receipts_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("preview");
        QTest::newRow("printing off by default") << QByteArray() << 0 << false;
        QTest::newRow("previewed twice") << QByteArray("打印小票=1\n份数=2\n") << 2 << true;
        QTest::newRow("direct on 120") << QByteArray("打印小票=1\n预览=否\n宽度=120\n") << 1 << false;
        QTest::newRow("unknown width") << QByteArray("打印小票=1\n宽度=80\n") << 0 << false;
        QTest::newRow("no copies") << QByteArray("打印小票=1\n份数=0\n") << 0 << false;
    }
    // Printing never changes the save: each row shows only the success text and stores one card.
    // Every receipt made carries the row's preview flag.
    void receipts()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, copies);
        QFETCH(bool, preview);
        env->writeSettings("[程序参数]\n" + settings);
        openWindow();
        fill(QStringLiteral("9"), QStringLiteral("50"), QStringLiteral("45"));
        ctl<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(dialogs->texts(), QStringList{"新增储值卡成功"});
        QCOMPARE(TestEnv::count(schema::kCards), 1);
        QCOMPARE(dialogs->printed.size(), copies);
        for (const auto &p : dialogs->printed)
            QCOMPARE(p.preview, preview);
    }

    // Two ways a receipt fails: the printer reports an error, or the copies setting is not a
    // number. The error shown must contain the printer's text or the bad value.
    void aFailingReceiptRollsTheCardBack_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("printError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("printer fails") << QByteArray("打印小票=1\n预览=否\n") << "打印机缺纸" << "打印机缺纸";
        QTest::newRow("copies not a number") << QByteArray("打印小票=1\n份数=两\n") << "" << "两";
    }
    // A failing receipt undoes the card. Only the seeded row remains, the list and its footer are
    // unchanged, and the boxes keep 9 and 45 as entered.
    void aFailingReceiptRollsTheCardBack()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, printError);
        QFETCH(QString, shown);
        env->writeSettings("[程序参数]\n" + settings);
        dialogs->printError = printError;
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        fill(QStringLiteral("9"), QStringLiteral("50"), QStringLiteral("45"));
        ctl<QPushButton>(w, "BitBtn1")->click();
        // Rolled back: no success message was ever shown, only the error.
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::None);
        QVERIFY(dialogs->messages[0].text.contains(shown));
        QCOMPARE(rowsWritten(), 1);
        QCOMPARE(dm->ADOQuery5->rowCount(), 1);
        QCOMPARE(dm->ADOQuery5->footerText(4), QStringLiteral("20"));
        QCOMPARE(ctl<QLineEdit>(w, "Edit1")->text(), QStringLiteral("9"));
        QCOMPARE(ctl<QLineEdit>(w, "Edit4")->text(), QStringLiteral("45"));
    }

    // A search on sex for 女 keeps one of the two seeded cards. Refresh and save then re-run that
    // same search instead of showing all cards.
    void searchRefreshAndSaveKeepTheSearch()
    {
        TestEnv::addCard("1001", "20", "甲", "", "男");
        TestEnv::addCard("1002", "30", "乙", "", "女");
        openWindow();
        // setEditText names the field by its caption.
        ctl<QuickSearch>(w, "quickSearch")->fieldChooser->setEditText(QStringLiteral("性别"));
        // Leaving the card number box sends the focus to the name box, even
        // towards the search text; the second try reaches it.
        ctl<QuickSearch>(w, "quickSearch")->searchText->setFocus();
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        ctl<QuickSearch>(w, "quickSearch")->searchText->setFocus();
        type(QStringLiteral("女"));
        enter(); // Enter in the search text searches; the focus stays
        QCOMPARE(focused(), QStringLiteral("Edit8"));
        // Only 1002 is female: one row, footer 30.
        QCOMPARE(dm->ADOQuery5->rowCount(), 1);
        QCOMPARE(dm->ADOQuery5->footerText(4), QStringLiteral("30"));

        TestEnv::addCard("1003", "5", "丙", "", "女");
        TestEnv::addCard("1004", "5", "丁", "", "男");
        // The refresh picks up 1003 but not the male 1004, giving 2 rows.
        ctl<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(dm->ADOQuery5->rowCount(), 2);

        fill(QStringLiteral("1005"), QStringLiteral("1"), QStringLiteral("1"));
        // The second sex item. The kept search matches the saved card, so the list grows to 3.
        ctl<QComboBox>(w, "ComboBox2")->setCurrentIndex(1);
        ctl<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(dm->ADOQuery5->rowCount(), 3);
        QCOMPARE(dm->ADOQuery5->footerText(1), QStringLiteral("3"));
        // Only the success message appears; the refresh after save raised none.
        QVERIFY(dialogs->messages.size() == 1);
    }

    // A search on a column the query rejects shows an error naming the column, and leaves the list
    // empty with no current row. Refresh repeats the same failing search and shows a second error.
    void aRejectedColumnEmptiesTheList()
    {
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        ctl<QuickSearch>(w, "quickSearch")->fieldChooser->setEditText(QStringLiteral("电话"));
        ctl<QuickSearch>(w, "quickSearch")->findButton->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("电话")));
        QCOMPARE(dm->ADOQuery5->rowCount(), 0);
        QCOMPARE(ctl<ListGrid>(w, "DBGridEh1")->currentRow(), -1);
        ctl<QPushButton>(w, "BitBtn5")->click(); // the refresh repeats the rejected search
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dm->ADOQuery5->rowCount(), 0);
    }

    // ComboBox1 reads the organisations only when its popup opens. It is empty before, then lists
    // each stored value once, with an empty item among them.
    void organisationsFillOnDropDown()
    {
        TestEnv::addCard("1001", "1", "", "", "男", "一车间");
        TestEnv::addCard("1002", "1", "", "", "男", "二车间");
        TestEnv::addCard("1003", "1", "", "", "男", "一车间");
        TestEnv::addCard("1004", "1", "", "", "男", QString());
        openWindow();
        QCOMPARE(ctl<QComboBox>(w, "ComboBox1")->count(), 0);
        ctl<QComboBox>(w, "ComboBox1")->setEditText(QStringLiteral("三车"));
        ctl<QComboBox>(w, "ComboBox1")->showPopup();
        QStringList items;
        for (int i = 0; i < ctl<QComboBox>(w, "ComboBox1")->count(); ++i)
            items << ctl<QComboBox>(w, "ComboBox1")->itemText(i);
        // The list is sorted before comparing, so the popup's own order is not tested.
        items.sort();
        QCOMPARE(items, (QStringList{"", "一车间", "二车间"}));
        // Filling the list keeps the text typed before the popup opened.
        QCOMPARE(ctl<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("三车"));
        ctl<QComboBox>(w, "ComboBox1")->hidePopup();
    }

    // Flag 12 of the logged-in operator is read at each double-click. It is refused while 0002
    // lacks the flag, and the edit dialog is shown once the table grants it, with no new login.
    void doubleClickNeedsTheEditPermissionNow()
    {
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银"), QString(), {6});
        Session::logIn(QStringLiteral("0002"), QString());
        openWindow();
        // Each showing of the card edit dialog, with what it was filled with.
        QStringList shown;
        // finished fires each time the edit dialog closes, so its count is the number of showings.
        QSignalSpy editShown(cardEdit.get(), &QDialog::finished);
        // Arms a one-shot callback that reads the modal's boxes into shown and closes it with
        // BitBtn3. It must be armed again before each double-click meant to open the dialog.
        auto closeWhenShown = [&] {
            windowtest::onNextModal([&](QWidget *modal) {
                shown << QStringList{cardEdit->oldNumber(), ctl<QLineEdit>(modal, "Edit1")->text(),
                                     ctl<QLineEdit>(modal, "Edit2")->text(), ctl<QLineEdit>(modal, "Edit3")->text(),
                                     ctl<QComboBox>(modal, "ComboBox2")->currentText(),
                                     ctl<QPlainTextEdit>(modal, "Memo1")->toPlainText()}
                             .join(u'|');
                ctl<QPushButton>(modal, "BitBtn3")->click();
            });
        };
        QTableView *view = ctl<ListGrid>(w, "DBGridEh1")->view();
        // A double-click on the empty list neither opens anything nor complains.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(dialogs->messages.isEmpty()); // an empty list: nothing at all

        // The number is stored with blanks around it to test trimming.
        TestEnv::addCard(" 1001 ", "20", "甲", "", "女", "一车间", "备");
        ctl<QPushButton>(w, "BitBtn5")->click();
        // Centre of row 0, column 1.
        const QPoint row0 = view->visualRect(dm->ADOQuery5->index(0, 1)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row0);
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], message("提示", "对不起！您没有修改或删除储值卡的权限!", ui::Icon::Error));
        QCOMPARE(editShown.count(), 0);

        // Grants flag 12 directly in the table.
        TestEnv::exec(R"(UPDATE "操作员" SET "12" = 1 WHERE "操作员" = '0002')");
        closeWhenShown();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row0);
        // Still only the one earlier refusal; this time no message.
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(editShown.count(), 1);
        // The trimmed number as old number and in the box; the holder fields as stored.
        QCOMPARE(shown, QStringList{QStringLiteral("1001|1001|一车间|甲|女|备")});

        // Enter in the list is not a double-click here.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(editShown.count(), 1);
    }

    // Both dialogs, shown modally from the window, re-run its list.
    void theDialogsRefreshTheList()
    {
        // The edit dialog, reached by double-click, renumbers 1001 to 2001. Once it closes, row 0
        // of the list shows the new number.
        TestEnv::addCard("1001", "20", "甲");
        openWindow();
        QTableView *view = ctl<ListGrid>(w, "DBGridEh1")->view();
        windowtest::onNextModal([&](QWidget *modal) {
            ctl<QLineEdit>(modal, "Edit1")->setText(QStringLiteral("2001"));
            ctl<QPushButton>(modal, "BitBtn1")->click();
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(dm->ADOQuery5->index(0, 1)).center());
        QCOMPARE(dialogs->texts(), QStringList{"卡信息修改成功！"});
        QCOMPARE(dm->ADOQuery5->rowCount(), 1);
        QCOMPARE(dm->ADOQuery5->text(0, 0), QStringLiteral("2001"));

        // Batch issue from BitBtn3 with these boxes adds three cards. At 10 each, the amount
        // footer goes from 20 to 50.
        windowtest::onNextModal([&](QWidget *modal) {
            ctl<QLineEdit>(modal, "Edit1")->setText(QStringLiteral("P"));
            ctl<QLineEdit>(modal, "Edit4")->setText(QStringLiteral("01"));
            ctl<QLineEdit>(modal, "Edit5")->setText(QStringLiteral("3"));
            ctl<QLineEdit>(modal, "Edit3")->setText(QStringLiteral("10"));
            ctl<QLineEdit>(modal, "Edit7")->setText(QStringLiteral("10"));
            ctl<QPushButton>(modal, "BitBtn1")->click();
        });
        ctl<QPushButton>(w, "BitBtn3")->click();
        QCOMPARE(dialogs->texts(), (QStringList{"卡信息修改成功！", "批量发卡完成！"}));
        // The dialog has closed after its own success message.
        QVERIFY(!batchIssue->isVisible());
        QCOMPARE(dm->ADOQuery5->rowCount(), 4);
        QCOMPARE(dm->ADOQuery5->footerText(4), QStringLiteral("50"));
    }

    // BitBtn3 shows the batch issue dialog modally under its caption, and its BitBtn2 closes it.
    // The window's BitBtn2 then closes the window, all without a message.
    void batchAndExit()
    {
        openWindow();
        QString shownCaption;
        windowtest::onNextModal([&](QWidget *modal) {
            shownCaption = modal->windowTitle();
            // The modal must be the very dialog lent to the window.
            QCOMPARE(modal, static_cast<QWidget *>(batchIssue.get()));
            ctl<QPushButton>(modal, "BitBtn2")->click();
        });
        ctl<QPushButton>(w, "BitBtn3")->click();
        QCOMPARE(shownCaption, QStringLiteral("批量发卡"));
        QVERIFY(!batchIssue->isVisible());
        ctl<QPushButton>(w, "BitBtn2")->click();
        QVERIFY(!w->isVisible());
        QVERIFY(dialogs->messages.isEmpty());
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestXinkafafang)
#include "tst_xinkafafang.moc"
