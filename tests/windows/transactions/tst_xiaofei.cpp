#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/schema.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/listgrid.h"
#include "widgets/picklist.h"
#include "widgets/quicksearch.h"
#include "windows/transactions/mimafrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLocale>
#include <QTableView>
#include <QTest>

using windowtest::cashierPresses;
using windowtest::cashierTypes;
using windowtest::onNextModal;
using windowtest::readerSwipes;

namespace {

const QString kNotEnoughText = QStringLiteral("卡内金额不足以支付本次消费，请先充值！");

// What a printed slip shows after one of its labels.
QString printedAfter(const QStringList &texts, const QString &label)
{
    const qsizetype at = texts.indexOf(label);
    return at < 0 ? QStringLiteral("(no %1)").arg(label) : texts.value(at + 1);
}

} // namespace

class TestXiaofei : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Tmima> m_mima;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<Txiaofei> m_window;

    QString balance(const QString &number) { return CardStore::find(number).value()->balance.toString(); }

    void swipe(const QString &number)
    {
        ctl<QLineEdit>(m_window, "Edit1")->setFocus();
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit1"), number);
        QTest::keyClick(ctl<QLineEdit>(m_window, "Edit1"), Qt::Key_Return);
    }

    // The holder types the password into the prompt when it comes up.
    void holderTypes(const QString &password, bool cancel = false)
    {
        onNextModal([password, cancel](QWidget *modal) {
            auto *prompt = qobject_cast<Tmima *>(modal);
            QVERIFY(prompt);
            QCOMPARE(ctl<QLineEdit>(prompt, "Edit1")->text(), QString());
            QTest::keyClicks(ctl<QLineEdit>(prompt, "Edit1"), password);
            if (cancel)
                ctl<QPushButton>(prompt, "BitBtn2")->click();
            else
                QTest::keyClick(ctl<QLineEdit>(prompt, "Edit1"), Qt::Key_Return);
        });
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(QStringLiteral("0001"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(12, 0, 1)));
        TestEnv::addCard(QStringLiteral("8001"), QStringLiteral("50"), QStringLiteral("王芳"), QStringLiteral("123"),
                         QStringLiteral("女"), QStringLiteral("财务科"), QStringLiteral("老顾客"));
        TestEnv::addCard(QStringLiteral("8002"), QStringLiteral("8"), QStringLiteral("李雷"));
        m_mima = std::make_unique<Tmima>();
        m_dm = std::make_unique<TDM1>();
        m_window = std::make_unique<Txiaofei>(*m_dm, m_mima.get());
        m_window->show();
        m_window->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
    }
    void cleanup()
    {
        m_window.reset();
        m_dm.reset();
        m_mima.reset();
        m_dialogs.reset();
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // Card number + Enter, amount, F2, password + Enter: as at the counter.
    void keyboardOnlyPayment()
    {
        m_env->writeSettings(QStringLiteral("[程序参数]\n打印小票=1\n预览=否\n宽度=58\n份数=1\n").toUtf8());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->echoMode(), QLineEdit::Password);
        swipe(QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QStringLiteral("王芳"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit5")->text(), QStringLiteral("女"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit9")->text(), QStringLiteral("财务科"));
        QCOMPARE(ctl<QPlainTextEdit>(m_window, "Memo1")->toPlainText(), QStringLiteral("老顾客"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit3"));

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.5x"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("12.5")); // the key filter took no "x"
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("37.5"));

        holderTypes(QStringLiteral("123"));
        // While the success message is up, the payment is committed: another
        // counter sees it and can write.
        QString seenElsewhere;
        bool otherCanWrite = false;
        m_dialogs->onMessage = [&](const ui::Message &) {
            seenElsewhere = TestEnv::scalarElsewhere(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = '8001')")).toString();
            otherCanWrite = TestEnv::anotherCounterCanWrite();
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);

        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(seenElsewhere, QStringLiteral("375000"));
        QVERIFY(otherCanWrite);
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("37.5"));
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT "实收金额" || '|' || "金额" || '|' || "操作类别" || '|' || "备注" || '|' || "经手人" FROM "流水")")).toString(),
                 QStringLiteral("-125000|-125000|刷卡消费|老顾客|0001"));
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        QCOMPARE(m_dialogs->printed.size(), 1);
        QCOMPARE(m_dialogs->printed[0].title, QStringLiteral("刷卡消费凭证"));
        QVERIFY(!m_dialogs->printed[0].preview);
        for (QLineEdit *box : {ctl<QLineEdit>(m_window, "Edit1"), ctl<QLineEdit>(m_window, "Edit3"), ctl<QLineEdit>(m_window, "Edit7"), ctl<QLineEdit>(m_window, "Edit2"), ctl<QLineEdit>(m_window, "Edit4")})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(m_window->focusWidget(), ctl<QLineEdit>(m_window, "Edit1")); // where the focus returns once the prompt is gone
    }

    void liveCheckAtEveryKeystroke()
    {
        swipe(QStringLiteral("8001"));
        QTest::keyClick(ctl<QLineEdit>(m_window, "Edit3"), Qt::Key_6);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("44"));
        QTest::keyClick(ctl<QLineEdit>(m_window, "Edit3"), Qt::Key_0);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("卡内金额不足以支付本次消费，请先充值！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::None);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("50"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("0"));
    }

    void wrongOrCancelledPasswordChangesNothing()
    {
        swipe(QStringLiteral("8001"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("10"));
        holderTypes(QStringLiteral("124"));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        holderTypes(QStringLiteral("123"), true); // typed, then "退出": an empty password
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts(), QStringList(2, QStringLiteral("储值卡密码不正确，无法使用！")));
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("50"));
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("10"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));

        // A card without a password takes an empty one.
        m_dialogs->clear();
        ctl<QLineEdit>(m_window, "Edit1")->clear();
        swipe(QStringLiteral("8002"));
        // The amount typed for the first card is not taken over by the next.
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("8"));
        holderTypes(QString(), true);
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8002")), QStringLiteral("0"));
    }

    // The balance on screen is stale (the card was cleared meanwhile): the
    // payment is refused and the real balance shown.
    void staleBalanceIsRefused()
    {
        swipe(QStringLiteral("8001"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = 100000 WHERE "卡号" = '8001')"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("30"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("20"));
        holderTypes(QStringLiteral("123"));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("卡内金额不足以支付本次消费，请先充值！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("10"));
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("10"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
    }

    // A number changed after the lookup without Enter is looked up, not paid.
    void changedNumberIsLookedUpFirst()
    {
        swipe(QStringLiteral("8001"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("5"));
        ctl<QLineEdit>(m_window, "Edit1")->setText(QStringLiteral("8002"));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QStringLiteral("李雷"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("8"));
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    void saveChecks_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no card") << "" << "5" << "请先刷卡或输入卡号回车！" << "Edit1";
        QTest::newRow("no amount") << "8001" << "" << "请输入消费金额！" << "Edit3";
        QTest::newRow("negative") << "8001" << "-5" << "消费金额不能为负数！" << "Edit3";
    }
    void saveChecks()
    {
        QFETCH(QString, card);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        if (!card.isEmpty())
            swipe(card);
        ctl<QLineEdit>(m_window, "Edit3")->setFocus();
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), amount);
        m_dialogs->clear();
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->texts().value(0), message);
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    void unknownCardEmptiesTheBoxes()
    {
        swipe(QStringLiteral("8001"));
        swipe(QStringLiteral("9999"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("此卡号不存在！")});
        for (QLineEdit *box : {ctl<QLineEdit>(m_window, "Edit1"), ctl<QLineEdit>(m_window, "Edit7"), ctl<QLineEdit>(m_window, "Edit4"), ctl<QLineEdit>(m_window, "Edit9")})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));
    }

    void amountThatIsNotANumber()
    {
        swipe(QStringLiteral("8001"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("1.2."));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("vadazored"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(m_dialogs->messages[0].text.contains(QStringLiteral("1.2.")));
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("50"));
    }

    // The payment is recorded before the receipt. A receipt that fails
    // afterwards is reported, but the window is already empty, ready for
    // the next card: F2 and Enter cannot charge the card a second time.
    void receiptFailureAfterCommit_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("printError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("printer fails") << QByteArray("打印小票=1\n预览=否\n宽度=76\n") << "打印机缺纸" << "打印机缺纸.";
        QTest::newRow("copies not a number") << QByteArray("打印小票=1\n预览=否\n份数=x\n") << "" << "x";
    }
    void receiptFailureAfterCommit()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, printError);
        QFETCH(QString, shown);
        m_env->writeSettings("[程序参数]\n" + settings);
        m_dialogs->printError = printError;
        swipe(QStringLiteral("8001"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("10"));
        holderTypes(QStringLiteral("123"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("刷卡消费完成！"));
        QCOMPARE(m_dialogs->messages[1].caption, QStringLiteral("vadazored"));
        QCOMPARE(m_dialogs->messages[1].icon, ui::Icon::Error);
        QVERIFY2(m_dialogs->messages[1].text.contains(shown), qPrintable(m_dialogs->messages[1].text));
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("40"));
        for (const char *box : {"Edit1", "Edit3", "Edit7", "Edit2", "Edit4"})
            QVERIFY2(ctl<QLineEdit>(m_window, box)->text().isEmpty(), box);
        QCOMPARE(m_window->focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));

        // The operator tries again, as after any error: nothing is booked.
        m_dialogs->clear();
        QApplication::setActiveWindow(m_window.get()); // back from the prompt, as a window system does
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请先刷卡或输入卡号回车！")});
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("40"));
        QCOMPARE(TestEnv::count(schema::kJournal), 1);
    }

    // The receipt prints the balances the payment booked, not those read at
    // the lookup: another counter recharged the card in between.
    void receiptPrintsWhatWasBooked()
    {
        m_env->writeSettings(QStringLiteral("[程序参数]\n打印小票=1\n预览=否\n宽度=58\n").toUtf8());
        readerSwipes(QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = "金额" + 1000000 WHERE "卡号" = '8001')"));
        cashierTypes(QStringLiteral("30"));
        holderTypes(QStringLiteral("123"));
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("120"));
        QCOMPARE(m_dialogs->printed.size(), 1);
        const QStringList slip = m_dialogs->printed[0].document.texts;
        QCOMPARE(printedAfter(slip, QStringLiteral("卡号:")), QStringLiteral("8001"));
        QCOMPARE(printedAfter(slip, QStringLiteral("姓名:")), QStringLiteral("王芳"));
        QCOMPARE(printedAfter(slip, QStringLiteral("原有金额：")), QStringLiteral("150"));
        QCOMPARE(printedAfter(slip, QStringLiteral("本次消费：")), QStringLiteral("30"));
        QCOMPARE(printedAfter(slip, QStringLiteral("卡内余额:")), QStringLiteral("120"));
        QCOMPARE(printedAfter(slip, QStringLiteral("日期:")), QLocale().toString(QDate(2026, 12, 9), QLocale::ShortFormat));
    }

    // The boxes typed for one card never carry over to the next: a lookup of
    // another card empties them; a new lookup of the same card checks the
    // amount against the balance just read. Up selects the card number, so
    // that what is typed next replaces it.
    void anotherCardStartsAfresh()
    {
        readerSwipes(QStringLiteral("8001"));
        cashierTypes(QStringLiteral("10"));
        cashierPresses(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit1"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->selectedText(), QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("40"));
        cashierTypes(QStringLiteral("8002"));
        cashierPresses(Qt::Key_Return);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("8"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit3"));

        cashierTypes(QStringLiteral("5"));
        cashierPresses(Qt::Key_Return);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("3"));
        QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(m_window, "BitBtn1"));
        cashierPresses(Qt::Key_Up);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->selectedText(), QStringLiteral("5"));
        // Another counter takes 1 from the card; the same card looked up again.
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = 70000 WHERE "卡号" = '8002')"));
        cashierPresses(Qt::Key_Up);
        cashierPresses(Qt::Key_Return);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("7"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("5"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("2"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The next customer's card swiped wherever the focus is: it is looked
    // up, the amount typed for the previous card is gone, nothing is paid.
    void aSwipeAnywhereLooksTheCardUp_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("amount") << "Edit3";
        QTest::newRow("remark") << "Memo1";
        QTest::newRow("save button") << "BitBtn1";
        QTest::newRow("search text") << "Edit8";
        QTest::newRow("card number, cursor after the old number") << "Edit1";
    }
    void aSwipeAnywhereLooksTheCardUp()
    {
        QFETCH(QString, focus);
        readerSwipes(QStringLiteral("8001"));
        cashierTypes(QStringLiteral("10"));
        QWidget *where = m_window->findChild<QWidget *>(focus);
        where->setFocus(Qt::MouseFocusReason);
        if (auto *box = qobject_cast<QLineEdit *>(where))
            box->end(false);
        QTest::keyClick(where, Qt::Key_End); // the cursor after the text, no selection

        readerSwipes(QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("8"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit4")->text(), QStringLiteral("李雷"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit3"));
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(TestEnv::count(schema::kJournal), 0);

        cashierTypes(QStringLiteral("3"));
        holderTypes(QString());
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8002")), QStringLiteral("5"));
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("50"));
    }

    // The next customer's card swiped into the amount box on a busy
    // machine, one of its keys late: it is still the one swipe of that
    // card, and the payment goes onto it alone.
    void theNextCardWithALateKey_data()
    {
        QTest::addColumn<QList<int>>("gaps");
        QTest::newRow("a late key in the middle") << QList<int>{1000, 5, 90, 5, 5};
        QTest::newRow("a late Enter") << QList<int>{1000, 5, 5, 5, 95};
        QTest::newRow("every key at the fast limit") << QList<int>{1000, 35, 35, 35, 35};
    }
    void theNextCardWithALateKey()
    {
        QFETCH(QList<int>, gaps);
        readerSwipes(QStringLiteral("8001"));
        cashierTypes(QStringLiteral("10"));
        readerSwipes(QStringLiteral("8002"), gaps);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("8"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QVERIFY(m_dialogs->messages.isEmpty());
        cashierTypes(QStringLiteral("5"));
        holderTypes(QString());
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8002")), QStringLiteral("3"));
        QCOMPARE(balance(QStringLiteral("8001")), QStringLiteral("50"));
    }

    // Keys that are neither a swipe nor typing (a key typed just before a
    // swipe): nothing is looked up and nothing typed; the amount typed for
    // the card shown is emptied and the operator told.
    void keysThatAreNeitherAreRefused()
    {
        readerSwipes(QStringLiteral("8001"));
        cashierTypes(QStringLiteral("1"));
        cashierTypes(QStringLiteral("4"), 1000);
        readerSwipes(QStringLiteral("8002"), QList<int>{60, 5, 5, 5, 5}); // 60 ms after the 4
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(m_dialogs->lastText().startsWith(QStringLiteral("刚才的按键无法确认是刷卡还是键盘输入")));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        m_dialogs->clear();
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请输入消费金额！")});
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    // The live check refuses "300" on a balance of 50 and empties the box:
    // the keys typed before its message appeared go nowhere, so no other
    // amount (not "1", not "0") is left to be paid.
    void keysTypedBeforeARefusalAreDropped_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("3001, fast") << "3001" << 80;
        QTest::newRow("3000, at 150 ms") << "3000" << 150;
    }
    void keysTypedBeforeARefusalAreDropped()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        readerSwipes(QStringLiteral("8001"));
        cashierTypes(keys, gapMs);
        QTRY_COMPARE(m_dialogs->texts(), QStringList{kNotEnoughText});
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit3"));
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), (QStringList{kNotEnoughText, QStringLiteral("请输入消费金额！")}));
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    // An amount typed before any card was shown is not for the card looked
    // up next.
    void anAmountTypedBeforeTheCardIsNotForIt()
    {
        ctl<QLineEdit>(m_window, "Edit3")->setFocus();
        cashierTypes(QStringLiteral("6"));
        QTRY_COMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QStringLiteral("6"));
        m_dialogs->clear(); // the check could not work without a card
        ctl<QLineEdit>(m_window, "Edit1")->setFocus();
        cashierTypes(QStringLiteral("8001"));
        cashierPresses(Qt::Key_Return);
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit3")->text(), QString());
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请输入消费金额！")});
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
    }

    // A balance beyond the limit (stored by an older version) stays usable.
    void aCardAboveTheLimitCanStillPay()
    {
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "金额" = 100000000200000 WHERE "卡号" = '8002')"));
        readerSwipes(QStringLiteral("8002"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("10000000020"));
        cashierTypes(QStringLiteral("20.5"));
        QTRY_COMPARE(ctl<QLineEdit>(m_window, "Edit2")->text(), QStringLiteral("9999999999.5"));
        holderTypes(QString());
        cashierPresses(Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8002")), QStringLiteral("9999999999.5"));
    }

    // Enter on a focused button of the password prompt presses that button.
    void enterOnThePromptsButtons_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<bool>("paid");
        QTest::newRow("确定") << 1 << true;
        QTest::newRow("退出") << 2 << false;
    }
    void enterOnThePromptsButtons()
    {
        QFETCH(int, tabs);
        QFETCH(bool, paid);
        swipe(QStringLiteral("8001"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("10"));
        QString pressed;
        bool stillOpen = false;
        onNextModal([&](QWidget *prompt) {
            QApplication::setActiveWindow(prompt); // as a window system activates a dialog
            QTest::keyClicks(ctl<QLineEdit>(prompt, "Edit1"), QStringLiteral("123"));
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            pressed = QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            stillOpen = prompt->isVisible();
            if (stillOpen)
                prompt->close(); // Enter did nothing: end the test, not the run
        });
        ctl<QPushButton>(m_window, "BitBtn1")->click();
        QCOMPARE(pressed, tabs == 1 ? QStringLiteral("BitBtn1") : QStringLiteral("BitBtn2"));
        QVERIFY(!stillOpen);
        QCOMPARE(m_dialogs->texts(), QStringList{paid ? QStringLiteral("刷卡消费完成！")
                                                      : QStringLiteral("储值卡密码不正确，无法使用！")});
        QCOMPARE(balance(QStringLiteral("8001")), paid ? QStringLiteral("40") : QStringLiteral("50"));
    }

    // Search, then Enter on a row of the pick list: the card is looked up.
    void pickFromTheList()
    {
        QCOMPARE(ctl<QuickSearch>(m_window, "quickSearch")->fieldChooser->currentText(), QStringLiteral("姓名"));
        ctl<QuickSearch>(m_window, "quickSearch")->searchText->setFocus();
        windowtest::typeText(ctl<QuickSearch>(m_window, "quickSearch")->searchText, QStringLiteral("王"));
        QTest::keyClick(ctl<QuickSearch>(m_window, "quickSearch")->searchText, Qt::Key_Return);
        QVERIFY(ctl<PickList>(m_window, "GroupBox4")->isHidden()); // Enter does not search here
        ctl<QuickSearch>(m_window, "quickSearch")->findButton->click();
        QVERIFY(!ctl<PickList>(m_window, "GroupBox4")->isHidden());
        QCOMPARE(m_dm->ADOQuery9->rowCount(), 1);
        QCOMPARE(QApplication::focusWidget(), ctl<ListGrid>(m_window, "DBGridEh1")->view());
        QTest::keyClick(ctl<ListGrid>(m_window, "DBGridEh1")->view(), Qt::Key_Return);
        QVERIFY(ctl<PickList>(m_window, "GroupBox4")->isHidden());
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit1")->text(), QStringLiteral("8001"));
        QCOMPARE(ctl<QLineEdit>(m_window, "Edit7")->text(), QStringLiteral("50"));
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(m_window, "Edit3"));
    }

    void enterOnTheSaveButtonSaves()
    {
        swipe(QStringLiteral("8002"));
        QTest::keyClicks(ctl<QLineEdit>(m_window, "Edit3"), QStringLiteral("3"));
        QTest::keyClick(ctl<QLineEdit>(m_window, "Edit3"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ctl<QPushButton>(m_window, "BitBtn1"));
        holderTypes(QString());
        QTest::keyClick(ctl<QPushButton>(m_window, "BitBtn1"), Qt::Key_Return);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("刷卡消费完成！")});
        QCOMPARE(balance(QStringLiteral("8002")), QStringLiteral("5"));
    }

    void escapeAndF2WorkAnywhere()
    {
        swipe(QStringLiteral("8001"));
        ctl<QPlainTextEdit>(m_window, "Memo1")->setFocus();
        QTest::keyClick(ctl<QPlainTextEdit>(m_window, "Memo1"), Qt::Key_F2);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请输入消费金额！")});
        QTest::keyClick(ctl<QPlainTextEdit>(m_window, "Memo1"), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
    }
};

QTEST_MAIN(TestXiaofei)
#include "tst_xiaofei.moc"
