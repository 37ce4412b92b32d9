/*
 * Drives the card edit and delete dialog through its widgets against a fresh test database, and
 * checks both what it shows and what it writes. Each test seeds cards and journal rows with
 * arrange() and opens the card list the dialog is built on. It then fills the dialog through
 * setCard, as the calling window does, before showing it. ScriptedDialogs records every message
 * box and answers questions from a script, so the tests can check wording, icon and order. The
 * committed() helper reads through a second connection to pin down when data reached the database.
 * init and cleanup rebuild everything per test, log in operator 0002 and fix the clock so dated
 * rows are predictable.
 */
#include "base/apppaths.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "windows/cards/kaxiugaifrm.h"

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

// Presses Return in whichever widget has focus, which is how the dialog's Enter-to-next-field
// chain is driven.
void enter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Gives the focused widget's object name, or an empty string when nothing has focus, so a focus
// check fails as a mismatch rather than crashing.
QString focused()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// A value as another connection sees it: only what was committed.
QString committed(const QString &statement)
{
    // Stays empty when the open, the query or the first row fails, so a caller sees any failure as
    // a mismatch.
    QString value;
    {
        // Opened under its own connection name rather than the default, and scoped so this handle
        // is destroyed before removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("observer"));
        db.setDatabaseName(AppPaths::databaseFile());
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement) && q.next())
                value = q.value(0).toString();
        }
    }
    // Dropping the named connection lets the next call add it again under the same name.
    QSqlDatabase::removeDatabase(QStringLiteral("observer"));
    return value;
}

// The amount and amount received both get units, while name 甲, sex 男, unit 一车间, date and operator
// are fixed, so rows differ only in number, amount and remark.
void addJournal(const QString &number, qlonglong units, const QString &remark)
{
    TestEnv::exec(R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人")
                     VALUES (?, '甲', '男', ?, ?, '一车间', '新卡充值', ?, '2024-01-02', '08:00:00', '0001'))",
                  {units, remark, number, units});
}

// Joins number, name, sex, unit and remark of each journal row for the card in id order, rows
// separated by |; with no rows group_concat yields NULL, which reads back as an empty string.
QString journalOf(const QString &number)
{
    return TestEnv::scalar(R"(SELECT group_concat("卡号" || ',' || "姓名" || ',' || "性别" || ',' || "使用单位" || ',' || "备注", '|')
                              FROM (SELECT * FROM "流水" WHERE "卡号" = ? ORDER BY "id"))", {number})
        .toString();
}

// One card as number|amount|unit|name|sex|password|remark, or an empty string when no row has that
// number, which lets tests show a card is gone.
QString card(const QString &number)
{
    return TestEnv::scalar(R"(SELECT "卡号" || '|' || "金额" || '|' || "使用单位" || '|' || "姓名" || '|' || "性别" || '|' || "密码" || '|' || "备注" FROM "卡信息" WHERE "卡号" = ?)",
                           {number})
        .toString();
}

} // namespace

// The dialog and its list are built inside each test by arrange(), while init and cleanup own the
// environment, the scripted dialogs and the fixed clock around them.
class TestKaxiugai : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Records each message shown instead of displaying it, supplies scripted answers to questions,
    // and can run a hook while a message is up.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Tkaxiugai> d;

    // Card A (50, two journal rows) and card C (9, one row), listed.
    void arrange()
    {
        // Amounts go in as whole units and are stored times 10000: A's 50 reads back as 500000 in
        // every card() check.
        TestEnv::addCard(QStringLiteral("A"), QStringLiteral("50"), QStringLiteral("甲"), QStringLiteral("pw"),
                         QStringLiteral("男"), QStringLiteral("一车间"), QStringLiteral("老客户"));
        // C has no password, unit or remark, which card() shows as empty fields: C|90000||丙|男||.
        TestEnv::addCard(QStringLiteral("C"), QStringLiteral("9"), QStringLiteral("丙"));
        // Two rows for A and one for C, so a renumbering can be seen to move both of A's rows and
        // leave C's alone.
        addJournal(QStringLiteral("A"), 600000, QStringLiteral("开卡"));
        addJournal(QStringLiteral("A"), -100000, QStringLiteral("午餐"));
        addJournal(QStringLiteral("C"), 90000, QStringLiteral("开卡"));
        dm = std::make_unique<TDM1>();
        // The list must be open before the dialog is built on it; tests later read its first cell
        // to see whether it was re-run.
        QVERIFY(dm->ADOQuery5->open(cardlists::all()).ok());
        d = std::make_unique<Tkaxiugai>(*dm);
    }

    // As the new card window opens it for card A.
    void openForA(const QString &sex = QStringLiteral("男"))
    {
        // setCard takes number, unit, name, sex and remark in that order; amount and password are
        // not passed and the saves below keep them as stored.
        d->setCard(QStringLiteral("A"), QStringLiteral("一车间"), QStringLiteral("甲"), sex, QStringLiteral("老客户"));
        d->show();
        QApplication::setActiveWindow(d.get());
        // Focus checks only mean something in the active window, so the test waits for activation.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
    }

    QLineEdit *box(const char *name) { return ctl<QLineEdit>(d, name); }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // Operator 0002 is the one the deletion's collection row names as 经手人.
        Session::logIn(QStringLiteral("0002"), QString());
        // The deletion books its collection row with this date, checked as 2024-06-01.
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0)));
    }
    void cleanup()
    {
        // The dialog goes first, then the list it was built on, then the database environment, so
        // nothing outlives what it refers to.
        d.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        // An empty date-time releases the fixed clock for later tests.
        Clock::setFixedForTesting({});
    }

    // Showing refills the sex list and keeps the text the caller put in,
    // one the list does not hold too.
    void showsWhatTheCallerFilledIn_data()
    {
        // Rows cover both list entries, a value the list lacks and an empty one; each must come
        // back unchanged as the combo's current text.
        QTest::addColumn<QString>("sex");
        QTest::newRow("女") << "女";
        QTest::newRow("男") << "男";
        QTest::newRow("not in the list") << "未知";
        QTest::newRow("empty") << "";
    }
    void showsWhatTheCallerFilledIn()
    {
        QFETCH(QString, sex);
        arrange();
        // Shown twice with a cancel in between, to prove a second showing refills the sex list to
        // exactly two entries instead of appending.
        for (int showing = 0; showing < 2; ++showing) {
            openForA(sex);
            QCOMPARE(d->windowTitle(), QStringLiteral("卡信息修改/卡删除"));
            QComboBox *combo = ctl<QComboBox>(d, "ComboBox2");
            QCOMPARE(combo->count(), 2);
            QCOMPARE(combo->itemText(0), QStringLiteral("男"));
            QCOMPARE(combo->itemText(1), QStringLiteral("女"));
            QCOMPARE(combo->currentText(), sex);
            QCOMPARE(box("Edit1")->text(), QStringLiteral("A"));
            QCOMPARE(box("Edit2")->text(), QStringLiteral("一车间"));
            QCOMPARE(box("Edit3")->text(), QStringLiteral("甲"));
            QCOMPARE(ctl<QPlainTextEdit>(d, "Memo1")->toPlainText(), QStringLiteral("老客户"));
            QCOMPARE(focused(), QStringLiteral("Edit1"));
            // BitBtn3 hides the dialog; the checks after the loop show no message and an unchanged
            // card, so it writes nothing.
            ctl<QPushButton>(d, "BitBtn3")->click();
            QVERIFY(!d->isVisible());
        }
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(card(QStringLiteral("A")), QStringLiteral("A|500000|一车间|甲|男|pw|老客户"));
    }

    // Renumbering from the keyboard: the card and its journal rows take the
    // new number; the message comes after the commit, then the list shows
    // the new number and the dialog hides.
    void renumberingFromTheKeyboard()
    {
        arrange();
        openForA();
        box("Edit1")->selectAll();
        // The spaces around B are typed on purpose: the save trims them and writes the bare number
        // back into the box.
        QTest::keyClicks(box("Edit1"), QStringLiteral(" B "));
        // Enter goes from the number to the name box Edit3, not to Edit2; the order is Edit1,
        // Edit3, ComboBox2, Edit2, Memo1, BitBtn1.
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit3"));
        box("Edit3")->selectAll();
        windowtest::typeText(box("Edit3"), QStringLiteral("乙"));
        enter();
        QCOMPARE(focused(), QStringLiteral("ComboBox2"));
        // Index 1 is 女, so the sex changes too.
        ctl<QComboBox>(d, "ComboBox2")->setCurrentIndex(1);
        enter();
        QCOMPARE(focused(), QStringLiteral("Edit2"));
        box("Edit2")->selectAll();
        windowtest::typeText(box("Edit2"), QStringLiteral("二车间"));
        enter();
        QCOMPARE(focused(), QStringLiteral("Memo1"));
        enter(); // Enter in the remarks moves on instead of adding a line
        QCOMPARE(focused(), QStringLiteral("BitBtn1"));
        QCOMPARE(ctl<QPlainTextEdit>(d, "Memo1")->toPlainText(), QStringLiteral("老客户"));

        QString committedAtMessage;
        // Runs while the success message is up and reads card numbers through the second
        // connection; finding B there proves the commit came before the message.
        dialogs->onMessage = [&](const ui::Message &) {
            committedAtMessage = committed(QStringLiteral(R"(SELECT group_concat("卡号", ',') FROM "卡信息")"));
        };
        // Focus is on BitBtn1 now, so Enter saves.
        enter();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("卡信息修改成功！"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Information);
        QVERIFY(committedAtMessage.split(u',').contains(QStringLiteral("B")));
        QVERIFY(!d->isVisible());

        QCOMPARE(box("Edit1")->text(), QStringLiteral("B")); // trimmed and written back
        QCOMPARE(card(QStringLiteral("B")), QStringLiteral("B|500000|二车间|乙|女|pw|老客户"));
        QCOMPARE(card(QStringLiteral("A")), QString());
        // Both of A's journal rows now carry B and the new name, sex and unit, in their old order,
        // while C's row keeps 甲 although that was A's old name too, so rows are matched by number.
        QCOMPARE(journalOf(QStringLiteral("B")), QStringLiteral("B,乙,女,二车间,开卡|B,乙,女,二车间,午餐"));
        QCOMPARE(journalOf(QStringLiteral("A")), QString());
        QCOMPARE(journalOf(QStringLiteral("C")), QStringLiteral("C,甲,男,一车间,开卡"));
        // A renumbering books no collection row.
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        // The list's first cell now reads B, so it was re-run after the save.
        QCOMPARE(dm->ADOQuery5->text(0, 0), QStringLiteral("B"));

        // Saving without changes, opened again for the new number.
        d->setCard(QStringLiteral("B"), QStringLiteral("二车间"), QStringLiteral("乙"), QStringLiteral("女"), QStringLiteral("老客户"));
        d->show();
        ctl<QPushButton>(d, "BitBtn1")->click();
        QCOMPARE(dialogs->texts(), (QStringList{"卡信息修改成功！", "卡信息修改成功！"}));
        QCOMPARE(card(QStringLiteral("B")), QStringLiteral("B|500000|二车间|乙|女|pw|老客户"));
        // A save with nothing changed still reports success and adds no journal row: the count
        // stays at the three from arrange.
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("numberAfter");
        // Three spaces trim to nothing and are refused as an empty number; in both rows the number
        // box is left empty afterwards.
        QTest::newRow("empty") << "   " << "卡号不能为空！" << "";
        // " C" trims to C, the other card's number, so it is refused as taken.
        QTest::newRow("another card's") << " C" << "该卡号已经存在！" << "";
    }
    void saveRefusals()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(QString, numberAfter);
        arrange();
        openForA();
        box("Edit1")->setText(number);
        // The name is changed too, so the card check shows the refusal wrote nothing at all.
        box("Edit3")->setText(QStringLiteral("新名"));
        ctl<QPushButton>(d, "BitBtn1")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[0].text, text);
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(box("Edit1")->text(), numberAfter);
        QCOMPARE(focused(), QStringLiteral("Edit1"));
        QVERIFY(d->isVisible());
        QCOMPARE(card(QStringLiteral("A")), QStringLiteral("A|500000|一车间|甲|男|pw|老客户"));
        QCOMPARE(card(QStringLiteral("C")), QStringLiteral("C|90000||丙|男||"));
    }

    // A save whose statements fail is taken back whole; the dialog stays.
    void aFailingSaveKeepsTheDialogOpen()
    {
        arrange();
        openForA();
        // Any update to the journal table now aborts with this text; the card still reading A
        // afterwards shows nothing of the save was kept.
        TestEnv::exec(R"(CREATE TRIGGER "locked" BEFORE UPDATE ON "流水" BEGIN SELECT RAISE(ABORT, '流水被锁定'); END)");
        box("Edit1")->setText(QStringLiteral("B"));
        ctl<QPushButton>(d, "BitBtn1")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        // A database failure shows its error text under the caption vadazored with no icon, unlike
        // the 提示 captions of refusals.
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::None);
        QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("流水被锁定")));
        QVERIFY(d->isVisible());
        // The typed number stays in the box for another try.
        QCOMPARE(box("Edit1")->text(), QStringLiteral("B"));
        QCOMPARE(card(QStringLiteral("A")), QStringLiteral("A|500000|一车间|甲|男|pw|老客户"));
        QCOMPARE(card(QStringLiteral("B")), QString());
    }

    // The deletion acts on the card that was opened, whatever the number box
    // says, and books the balance it holds now.
    void deletionAfterAPaymentElsewhere()
    {
        arrange();
        openForA();
        // 355000 is 35.5 in stored units, 50 less the 14.5; the deletion must book this balance,
        // not the one present when the dialog opened.
        TestEnv::exec(R"(UPDATE "卡信息" SET "金额" = 355000 WHERE "卡号" = 'A')"); // another counter took 14.5
        // Changing the number box to C must not turn the deletion onto card C.
        box("Edit1")->setText(QStringLiteral("C"));

        // Only the first confirmation is scripted as Cancel; the second click gets no scripted
        // answer, and the checks after it show the deletion went ahead.
        dialogs->answers = {ui::Answer::Cancel};
        ctl<QPushButton>(d, "BitBtn4")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("删除询问"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("确实删除本卡号？该操作不可恢复！"));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Question);
        QCOMPARE(dialogs->messages[0].buttons, ui::Buttons::OkCancel);
        // Cancelling leaves both cards, writes no collection row and keeps the dialog open.
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        QVERIFY(d->isVisible());

        ctl<QPushButton>(d, "BitBtn4")->click();
        QCOMPARE(dialogs->texts(), (QStringList{"确实删除本卡号？该操作不可恢复！", "确实删除本卡号？该操作不可恢复！", "卡号删除成功！"}));
        QCOMPARE(dialogs->messages[2].caption, QStringLiteral("提示"));
        QCOMPARE(dialogs->messages[2].icon, ui::Icon::Information);
        QVERIFY(!d->isVisible());
        QCOMPARE(card(QStringLiteral("A")), QString());
        QCOMPARE(journalOf(QStringLiteral("A")), QString());
        QCOMPARE(card(QStringLiteral("C")), QStringLiteral("C|90000||丙|男||"));
        QCOMPARE(journalOf(QStringLiteral("C")), QStringLiteral("C,甲,男,一车间,开卡"));
        // The deletion's collection row holds remark 删除储值卡, the balance at deletion as a negative
        // amount (-355000), the operator from init and the fixed date.
        QCOMPARE(TestEnv::scalar(R"(SELECT "备注" || '|' || "金额" || '|' || "类别" || '|' || "经手人" || '|' || "日期" FROM "收款记录")").toString(),
                 QStringLiteral("删除储值卡|-355000|旧卡充值|0002|2024-06-01"));
        // The list was re-run and holds only card C.
        QCOMPARE(dm->ADOQuery5->rowCount(), 1);
        QCOMPARE(dm->ADOQuery5->text(0, 0), QStringLiteral("C"));
    }

    // The card went (or was renumbered) at another counter after the dialog
    // opened: nothing is written, the dialog says so and shows the list as
    // it is.
    void aCardThatWentMeanwhile_data()
    {
        QTest::addColumn<QString>("button");
        // Run once for save and once for delete, on a card renumbered behind the dialog.
        QTest::newRow("save") << "BitBtn1";
        QTest::newRow("delete") << "BitBtn4";
    }
    void aCardThatWentMeanwhile()
    {
        QFETCH(QString, button);
        arrange();
        openForA();
        // Renaming A to A2 outside the dialog makes the opened number vanish without removing any
        // row.
        TestEnv::exec(R"(UPDATE "卡信息" SET "卡号" = 'A2' WHERE "卡号" = 'A')");
        ctl<QPushButton>(d, qPrintable(button))->click();
        const QString last = dialogs->lastText();
        // The message quotes the number the dialog was opened with.
        QVERIFY2(last.contains(QStringLiteral("“A”已不存在")), qPrintable(last));
        QCOMPARE(dialogs->messages.back().icon, ui::Icon::Error);
        QVERIFY(!d->isVisible());
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        // Counts are unchanged and the list shows A2, so it was re-run after the refusal.
        QCOMPARE(dm->ADOQuery5->text(0, 0), QStringLiteral("A2"));
    }

    void aFailingDeletionLeavesEverything()
    {
        arrange();
        openForA();
        // Deleting journal rows now aborts, so the deletion fails after its confirmation.
        TestEnv::exec(R"(CREATE TRIGGER "locked" BEFORE DELETE ON "流水" BEGIN SELECT RAISE(ABORT, '流水被锁定'); END)");
        ctl<QPushButton>(d, "BitBtn4")->click();
        // Two messages: the delete question, which gets no scripted answer, then the database
        // error.
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages[1].caption, QStringLiteral("vadazored"));
        QVERIFY(dialogs->messages[1].text.contains(QStringLiteral("流水被锁定")));
        QVERIFY(d->isVisible());
        // The two cards, all three journal rows and the empty collection table show that nothing
        // of the deletion was kept.
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
    }
};

// Builds the QApplication that focus and window activation need, then runs every private slot as a
// test.
QTEST_MAIN(TestKaxiugai)
#include "tst_kaxiugai.moc"
