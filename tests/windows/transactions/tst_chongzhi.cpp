#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/schema.h"
#include "domain/transactions/cardrecharge.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/listgrid.h"
#include "widgets/picklist.h"
#include "widgets/quicksearch.h"
#include "windows/transactions/chongzhifrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using windowtest::cashierPresses;
using windowtest::cashierTypes;
using windowtest::readerSwipes;

namespace {

// What a printed slip shows after one of its labels.
QString printedAfter(const QStringList &texts, const QString &label)
{
    const qsizetype at = texts.indexOf(label);
    return at < 0 ? QStringLiteral("(no %1)").arg(label) : texts.value(at + 1);
}

} // namespace

class TestChongzhi : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<Tchongzhi> m_window;

    CardRecord card(const QString &number) { return CardStore::find(number).value().value(); }

    void swipe(const QString &number)
    {
        ctl<QLineEdit>(m_window, "Edit1")->setFocus();
        ctl<QLineEdit>(m_window, "Edit1")->clear();
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit1"), number);
        QTest::keyClick(ctl<QLineEdit>(m_window, "Edit1"), Qt::Key_Return);
    }
    void type(const QString &text) { windowtest::typeText(QApplication::focusWidget(), text); }
    void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    void replace(const QString &text)
    {
        auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(box);
        box->selectAll();
        type(text);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(QStringLiteral("0001"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(9, 8, 7)));
        TestEnv::addCard(QStringLiteral("7001"), QStringLiteral("20.5"), QStringLiteral("赵敏"), QStringLiteral("1"),
                         QStringLiteral("女"), QStringLiteral("工会"), QStringLiteral("旧备注"));
        TestEnv::addCard(QStringLiteral("7002"), QStringLiteral("0.5"), QStringLiteral("张三"));
        m_dm = std::make_unique<TDM1>();
        m_window = std::make_unique<Tchongzhi>(*m_dm);
        m_window->show();
        m_window->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
    }
    void cleanup()
    {
        m_window.reset();
        m_dm.reset();
        m_dialogs.reset();
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // Recharge 100 for 80 received, holder data corrected on the way, with the
    // keyboard only.
    void keyboardOnlyRechargeWithDiscount()
    {
        m_env->writeSettings(QStringLiteral("[程序参数]\n打印小票=1\n预览=是\n份数=2\n").toUtf8());
        swipe(QStringLiteral("7001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("20.5"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("赵敏"));
        QCOMPARE(ctl<QComboBox>(m_window, "ComboBox2")->currentText(), QStringLiteral("女"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("工会"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));

        ctl<QLineEdit>(m_window, "Edit7")->setFocus();
        replace(QStringLiteral("赵敏敏"));
        enter();
        QCOMPARE(QApplication::focusWidget(), ctl<QComboBox>(m_window, "ComboBox2"));
        enter();
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit2"));
        replace(QStringLiteral("后勤处"));
        enter();
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));
        type(QStringLiteral("100"));
        enter();
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit5"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), QStringLiteral("100"));
        replace(QStringLiteral("80"));
        enter();
        QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(m_window, "BitBtn4"));
        // While the success message is up, the recharge is committed: another
        // counter sees it and can write.
        QString seenElsewhere;
        bool otherCanWrite = false;
        m_dialogs->onMessage = [&](const ui::Message &) {
            seenElsewhere = TestEnv::scalarElsewhere(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = '7001')")).toString();
            otherCanWrite = TestEnv::anotherCounterCanWrite();
        };
        enter();

        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("充值成功！")});
        QCOMPARE(seenElsewhere, QStringLiteral("1205000"));
        QVERIFY(otherCanWrite);
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        const CardRecord c = card(QStringLiteral("7001"));
        QCOMPARE(c.balance.toString(), QStringLiteral("120.5"));
        QCOMPARE(c.name, QStringLiteral("赵敏敏"));
        QCOMPARE(c.organisation, QStringLiteral("后勤处"));
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "实收金额" || '|' || "金额" || '|' || "姓名" || '|' || "使用单位" || '|' || "操作类别" FROM "流水")")).toString(),
                 QStringLiteral("800000|1000000|赵敏敏|后勤处|旧卡充值"));
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" || '|' || "类别" || '|' || "经手人" FROM "收款记录")")).toString(),
                 QStringLiteral("800000|旧卡充值|0001"));
        
        QCOMPARE(m_dialogs->printed.size(), 2); // two copies, previewed one after the other
        QVERIFY(m_dialogs->printed[0].preview && m_dialogs->printed[1].preview);
        QCOMPARE(m_dialogs->printed[0].title, QStringLiteral("旧卡充值凭证"));
        QVERIFY(m_dialogs->printed[0].document.texts.contains(QStringLiteral("120.5"))); // the new balance
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));
    }

    // The received amount follows the recharge amount whenever that box
    // loses the focus.
    void receivedFollowsRechargeAmount()
    {
        swipe(QStringLiteral("7001"));
        ctl<QLineEdit>(m_window, "Edit5")->setFocus();
        type(QStringLiteral("70"));
        ctl<QLineEdit>(m_window, "Edit4")->setFocus();
        type(QStringLiteral("90"));
        ctl<QPlainTextEdit>(m_window, "Memo1")->setFocus(); // a click elsewhere
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), QStringLiteral("90"));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no number") << "" << "10" << "卡号不能为空!" << "Edit1";
        QTest::newRow("no amount") << "7001" << "" << "本次充值金额不能为空!" << "Edit4";
    }
    void checks()
    {
        QFETCH(QString, number);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        if (!number.isEmpty())
            swipe(number);
        ctl<QLineEdit>(m_window, "Edit4")->setText(amount);
        ctl<QLineEdit>(m_window, "Edit5")->setText(amount);
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    // A number typed without Enter is looked up first, not recharged blind;
    // the amount typed before any card was shown is not for that card.
    void unlookedNumberIsLookedUpFirst()
    {
        ctl<QLineEdit>(m_window, "Edit1")->setText(QStringLiteral("7002"));
        ctl<QLineEdit>(m_window, "Edit4")->setText(QStringLiteral("10"));
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("张三"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QString());
        QCOMPARE(TestEnv::count(schema::kJournal), 0);

        ctl<QLineEdit>(m_window, "Edit4")->setText(QStringLiteral("10"));
        ctl<QLineEdit>(m_window, "Edit1")->setText(QStringLiteral("nope"));
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("此卡号不存在!")});
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
    }

    // A failing receipt or an unusable received amount: nothing is written.
    void failuresWriteNothing()
    {
        swipe(QStringLiteral("7001"));
        ctl<QLineEdit>(m_window, "Edit4")->setText(QStringLiteral("100"));
        ctl<QLineEdit>(m_window, "Edit5")->setText(QString());
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::None);

        m_env->writeSettings(QStringLiteral("[程序参数]\n打印小票=1\n预览=否\n份数=abc\n").toUtf8());
        m_dialogs->clear();
        ctl<QLineEdit>(m_window, "Edit5")->setText(QStringLiteral("100"));
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        // Rolled back: no success message was ever shown, only the error.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QVERIFY(m_dialogs->messages[0].text.contains(QStringLiteral("abc")));

        QCOMPARE(card(QStringLiteral("7001")).balance.toString(), QStringLiteral("20.5"));
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("7001")); // the boxes kept their values
    }

    // The receipt prints the balances the recharge booked: another counter
    // took a payment from the card between the lookup and the save.
    void receiptPrintsWhatWasBooked()
    {
        m_env->writeSettings(QStringLiteral("[程序参数]\n打印小票=1\n预览=否\n宽度=76\n").toUtf8());
        readerSwipes(QStringLiteral("7001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("20.5"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = "金额" - 55000 WHERE "卡号" = '7001')"));
        cashierTypes(QStringLiteral("100"));
        cashierPresses(Qt::Key_Return);
        ctl<QLineEdit>(m_window, "Edit5")->selectAll();
        cashierTypes(QStringLiteral("80"));
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("充值成功！")});
        QCOMPARE(card(QStringLiteral("7001")).balance.toString(), QStringLiteral("115"));
        QCOMPARE(m_dialogs->printed.size(), 1);
        const QStringList slip = m_dialogs->printed[0].document.texts;
        QCOMPARE(printedAfter(slip, QStringLiteral("卡号:")), QStringLiteral("7001"));
        QCOMPARE(printedAfter(slip, QStringLiteral("姓名:")), QStringLiteral("赵敏"));
        QCOMPARE(printedAfter(slip, QStringLiteral("原有金额：")), QStringLiteral("15"));
        QCOMPARE(printedAfter(slip, QStringLiteral("本次充值：")), QStringLiteral("100"));
        QCOMPARE(printedAfter(slip, QStringLiteral("实收金额:")), QStringLiteral("80"));
        QCOMPARE(printedAfter(slip, QStringLiteral("卡内余额:")), QStringLiteral("115"));
        QVERIFY(printedAfter(slip, QStringLiteral("日期:")).endsWith(QStringLiteral("09:08:07")));
    }

    // The next card swiped into the recharge amount box, where the lookup
    // of the previous card left the focus: the amount typed for the previous
    // card is gone, and what is typed next goes onto the new card only.
    void aSwipeNeverRechargesThePreviousCard()
    {
        readerSwipes(QStringLiteral("7001"));
        cashierTypes(QStringLiteral("10"));
        readerSwipes(QStringLiteral("7002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("7002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("张三"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));
        cashierTypes(QStringLiteral("50"));
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("充值成功！")});
        QCOMPARE(card(QStringLiteral("7002")).balance.toString(), QStringLiteral("50.5"));
        QCOMPARE(card(QStringLiteral("7001")).balance.toString(), QStringLiteral("20.5"));
        QCOMPARE(TestEnv::count(schema::kJournal), 1);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "收款记录")")).toLongLong(), 500000);

        // The save button has the focus when the next card is swiped: it is
        // looked up, not recharged again.
        readerSwipes(QStringLiteral("7001"));
        cashierTypes(QStringLiteral("5"));
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(m_window, "BitBtn4"));
        readerSwipes(QStringLiteral("7002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("张三"));
        QCOMPARE(TestEnv::count(schema::kJournal), 1);
    }

    // How a reader is told from a person: the gaps between keys (at most
    // 35 ms for a reader) and at least three characters before Enter. Typed
    // into the recharge amount box after a lookup of 7001.
    void readerOrCashier_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("swipe");
        QTest::newRow("reader, 5 ms") << "7002" << 5 << true;
        QTest::newRow("slow reader, 35 ms") << "7002" << 35 << true;
        QTest::newRow("36 ms a key is a person") << "7002" << 36 << false;
        QTest::newRow("fast cashier, 60 ms") << "7002" << 60 << false;
        QTest::newRow("two keys are typing") << "70" << 5 << false;
        QTest::newRow("three keys") << "702" << 5 << true;
    }
    void readerOrCashier()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(bool, swipe);
        TestEnv::addCard(QStringLiteral("702"), QStringLiteral("1"), QStringLiteral("王五"));
        readerSwipes(QStringLiteral("7001"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));
        cashierTypes(keys, gapMs);
        cashierPresses(Qt::Key_Return, gapMs);
        if (swipe) {
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), keys);
            QVERIFY(ctl<QLineEdit>(m_window, "Edit7")->text() != QStringLiteral("赵敏"));
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QString());
            QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));
        } else {
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("7001"));
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), keys);
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), keys);
            QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit5"));
        }
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // One limit for every balance: a recharge that would pass it is refused
    // before anything is written, also when the balance on screen is stale;
    // one that reaches it exactly leaves a card that still works.
    void balanceLimit_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qlonglong>("elsewhere"); // units another counter adds after the lookup
        QTest::addColumn<bool>("booked");
        QTest::newRow("the largest amount onto 20.5") << "7001" << "9999999999.9999" << 0LL << false;
        QTest::newRow("exactly up to the limit") << "7002" << "9999999999.4999" << 0LL << true;
        QTest::newRow("up to the limit, but another counter added 1") << "7002" << "9999999999.4999" << 10000LL << false;
    }
    void balanceLimit()
    {
        QFETCH(QString, number);
        QFETCH(QString, amount);
        QFETCH(qlonglong, elsewhere);
        QFETCH(bool, booked);
        readerSwipes(number);
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = "金额" + ? WHERE "卡号" = ?)"), {elsewhere, number});
        const QString before = card(number).balance.toString();
        cashierTypes(amount, 60);
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        if (!booked) {
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(m_dialogs->messages[0].text, CardRecharge::kBeyondLimit + u'.');
            QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
            QVERIFY(m_dialogs->messages[0].text.contains(QStringLiteral("9999999999.9999")));
            QCOMPARE(card(number).balance.toString(), before);
            QCOMPARE(TestEnv::count(schema::kJournal), 0);
            QCOMPARE(TestEnv::count(schema::kCollections), 0);
            return;
        }
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("充值成功！")});
        QCOMPARE(card(number).balance.toString(), QStringLiteral("9999999999.9999"));
        // The card still works: looked up again and recharged by -1.
        m_dialogs->clear();
        readerSwipes(number);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("9999999999.9999"));
        cashierTypes(QStringLiteral("-1"));
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        cashierPresses(Qt::Key_Return);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("充值成功！")});
        QCOMPARE(card(number).balance.toString(), QStringLiteral("9999999998.9999"));
    }

    void clearingWithoutFlag13()
    {
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银"), QString(), {7});
        Session::logIn(QStringLiteral("0002"), QString());
        swipe(QStringLiteral("7002"));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起！您没有手动清除卡内余额的权限!")});
        QCOMPARE(card(QStringLiteral("7002")).balance.toString(), QStringLiteral("0.5"));
    }

    // A small remainder takes one question, 1 yuan or more two; Cancel at
    // either changes nothing.
    void clearing_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<int>>("answers"); // 1 OK, 0 Cancel
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("0.5, OK") << "7002" << QList<int>{1} << 1 << true;
        QTest::newRow("0.5, cancel") << "7002" << QList<int>{0} << 1 << false;
        QTest::newRow("20.5, OK OK") << "7001" << QList<int>{1, 1} << 2 << true;
        QTest::newRow("20.5, OK cancel") << "7001" << QList<int>{1, 0} << 2 << false;
    }
    void clearing()
    {
        QFETCH(QString, number);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(bool, cleared);
        const QString before = card(number).balance.toString();
        ctl<QLineEdit>(m_window, "Edit1")->setText(number);
        for (int a : answers)
            m_dialogs->answers << (a ? ui::Answer::Ok : ui::Answer::Cancel);
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        int asked = 0;
        for (const auto &m : m_dialogs->messages) {
            if (m.icon == ui::Icon::Question) {
                QCOMPARE(m.caption, QStringLiteral("特别提示"));
                ++asked;
            }
        }
        QCOMPARE(asked, questions);
        QCOMPARE(card(number).balance.toString(), cleared ? QStringLiteral("0") : before);
        QCOMPARE(TestEnv::count(schema::kJournal), cleared ? 1 : 0);
        if (cleared) {
            QCOMPARE(m_dialogs->lastText(), QStringLiteral("卡内余额清除成功！"));
            QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("0"));
            QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit4"));
            QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "操作类别" || '|' || "金额" FROM "流水")")).toString(),
                     QStringLiteral("旧卡清空|-%1").arg(Money::parse(before).value().units()));
            QCOMPARE(TestEnv::count(schema::kCollections), 0);
        }
    }

    // The balance clearing shows the card whose number the box holds: the
    // amounts typed for the card shown before are not for it, even when the
    // clearing is then cancelled.
    void clearingAnotherCardEmptiesTheAmounts()
    {
        swipe(QStringLiteral("7002"));
        ctl<QLineEdit>(m_window, "Edit4")->setText(QStringLiteral("100"));
        ctl<QLineEdit>(m_window, "Edit5")->setText(QStringLiteral("100"));
        ctl<QLineEdit>(m_window, "Edit1")->setText(QStringLiteral("7001"));
        m_dialogs->answers << ui::Answer::Ok << ui::Answer::Cancel; // not at the second question
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("赵敏"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), QString());
        m_dialogs->clear();
        ctl<QPushButton>(m_window, "BitBtn4")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("本次充值金额不能为空!")});
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    void clearingAnUnknownCardKeepsTheNumber()
    {
        ctl<QLineEdit>(m_window, "Edit1")->setText(QStringLiteral(" 9999 "));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("此卡号不存在!"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("9999"));
        m_dialogs->clear();
        ctl<QLineEdit>(m_window, "Edit1")->clear();
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QVERIFY(m_dialogs->messages.isEmpty()); // empty number: nothing at all
    }

    void pickListAndNotice()
    {
        QCOMPARE(ctl<QLabel>(m_window, "Label13")->text().split(u'\n'), Tchongzhi::kNotice);
        ctl<QuickSearch>(m_window, "quickSearch")->searchText->setFocus();
        windowtest::typeText(ctl<QuickSearch>(m_window, "quickSearch")->searchText, QStringLiteral("张"));
        QTest::keyClick(ctl<QuickSearch>(m_window, "quickSearch")->searchText, Qt::Key_Return); // Enter searches here
        QVERIFY(!ctl<PickList>(m_window, "GroupBox4")->isHidden());
        QCOMPARE(m_dm->ADOQuery9->rowCount(), 1);
        ctl<QPushButton>(m_window, "BitBtn5")->click();
        QVERIFY(ctl<PickList>(m_window, "GroupBox4")->isHidden());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));
    }
};

QTEST_MAIN(TestChongzhi)
#include "tst_chongzhi.moc"
