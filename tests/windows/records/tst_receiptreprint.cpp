// "补打小票": a receipt printed once more from the card operation journal and
// the recharge history, and "补打上一张" of the payment and recharge windows.
// The originals are printed by the real windows; each copy must show the same
// figures, taken from the journal, whatever the card holds now.

#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "domain/cards/cardedit.h"
#include "domain/cards/newcardissue.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "receipts/fontfaces.h"
#include "receipts/receiptlayouts.h"
#include "widgets/lastreceiptbutton.h"
#include "widgets/listgrid.h"
#include "widgets/receiptreprint.h"
#include "windows/records/chongzhijilufrm.h"
#include "windows/records/liushuijilufrm.h"
#include "windows/transactions/chongzhifrm.h"
#include "windows/transactions/xiaofeifrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kOperator = QStringLiteral("0001");
const QString kSettings = QStringLiteral("[程序参数]\n打印小票=1\n预览=否\n宽度=58\n份数=1\n店铺名称=澄溪小馆\n小票尾=谢谢惠顾\n");

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 15, 42));
}

// What a printed slip shows after one of its labels.
QString printedAfter(const QStringList &texts, const QString &label)
{
    const qsizetype at = texts.indexOf(label);
    return at < 0 ? QStringLiteral("(no %1)").arg(label) : texts.value(at + 1);
}

QStringList withoutCopyLine(QStringList texts)
{
    texts.removeIf([](const QString &t) { return t.startsWith(QStringLiteral("补打")); });
    return texts;
}

// The document rendered to a PDF file and read back by pdftotext: its printed
// lines, blank ones left out.
QStringList pdfLines(const PrintDocument &document, const QString &path)
{
    {
        QPdfWriter writer(path);
        writer.setPageSize(document.pageSize);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter(&writer);
        document.paintAll(painter, writer);
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                              path, QStringLiteral("-")});
    if (!text.waitForFinished(60000))
        return {QStringLiteral("(pdftotext did not finish)")};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

} // namespace

class TestReceiptReprint : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QWidget> journal; // Tliushuijilu or Tchongzhijilu
    // The originals, as the payment and recharge windows printed them:
    // 8001's recharge (its second booking), its payment, its later recharge.
    PrintDocument rechargeSlip, paymentSlip, laterSlip;

    CardRecord card(const QString &number) { return CardStore::find(number).value().value(); }

    void issue(const QString &number, const QString &amount, const QDateTime &when)
    {
        Clock::setFixedForTesting(when);
        NewCardForm form;
        form.number = number;
        form.name = QStringLiteral("持卡人") + number;
        form.firstRecharge = amount;
        form.received = amount;
        QVERIFY(NewCardIssue::save(form, {}).ok());
    }

    // A recharge through the recharge window; answers what it printed.
    PrintDocument rechargeInWindow(Tchongzhi &window, const QString &number, const QString &amount,
                                   const QString &received, const QDateTime &when)
    {
        Clock::setFixedForTesting(when);
        const qsizetype before = dialogs->printed.size();
        ctl<QLineEdit>(&window, "Edit1")->setText(number);
        window.lookUp();
        ctl<QLineEdit>(&window, "Edit4")->setText(amount);
        ctl<QLineEdit>(&window, "Edit5")->setText(received);
        window.BitBtn4Click();
        if (dialogs->printed.size() != before + 1)
            qFatal("the recharge printed no receipt: %s", qPrintable(dialogs->texts().join(u'|')));
        return dialogs->printed.last().document;
    }

    void payInWindow(Txiaofei &window, const QString &number, const QString &amount, const QDateTime &when)
    {
        Clock::setFixedForTesting(when);
        ctl<QLineEdit>(&window, "Edit1")->setText(number);
        window.lookUp();
        ctl<QLineEdit>(&window, "Edit3")->setText(amount);
        window.BitBtn1Click();
    }

    // 8001: new card 100; recharge 50 (45 received); payment 30; recharge
    // 200: balances 100, 150, 120, 320. 8002's rows in between.
    void bookAtTheCounter()
    {
        issue(QStringLiteral("8001"), QStringLiteral("100"), at(2, 9));
        issue(QStringLiteral("8002"), QStringLiteral("500"), at(2, 10));
        Tchongzhi recharge(*dm);
        recharge.FormShow();
        Txiaofei payment(*dm, nullptr);
        payment.FormShow();
        rechargeSlip = rechargeInWindow(recharge, QStringLiteral("8001"), QStringLiteral("50"), QStringLiteral("45"), at(3, 11));
        Clock::setFixedForTesting(at(3, 12));
        QCOMPARE(CardPayment::book({card(QStringLiteral("8002")), Money::fromYuan(20), kOperator})->outcome,
                 CardPayment::Outcome::Paid);
        payInWindow(payment, QStringLiteral("8001"), QStringLiteral("30"), at(4, 13));
        QCOMPARE(dialogs->printed.size(), 2);
        paymentSlip = dialogs->printed.last().document;
        laterSlip = rechargeInWindow(recharge, QStringLiteral("8001"), QStringLiteral("200"), QStringLiteral("200"), at(5, 14));
        QCOMPARE(card(QStringLiteral("8001")).balance, Money::fromYuan(320));
        QCOMPARE(printedAfter(rechargeSlip.texts, QStringLiteral("卡内余额:")), QStringLiteral("150"));
        dialogs->clear();
    }

    template <typename Window>
    Window *openJournal()
    {
        auto *window = new Window(*dm);
        journal.reset(window);
        window->show();
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            qFatal("the journal window is not active");
        window->FormShow();
        return window;
    }
    ListGrid *grid() const { return ctl<ListGrid>(journal.get(), "DBGridEh1"); }
    JournalWindow *journalWindow() const { return static_cast<JournalWindow *>(journal.get()); }

    // Ctrl+P on a row of the grid.
    void pressCtrlP(int row)
    {
        QApplication::setActiveWindow(journal.get());
        grid()->setCurrentRow(row);
        grid()->view()->setFocus();
        QTest::keyClick(grid()->view(), Qt::Key_P, Qt::ControlModifier);
    }
    // The grid's context menu over a row, as it pops up.
    QMenu *contextMenu(int row)
    {
        QTableView *view = grid()->view();
        const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
        journalWindow()->showContextMenu(point);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            qFatal("no context menu");
        return menu;
    }
    QAction *reprintItem(QMenu *menu)
    {
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("补打小票"))
                return action;
        qFatal("no 补打小票 in the menu");
    }
    PrintDocument lastPrinted()
    {
        if (dialogs->printed.isEmpty())
            qFatal("nothing printed: %s", qPrintable(dialogs->texts().join(u'|')));
        return dialogs->printed.last().document;
    }

    // The copy is the original with the line "补打" under the title, on
    // paper and as rendered into a PDF file.
    void compareWithOriginal(const PrintDocument &copy, const PrintDocument &original)
    {
        QCOMPARE(copy.title, original.title);
        QCOMPARE(withoutCopyLine(copy.texts), original.texts);
        QCOMPARE(copy.texts.value(2),
                 QStringLiteral("补打 ") + receiptlayouts::dateText(ReceiptKind::Recharge, Clock::now()));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            qWarning("poppler-utils (pdftotext) is not installed: the copy is not compared as a PDF file");
            return;
        }
        QTemporaryDir dir;
        const QStringList copyLines = pdfLines(copy, dir.filePath(QStringLiteral("copy.pdf")));
        const QStringList originalLines = pdfLines(original, dir.filePath(QStringLiteral("original.pdf")));
        QVERIFY2(copyLines.size() == originalLines.size() + 1, qPrintable(copyLines.join(u'\n')));
        QCOMPARE(withoutCopyLine(copyLines), originalLines);
        QVERIFY(copyLines.join(u'\n').contains(QStringLiteral("补打")));
    }

private slots:
    void initTestCase() { fontfaces::install(); }
    void init()
    {
        env = std::make_unique<TestEnv>();
        env->writeSettings(kSettings.toUtf8());
        dialogs = std::make_unique<ScriptedDialogs>();
        Session::logIn(kOperator, QString());
        dm = std::make_unique<TDM1>();
        bookAtTheCounter();
        Clock::setFixedForTesting(at(20, 18)); // the day the copies are asked for
    }
    void cleanup()
    {
        journal.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    // The card's second booking, with a later recharge since: the copy's
    // balances are the journal's at that row, not the card's now (320).
    void aCopyShowsTheOriginalsFigures_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("original"); // 0 recharge, 1 payment, 2 the later recharge
        QTest::addColumn<bool>("byMenu");
        // The journal in id order: 8001 new card, 8002 new card, 8001
        // recharge, 8002 payment, 8001 payment, 8001 recharge.
        QTest::newRow("recharge, Ctrl+P") << 2 << 0 << false;
        QTest::newRow("recharge, context menu") << 2 << 0 << true;
        QTest::newRow("payment, Ctrl+P") << 4 << 1 << false;
        QTest::newRow("the later recharge, context menu") << 5 << 2 << true;
    }
    void aCopyShowsTheOriginalsFigures()
    {
        QFETCH(int, row);
        QFETCH(int, original);
        QFETCH(bool, byMenu);
        openJournal<Tliushuijilu>();
        if (byMenu) {
            QMenu *menu = contextMenu(row);
            QAction *item = reprintItem(menu);
            QVERIFY(item->isEnabled());
            QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        } else {
            pressCtrlP(row);
        }
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(dialogs->printed.size(), 1);
        QVERIFY(!dialogs->printed[0].preview);
        const PrintDocument &slip = original == 0 ? rechargeSlip : original == 1 ? paymentSlip : laterSlip;
        compareWithOriginal(lastPrinted(), slip);
        // Nothing was booked.
        QCOMPARE(TestEnv::count(QStringLiteral("流水")), 6);
        QCOMPARE(card(QStringLiteral("8001")).balance, Money::fromYuan(320));
    }

    void theRechargeHistoryPrintsToo()
    {
        openJournal<Tchongzhijilu>();
        // 8001 new card, 8002 new card, 8001 recharge, 8001 later recharge.
        pressCtrlP(2);
        QCOMPARE(dialogs->printed.size(), 1);
        compareWithOriginal(lastPrinted(), rechargeSlip);
        QVERIFY(reprintItem(contextMenu(0))->isEnabled()); // a new card's receipt
        QApplication::activePopupWidget()->close();
    }

    // A renumbered card: the copy shows the new number; the figures stay.
    void aRenumberedCardShowsItsNewNumber()
    {
        openJournal<Tliushuijilu>();
        CardEditForm form;
        form.oldNumber = QStringLiteral("8001");
        form.number = QStringLiteral("9001");
        form.name = QStringLiteral("持卡人8001");
        QCOMPARE(CardEdit::save(form).value(), CardEdit::Outcome::Done);
        pressCtrlP(2);
        const QStringList copy = lastPrinted().texts;
        QCOMPARE(printedAfter(copy, QStringLiteral("卡号:")), QStringLiteral("9001"));
        QCOMPARE(printedAfter(copy, QStringLiteral("原有金额：")), QStringLiteral("100"));
        QCOMPARE(printedAfter(copy, QStringLiteral("卡内余额:")), QStringLiteral("150"));
    }

    // Rows with no receipt to print again: the menu item disabled, its tool
    // tip saying why; Ctrl+P says it in a message and prints nothing.
    void rowsWithoutAReceipt_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a clearing") << "clear 8002" << 6 << "旧卡清空";
        QTest::newRow("a deleted card") << "drop 8002" << 3 << "已删除";
        QTest::newRow("a row gone since the list was read") << "delete 8002" << 3 << "不在流水中";
    }
    void rowsWithoutAReceipt()
    {
        QFETCH(QString, arrange);
        QFETCH(int, row);
        QFETCH(QString, reason);
        if (arrange == QStringLiteral("clear 8002"))
            QCOMPARE(BalanceClearing::clear(card(QStringLiteral("8002")), kOperator).value(),
                     BalanceClearing::Outcome::Cleared);
        if (arrange == QStringLiteral("drop 8002"))
            TestEnv::exec(QStringLiteral(R"(DELETE FROM "卡信息" WHERE "卡号" = '8002')"));
        openJournal<Tliushuijilu>();
        grid()->view()->grab(); // the rows are read as they are shown
        if (arrange == QStringLiteral("delete 8002"))
            QCOMPARE(CardEdit::remove(QStringLiteral("8002"), kOperator).value(), CardEdit::Outcome::Done);

        QMenu *menu = contextMenu(row);
        QAction *item = reprintItem(menu);
        QVERIFY(!item->isEnabled());
        QVERIFY2(item->toolTip().contains(reason), qPrintable(item->toolTip()));
        menu->close();
        QCOMPARE(grid()->currentRow(), row);
        // A row that has a receipt is offered at once after it.
        QVERIFY(reprintItem(contextMenu(2))->isEnabled());
        QApplication::activePopupWidget()->close();

        pressCtrlP(row);
        QCOMPARE(dialogs->printed.size(), 0);
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY2(dialogs->lastText().contains(reason), qPrintable(dialogs->lastText()));
        QCOMPARE(dialogs->messages[0].icon, ui::Icon::Error);
    }

    // The receipt settings of now: width, copies and preview as they are set
    // today; settings that print nothing are told, not silently ignored.
    void theSettingsOfNow_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("previews");
        QTest::addColumn<double>("paperWidth");
        QTest::addColumn<QString>("message");
        QTest::newRow("120 mm, two copies previewed") << "打印小票=1\n预览=是\n宽度=120\n份数=2\n" << 2 << 115.0 << "";
        QTest::newRow("76 mm, printed at once") << "打印小票=1\n预览=否\n宽度=76\n份数=1\n" << 0 << 76.0 << "";
        QTest::newRow("printing off") << "打印小票=0\n" << 0 << 0.0 << "小票打印没有打开";
        QTest::newRow("a width of no receipt") << "打印小票=1\n宽度=80\n" << 0 << 0.0 << "小票宽度“80”无效";
        QTest::newRow("no copies") << "打印小票=1\n份数=0\n" << 0 << 0.0 << "小票份数为“0”";
    }
    void theSettingsOfNow()
    {
        QFETCH(QString, settings);
        QFETCH(int, previews);
        QFETCH(double, paperWidth);
        QFETCH(QString, message);
        env->writeSettings((QStringLiteral("[程序参数]\n") + settings).toUtf8());
        openJournal<Tliushuijilu>();
        pressCtrlP(2);
        if (!message.isEmpty()) {
            QCOMPARE(dialogs->printed.size(), 0);
            QVERIFY2(dialogs->lastText().contains(message), qPrintable(dialogs->lastText()));
            return;
        }
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(dialogs->printed.size(), std::max(previews, 1));
        for (const auto &printed : dialogs->printed) {
            QCOMPARE(printed.preview, previews > 0);
            QCOMPARE(printed.pageSize.size(QPageSize::Millimeter).width(), paperWidth);
            const QStringList copy = printed.document.texts;
            for (const char *label : {"卡号:", "原有金额：", "本次充值：", "实收金额:", "卡内余额:"})
                QCOMPARE(printedAfter(copy, QString::fromUtf8(label)),
                         printedAfter(rechargeSlip.texts, QString::fromUtf8(label)));
        }
    }

    // "补打上一张": the recharge window's last save, once more.
    void theRechargeWindowsLastReceipt()
    {
        Tchongzhi window(*dm);
        window.FormShow();
        auto *button = ctl<LastReceiptButton>(&window, "BitBtn6");
        QCOMPARE(button->text(), QStringLiteral("补打上一张"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), LastReceiptButton::kNothingYet);

        Clock::setFixedForTesting(at(21, 9));
        const PrintDocument first = rechargeInWindow(window, QStringLiteral("8002"), QStringLiteral("10"),
                                                     QStringLiteral("8"), at(21, 9));
        const PrintDocument second = rechargeInWindow(window, QStringLiteral("8001"), QStringLiteral("5"),
                                                      QStringLiteral("5"), at(21, 10));
        QVERIFY(button->isEnabled());
        // Another counter takes a payment from the card since: the copy still
        // shows this window's last save.
        Clock::setFixedForTesting(at(21, 11));
        QCOMPARE(CardPayment::book({card(QStringLiteral("8001")), Money::fromYuan(25), kOperator})->outcome,
                 CardPayment::Outcome::Paid);
        dialogs->clear();
        button->click();
        QCOMPARE(dialogs->texts(), QStringList());
        compareWithOriginal(lastPrinted(), second);
        QVERIFY(printedAfter(first.texts, QStringLiteral("卡号:")) != printedAfter(second.texts, QStringLiteral("卡号:")));
    }

    // The printer jammed after a payment: the payment is booked, and
    // "补打上一张" prints its receipt once the printer is back.
    void thePaymentWindowsLastReceiptAfterAPrinterFault()
    {
        Txiaofei window(*dm, nullptr);
        window.FormShow();
        auto *button = ctl<LastReceiptButton>(&window, "BitBtn4");
        QVERIFY(!button->isEnabled());
        dialogs->printError = QStringLiteral("打印机卡纸");
        payInWindow(window, QStringLiteral("8001"), QStringLiteral("12.5"), at(22, 8));
        QCOMPARE(card(QStringLiteral("8001")).balance.toString(), QStringLiteral("307.5"));
        QCOMPARE(dialogs->printed.size(), 0);
        QVERIFY2(dialogs->texts().join(u'|').contains(QStringLiteral("打印机卡纸")), qPrintable(dialogs->texts().join(u'|')));
        QVERIFY(button->isEnabled());

        dialogs->printError.clear();
        dialogs->clear();
        Clock::setFixedForTesting(at(22, 9));
        button->click();
        QCOMPARE(dialogs->texts(), QStringList());
        const QStringList copy = lastPrinted().texts;
        QCOMPARE(copy.value(1), QStringLiteral("刷卡消费凭证"));
        QCOMPARE(copy.value(2), QStringLiteral("补打 ") + receiptlayouts::dateText(ReceiptKind::Recharge, at(22, 9)));
        QCOMPARE(printedAfter(copy, QStringLiteral("日期:")), receiptlayouts::dateText(ReceiptKind::Payment, at(22, 8)));
        QCOMPARE(printedAfter(copy, QStringLiteral("卡号:")), QStringLiteral("8001"));
        QCOMPARE(printedAfter(copy, QStringLiteral("原有金额：")), QStringLiteral("320"));
        QCOMPARE(printedAfter(copy, QStringLiteral("本次消费：")), QStringLiteral("12.5"));
        QCOMPARE(printedAfter(copy, QStringLiteral("卡内余额:")), QStringLiteral("307.5"));
        QCOMPARE(TestEnv::count(QStringLiteral("流水")), 7); // booked once

        // The card deleted since: the button says so and prints nothing.
        QCOMPARE(CardEdit::remove(QStringLiteral("8001"), kOperator).value(), CardEdit::Outcome::Done);
        dialogs->clear();
        button->click();
        QCOMPARE(dialogs->printed.size(), 0);
        QVERIFY2(dialogs->lastText().contains(QStringLiteral("不在流水中")), qPrintable(dialogs->lastText()));
    }
};

QTEST_MAIN(TestReceiptReprint)
#include "tst_receiptreprint.moc"
