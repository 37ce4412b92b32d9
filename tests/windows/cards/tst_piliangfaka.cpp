/*
 * Exercises the batch card issuing dialog: its key filters, the copy of the first recharge into
 * the amount received, the Enter chain, its refusals, and the rows a batch writes. Each test opens
 * the card list, builds the dialog on it and shows it through openDialog. showAgain reshows the
 * same instance, which is how the tests check that each showing starts empty. ScriptedDialogs
 * records message boxes and progress displays and can cancel progress at a set value.
 * committedCards counts cards over a second connection to show a batch is committed before its
 * success message.
 */
#include "base/apppaths.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "windows/cards/puliangfakafrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Presses Return in the focused widget to step along the dialog's field chain.
void enter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Gives the focused widget's object name, or an empty string when none has focus.
QString focused()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Cards as another connection sees them: only what was committed.
int committedCards()
{
    // A value of -1 marks a failed open or query, which no real count can match.
    int n = -1;
    {
        // Opened under its own connection name and scoped, so this handle is destroyed before
        // removeDatabase drops the name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("observer"));
        db.setDatabaseName(AppPaths::databaseFile());
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("observer"));
    return n;
}

// Total rows across cards, journal and collections: zero means a refusal wrote nothing anywhere,
// and one is just the card seeded before a failed batch.
int rowsWritten()
{
    return TestEnv::count(schema::kCards) + TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections);
}

// Edit1 through Edit10, each checked to be empty after every showing and after a completed batch.
const char *const kBoxes[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10"};

} // namespace

class TestPiliangfaka : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Tpiliangfaka> d;

    // The dialog as the new card window leaves it: its list open, the
    // dialog shown.
    void openDialog()
    {
        // The list is opened before the dialog is built on it; its row count later shows it was
        // re-run after a batch.
        dm = std::make_unique<TDM1>();
        QVERIFY(dm->ADOQuery5->open(cardlists::all()).ok());
        d = std::make_unique<Tpiliangfaka>(*dm);
        showAgain();
    }
    void showAgain()
    {
        d->show();
        QApplication::setActiveWindow(d.get());
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
    }

    QLineEdit *box(const char *name) { return ctl<QLineEdit>(d, name); }

    // Fills a valid batch: prefix in Edit1, start number in Edit4, count in Edit5, first recharge
    // in Edit3, amount received in Edit7 and matching passwords in Edit10 and Edit9, leaving Edit2
    // alone; setText moves no focus, so Edit7 keeps its own value.
    void fill(const QString &prefix, const QString &start, const QString &count, const QString &first = QStringLiteral("100"),
              const QString &received = QStringLiteral("80"))
    {
        box("Edit1")->setText(prefix);
        box("Edit4")->setText(start);
        box("Edit5")->setText(count);
        box("Edit8")->setText(QStringLiteral("王五"));
        box("Edit6")->setText(QStringLiteral("二车间"));
        box("Edit3")->setText(first);
        box("Edit7")->setText(received);
        box("Edit10")->setText(QStringLiteral("pw"));
        box("Edit9")->setText(QStringLiteral("pw"));
        ctl<QPlainTextEdit>(d, "Memo1")->setPlainText(QStringLiteral("团购"));
    }

    void save() { ctl<QPushButton>(d, "BitBtn1")->click(); }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(QStringLiteral("0001"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0)));
    }
    void cleanup()
    {
        d.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    void everyShowingStartsEmpty()
    {
        openDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("批量发卡"));
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        fill(QStringLiteral("VIP"), QStringLiteral("1"), QStringLiteral("2"));
        box("Edit2")->setText(QStringLiteral("X"));
        ctl<QComboBox>(d, "ComboBox2")->setCurrentIndex(1);
        ctl<QPushButton>(d, "BitBtn2")->click(); // 退出 only hides it
        QVERIFY(!d->isVisible());

        // Shown again, every box and the remark are empty, the sex is back on 男, and the cancelled
        // showing wrote nothing.
        showAgain();
        for (const char *name : kBoxes)
            QVERIFY2(box(name)->text().isEmpty(), name);
        QVERIFY(ctl<QPlainTextEdit>(d, "Memo1")->toPlainText().isEmpty());
        QComboBox *sex = ctl<QComboBox>(d, "ComboBox2");
        QCOMPARE(sex->count(), 2);
        QCOMPARE(sex->itemText(0), QStringLiteral("男"));
        QCOMPARE(sex->itemText(1), QStringLiteral("女"));
        QCOMPARE(sex->currentText(), QStringLiteral("男"));
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        QCOMPARE(rowsWritten(), 0);
    }

    void keyFiltersAndMinusRefusals()
    {
        openDialog();
        box("Edit4")->setFocus();
        // Letters, minus, dot and space are dropped as they are typed: "1a-2.b 3" leaves 123.
        QTest::keyClicks(box("Edit4"), QStringLiteral("1a-2.b 3"));
        QCOMPARE(box("Edit4")->text(), QStringLiteral("123"));
        box("Edit4")->insert(QStringLiteral("四")); // pasted text is held to digits too
        QCOMPARE(box("Edit4")->text(), QStringLiteral("123"));
        QTest::keyClick(box("Edit4"), Qt::Key_Backspace);
        QCOMPARE(box("Edit4")->text(), QStringLiteral("12"));

        // A lone "-" in the count or the first recharge is refused at once.
        box("Edit5")->setFocus();
        // A lone minus in the count is refused with a message at once, and the box is emptied with
        // focus kept there.
        QTest::keyClicks(box("Edit5"), QStringLiteral("-"));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("发卡数量不能为负！"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(box("Edit5")->text(), QString());
        QCOMPARE(focused(), QStringLiteral("Edit5"));
        // "5x-" leaves "5-": the letter is dropped, but a minus after a digit is not alone and
        // gets through.
        QTest::keyClicks(box("Edit5"), QStringLiteral("5x-"));
        QCOMPARE(box("Edit5")->text(), QStringLiteral("5-"));

        box("Edit3")->setFocus();
        QTest::keyClicks(box("Edit3"), QStringLiteral("-"));
        // The first recharge refuses a lone minus the same way, with its own message after the
        // count's.
        QCOMPARE(dialogs->texts(), (QStringList{"发卡数量不能为负！", "金额不能为负！"}));
        QCOMPARE(box("Edit3")->text(), QString());
        QCOMPARE(focused(), QStringLiteral("Edit3"));
        // "1元.5" leaves 1.5: unlike the start number, the first recharge keeps a decimal point.
        windowtest::typeText(box("Edit3"), QStringLiteral("1元.5"));
        QCOMPARE(box("Edit3")->text(), QStringLiteral("1.5"));

        // Leaving the first recharge copied it; the amount received takes a
        // minus without a word.
        box("Edit7")->setFocus();
        QCOMPARE(box("Edit7")->text(), QStringLiteral("1.5"));
        box("Edit7")->clear();
        QTest::keyClicks(box("Edit7"), QStringLiteral("-"));
        QCOMPARE(box("Edit7")->text(), QStringLiteral("-"));
        // Still two messages, so the minus in Edit7 was accepted without one.
        QCOMPARE(dialogs->messages.size(), 2);
    }

    void leavingTheFirstRechargeCopiesItEveryTime()
    {
        openDialog();
        box("Edit3")->setFocus();
        // Tab out of Edit3 copies its 100 into Edit7.
        QTest::keyClicks(box("Edit3"), QStringLiteral("100"));
        QTest::keyClick(box("Edit3"), Qt::Key_Tab);
        QCOMPARE(box("Edit7")->text(), QStringLiteral("100"));
        QTest::keyClicks(box("Edit7"), QStringLiteral("80")); // Tab selected the copy
        QCOMPARE(box("Edit7")->text(), QStringLiteral("80"));
        // Coming back by mouse and appending 0 makes 1000; clicking Edit8 overwrites the 80 typed
        // into Edit7, so each exit copies again, not only the first.
        box("Edit3")->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(box("Edit3"), Qt::Key_End);
        QTest::keyClicks(box("Edit3"), QStringLiteral("0"));
        QTest::mouseClick(box("Edit8"), Qt::LeftButton);
        QCOMPARE(box("Edit7")->text(), QStringLiteral("1000"));
    }

    // The whole batch from the keyboard; the success message comes once the
    // batch is committed, with the start number box holding the next number.
    void aBatchFromTheKeyboard()
    {
        // Card 1001 does not clash with VIP0098 to VIP0100 because the numbers carry the prefix;
        // it makes the committed count 4, not 3.
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("20"));
        openDialog();
        // Typed in Enter order: VIP as prefix, nothing in the second field, 0098 as start and 3 as
        // count; focus ends on Edit8.
        for (const QString &text : {QStringLiteral("VIP"), QString(), QStringLiteral("0098"), QStringLiteral("3")}) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            enter();
        }
        QCOMPARE(focused(), QStringLiteral("Edit8"));
        windowtest::typeText(QApplication::focusWidget(), QStringLiteral("王五"));
        enter();
        QCOMPARE(focused(), QStringLiteral("ComboBox2"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit6"));
        windowtest::typeText(QApplication::focusWidget(), QStringLiteral("二车间"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit3"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit7"));
        QCOMPARE(box("Edit7")->text(), QStringLiteral("100"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("80"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit10"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit9"));
        // The repeated password carries a trailing space, yet the batch goes through.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw "));
        enter();
        QCOMPARE(focused(), QStringLiteral("Memo1"));
        windowtest::typeText(QApplication::focusWidget(), QStringLiteral("团购"));
        enter();
        QCOMPARE(focused(), QStringLiteral("BitBtn1"));
        QCOMPARE(ctl<QPlainTextEdit>(d, "Memo1")->toPlainText(), QStringLiteral("团购"));
        QVERIFY(dialogs->messages.isEmpty());

        QString startAtMessage;
        int committedAtMessage = -1;
        // While the success message is up, the start box and the second connection are read, to
        // fix the order of writing, committing and messaging.
        dialogs->onMessage = [&](const ui::Message &) {
            startAtMessage = box("Edit4")->text();
            committedAtMessage = committedCards();
        };
        enter();

        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("批量发卡完成！"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Information);
        // 101 is the number after the last issued card, 0100, written back without its leading
        // zero.
        QCOMPARE(startAtMessage, QStringLiteral("101"));
        QCOMPARE(committedAtMessage, 4);
        QVERIFY(!d->isVisible());
        // The re-run list holds the seeded card and the three new ones.
        QCOMPARE(dm->ADOQuery5->rowCount(), 4);
        for (const char *name : kBoxes)
            QVERIFY2(box(name)->text().isEmpty(), name);

        // The start's digits count up with their width kept: 0098, 0099, 0100, each after the
        // prefix.
        QCOMPARE(TestEnv::scalar(R"(SELECT group_concat("卡号", ',') FROM (SELECT "卡号" FROM "卡信息" WHERE "卡号" LIKE 'VIP%' ORDER BY "id"))").toString(),
                 QStringLiteral("VIP0098,VIP0099,VIP0100"));
        // The passwords were trimmed before they were compared and stored.
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "金额" = 1000000 AND "密码" = 'pw' AND "姓名" = '王五'
                                     AND "性别" = '男' AND "使用单位" = '二车间' AND "备注" = '团购')").toInt(), 3);
        // The first recharge of 100 is stored as 1000000 and 80 received as 800000; the single
        // collection row sums the received amounts, 3 × 800000 = 2400000.
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "流水" WHERE "金额" = 1000000 AND "实收金额" = 800000)").toInt(), 3);
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" FROM "收款记录")").toLongLong(), 2400000LL);

        // The next batch, in the dialog shown again.
        showAgain();
        // Prefix B, start 7, two cards: six cards in all and a second collection row, one per
        // batch.
        fill(QStringLiteral("B"), QStringLiteral("7"), QStringLiteral("2"));
        save();
        QCOMPARE(dialogs->texts(), (QStringList{"批量发卡完成！", "批量发卡完成！"}));
        QCOMPARE(TestEnv::count(schema::kCards), 6);
        QCOMPARE(TestEnv::count(schema::kCollections), 2);
        QCOMPARE(dm->ADOQuery5->rowCount(), 6);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // The start is checked first of all, even before this row's mismatched passwords; a blank
        // start is trimmed and refused as missing.
        QTest::newRow("start, before all") << " " << "" << "" << "" << "x" << "请输入起始卡号！" << "Edit4";
        // A count of only spaces trims to nothing and is refused as missing.
        QTest::newRow("count, trimmed") << "1" << "  " << "5" << "5" << "pw" << "请输入发卡数量！" << "Edit5";
        QTest::newRow("negative count") << "1" << "-5" << "5" << "5" << "pw" << "发卡数量不能为负！" << "Edit5";
        QTest::newRow("first recharge") << "1" << "3" << "" << "5" << "pw" << "请输入首次充值金额！" << "Edit3";
        QTest::newRow("received") << "1" << "3" << "5" << " " << "pw" << "请输入实收金额！" << "Edit7";
        // PW against pw is refused, so the comparison is case-sensitive, and focus goes back to
        // the first password box, Edit10.
        QTest::newRow("passwords") << "1" << "3" << "5" << "5" << "PW" << "两次密码不一致！" << "Edit10";
    }
    void refusals()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(QString, received);
        QFETCH(QString, again);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        openDialog();
        fill(QStringLiteral("P"), start, count, first, received);
        box("Edit9")->setText(again);
        save();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, text);
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(focused(), focus);
        // The start and count boxes are written back trimmed, even on a refusal.
        QCOMPARE(box("Edit4")->text(), start.trimmed());
        QCOMPARE(box("Edit5")->text(), count.trimmed());
        QVERIFY(d->isVisible());
        QCOMPARE(rowsWritten(), 0);
    }

    // A batch that fails leaves nothing behind, says why, and empties the
    // start number; the rest stays for another try.
    void aFailedBatchLeavesNothing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("shown");
        // With VIP0399 seeded, 400 cards from 0098 hit it as the 302nd card, 0098 + 301; the
        // expected text is empty, so only a non-empty message is required.
        QTest::newRow("number in use mid-batch") << "0098" << "400" << "100" << "";
        // 2147483648 is one past the largest signed 32-bit integer.
        QTest::newRow("start beyond the range") << "2147483648" << "1" << "100" << "超出范围";
        // A fractional count and a malformed amount get past the up-front refusals and fail while
        // the batch runs, under the vadazored caption.
        QTest::newRow("count not whole") << "0098" << "2.5" << "100" << "不是有效的整数";
        QTest::newRow("amount not a number") << "0098" << "3" << "1.2.3" << "1.2.3";
    }
    void aFailedBatchLeavesNothing()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, first);
        QFETCH(QString, shown);
        TestEnv::addCard(QStringLiteral("VIP0399"), QStringLiteral("20"));
        openDialog();
        fill(QStringLiteral("VIP"), start, count, first);
        save();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::None);
        QVERIFY(!dialogs->messages[0].text.isEmpty());
        QVERIFY2(dialogs->messages[0].text.contains(shown), qPrintable(dialogs->messages[0].text));
        // Only the seeded card remains, counted both here and over the second connection, so no
        // part of the batch was kept.
        QCOMPARE(rowsWritten(), 1);
        QCOMPARE(committedCards(), 1);
        QVERIFY(d->isVisible());
        // Only the start box is emptied; the count, prefix and first recharge keep what was typed.
        QCOMPARE(box("Edit4")->text(), QString());
        QCOMPARE(box("Edit5")->text(), count);
        QCOMPARE(box("Edit1")->text(), QStringLiteral("VIP"));
        QCOMPARE(box("Edit3")->text(), first);

        // Another start number, and the batch goes through.
        box("Edit4")->setText(QStringLiteral("1000"));
        box("Edit5")->setText(QStringLiteral("3"));
        box("Edit3")->setText(QStringLiteral("100"));
        save();
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages[1].text, QStringLiteral("批量发卡完成！"));
        QCOMPARE(TestEnv::count(schema::kCards), 4);
    }

    void countZeroBooksAnEmptyCollection()
    {
        openDialog();
        // An empty prefix and a count of 0.
        fill(QString(), QStringLiteral("1"), QStringLiteral("0"));
        save();
        // Count 0 still reports success and books one collection row of 0, with no cards or
        // journal rows.
        QCOMPARE(dialogs->texts(), QStringList{"批量发卡完成！"});
        QCOMPARE(TestEnv::count(schema::kCards), 0);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(TestEnv::scalar(R"(SELECT "金额" FROM "收款记录")").toLongLong(), 0LL);
    }

    // More than a thousand cards show a progress display; cancelling it
    // takes the whole batch back.
    void largeBatchesShowProgressAndCanBeCancelled()
    {
        openDialog();
        // Exactly 1000 cards show no progress display; the display starts above a thousand.
        fill(QStringLiteral("K"), QStringLiteral("0001"), QStringLiteral("1000"));
        save();
        QVERIFY(dialogs->progressShown.isEmpty());
        QCOMPARE(TestEnv::count(schema::kCards), 1000);

        showAgain();
        // 1001 cards: one display with total 1001, reporting 1000 and then the final 1001.
        fill(QStringLiteral("L"), QStringLiteral("0001"), QStringLiteral("1001"));
        save();
        QCOMPARE(dialogs->progressShown.size(), 1);
        QCOMPARE(dialogs->progressShown[0].caption, QStringLiteral("批量发卡"));
        QCOMPARE(dialogs->progressShown[0].total, 1001);
        QCOMPARE(dialogs->progressValues, (QList<qint64>{1000, 1001}));
        QCOMPARE(TestEnv::count(schema::kCards), 2001);

        showAgain();
        dialogs->clear();
        // Cancels when progress reaches 2000 of 2500.
        dialogs->cancelProgressAt = 2000;
        fill(QStringLiteral("M"), QStringLiteral("0001"), QStringLiteral("2500"));
        save();
        // Progress was reported at 1000 and 2000, then stopped.
        QCOMPARE(dialogs->progressValues, (QList<qint64>{1000, 2000}));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("取消")));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Information);
        // The counts are as before this batch, 2001 cards and journal rows and two collection
        // rows, so the 2000 cards already written were taken back.
        QCOMPARE(TestEnv::count(schema::kCards), 2001);
        QCOMPARE(TestEnv::count(schema::kJournal), 2001);
        QCOMPARE(TestEnv::count(schema::kCollections), 2);
        QVERIFY(d->isVisible());
        QCOMPARE(box("Edit4")->text(), QStringLiteral("0001")); // ready to run it again
        QCOMPARE(box("Edit1")->text(), QStringLiteral("M"));

        // With cancelling off, the form still filled in runs the whole batch: 2001 + 2500 = 4501
        // cards, the highest numbered M2500.
        dialogs->cancelProgressAt = -1;
        save();
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages[1].text, QStringLiteral("批量发卡完成！"));
        QCOMPARE(TestEnv::count(schema::kCards), 4501);
        QCOMPARE(TestEnv::scalar(R"(SELECT MAX("卡号") FROM "卡信息" WHERE "卡号" LIKE 'M%')").toString(), QStringLiteral("M2500"));
    }
};

QTEST_MAIN(TestPiliangfaka)
#include "tst_piliangfaka.moc"
