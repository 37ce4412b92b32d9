// A card reader known by its keyboard device: its keys are a swipe however
// slowly they come, every other key is typing however fast, and nothing is
// held back from the cashier. The X11 part runs under an X server
// (tests/support/under-xvfb.sh) with xdotool's keyboard named as the reader.

#include "widgets/cardreader.h"
#include "widgets/readerkeys.h"

#include "support/scripteddialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

class CardWindow : public QWidget {
public:
    CardWindow()
    {
        number = new QLineEdit(this);
        amount = new QLineEdit(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(number);
        layout->addWidget(amount);
        connect(amount, &QLineEdit::returnPressed, this, [this] { ++amountEnters; });
        reader = new CardReader(
            this, [this](const QString &n) { swiped << n; }, [this] { ++unclear; });
    }
    QLineEdit *number;
    QLineEdit *amount;
    CardReader *reader;
    QStringList swiped;
    int unclear = 0;
    int amountEnters = 0;
};

quint64 &keyClock()
{
    static quint64 now = 7'000'000;
    return now;
}

// A key with its X key code, from the reader's device or from another one.
void press(const QString &text, int afterMs, bool fromReader)
{
    keyClock() += quint64(afterMs);
    const bool enter = text == u'\r';
    const int code = enter ? int(Qt::Key_Return) : int(text.front().unicode());
    const quint32 keyCode = enter ? 36 : 10 + text.front().unicode() - '0'; // as on a PC keyboard
    if (fromReader)
        ReaderKeys::noteReaderKeyForTesting(keyClock(), keyCode);
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, keyCode, 0, 0, text);
    down.setTimestamp(keyClock());
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, keyCode, 0, 0, text);
    up.setTimestamp(keyClock());
    QApplication::sendEvent(QApplication::focusWidget(), &up);
}

void pressAll(const QString &keys, int gapMs, bool fromReader)
{
    for (QChar c : keys)
        press(QString(c), gapMs, fromReader);
}

} // namespace

class TestReaderKeys : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<CardWindow> m_window;

private slots:
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<CardWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        m_window->amount->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_window->amount);
        keyClock() += 10'000;
    }
    void cleanup()
    {
        m_window.reset();
        m_dialogs.reset();
        ReaderKeys::attachForTesting(false);
    }

    // The device decides, not the timing.
    void theDeviceDecides_data()
    {
        QTest::addColumn<int>("readerGapMs");
        QTest::addColumn<int>("cashierGapMs");
        QTest::newRow("a slow reader, a fast cashier") << 150 << 5;
        QTest::newRow("both as usual") << 5 << 150;
    }
    void theDeviceDecides()
    {
        QFETCH(int, readerGapMs);
        QFETCH(int, cashierGapMs);
        ReaderKeys::attachForTesting(true);
        // The cashier's keys go in at once: nothing to wait for.
        pressAll(QStringLiteral("1003"), cashierGapMs, false);
        QCOMPARE(m_window->amount->text(), QStringLiteral("1003"));
        QVERIFY(!m_window->reader->holding());
        press(QStringLiteral("\r"), cashierGapMs, false);
        QCOMPARE(m_window->amountEnters, 1);
        // The reader's keys never reach the box, however slow.
        pressAll(QStringLiteral("2002\r"), readerGapMs, true);
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("2002")});
        QCOMPARE(m_window->amount->text(), QStringLiteral("1003"));
        QCOMPARE(m_window->amountEnters, 1);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The cashier types while the reader sends: each goes its own way.
    void typingDuringASwipe()
    {
        ReaderKeys::attachForTesting(true);
        pressAll(QStringLiteral("30"), 5, true);
        press(QStringLiteral("7"), 3, false);
        pressAll(QStringLiteral("01\r"), 5, true);
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("3001")});
        QCOMPARE(m_window->amount->text(), QStringLiteral("7"));
    }

    // A reader's run that never gets its Enter goes nowhere, visibly.
    void aRunWithoutEnterIsDropped()
    {
        ReaderKeys::attachForTesting(true);
        pressAll(QStringLiteral("4004"), 5, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->unclear, 1, 60000);
        QCOMPARE(m_window->amount->text(), QString());
        QVERIFY(m_window->swiped.isEmpty());
    }

    // No reader device attached: the timing rules decide again.
    void withoutTheDeviceTimingDecides()
    {
        pressAll(QStringLiteral("1003\r"), 5, true);
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("1003")});
        pressAll(QStringLiteral("25"), 150, false);
        QTRY_COMPARE(m_window->amount->text(), QStringLiteral("25"));
    }

    // On a real X server: xdotool's keyboard named as the reader. Slow keys
    // from it are a swipe; with a name no device has, the same keys are
    // typing by their timing.
    void anXServersDevices_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("swipe");
        QTest::newRow("xdotool's keyboard is the reader") << "xtest KEYBOARD" << true;
        QTest::newRow("no device of that name") << "Symbol Bar Code Scanner" << false;
    }
    void anXServersDevices()
    {
        QFETCH(QString, device);
        QFETCH(bool, swipe);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (tests/support/under-xvfb.sh)");
        ReaderKeys::watch(device);
        QCOMPARE(ReaderKeys::active(), swipe);
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                                                  QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("0"),
                                                  QStringLiteral("6"), QStringLiteral("Return")});
        QVERIFY(xdotool.waitForStarted());
        if (swipe) {
            QTRY_COMPARE_WITH_TIMEOUT(m_window->swiped, QStringList{QStringLiteral("5006")}, 60000);
            QCOMPARE(m_window->amount->text(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_window->amountEnters, 1, 60000);
            QCOMPARE(m_window->amount->text(), QStringLiteral("5006"));
            QVERIFY(m_window->swiped.isEmpty());
        }
        QVERIFY(xdotool.waitForFinished(60000));
        ReaderKeys::watch(QString());
    }
};

QTEST_MAIN(TestReaderKeys)
#include "tst_readerkeys.moc"
