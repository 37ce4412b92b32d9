// A card reader's swipe told from typing, by replaying key sequences with the
// moments they were pressed: readers fast and late, cashiers slow and fast,
// keys held down, keys still waiting in the queue when the hold time is up,
// and keys typed ahead of a check that refuses what they made. Then the
// reader known by its keyboard device: its keys are a swipe however slowly
// they come, every other key typing however fast, nothing held back from the
// cashier; on a real X server too (the anXServersDevices rows run under
// tests/support/under-xvfb.sh with xdotool's keyboard named as the reader).

#include "widgets/cardreader.h"
#include "widgets/dialogs.h"
#include "widgets/keyburst.h"
#include "widgets/readerkeys.h"

#include "support/scripteddialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window like a card window: a number box, an amount box whose check
// refuses more than 50 (with a message, then empties it), a save button on
// F2.
class CardWindow : public QWidget {
public:
    CardWindow()
    {
        number = new QLineEdit(this);
        amount = new QLineEdit(this);
        save = new QPushButton(QStringLiteral("保存(F2)"), this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(number);
        layout->addWidget(amount);
        layout->addWidget(save);
        connect(number, &QLineEdit::returnPressed, this, [this] { ++numberEnters; });
        connect(amount, &QLineEdit::returnPressed, this, [this] { ++amountEnters; });
        connect(amount, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (text.toInt() > 50) {
                ui::show(this, {QStringLiteral("提示"), QStringLiteral("卡内金额不足以支付本次消费，请先充值！")});
                amount->clear();
            }
        });
        auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
        f2->setContext(Qt::WidgetWithChildrenShortcut);
        connect(f2, &QShortcut::activated, this, [this] { ++saves; });
        reader = new CardReader(
            this, [this](const QString &n) { swiped << n; }, [this] { ++unclear; });
    }

    QLineEdit *number;
    QLineEdit *amount;
    QPushButton *save;
    CardReader *reader;
    QStringList swiped;
    int unclear = 0;
    int numberEnters = 0;
    int amountEnters = 0;
    int saves = 0;
};

// One key of a recorded sequence: its text ("\r" Enter, "F2"), the time
// since the key before it, whether it is a repeat of a key held down, and
// whether it came from the reader's own keyboard device.
struct Key {
    QString text;
    int afterMs;
    bool repeat = false;
    bool fromReader = false;
};
using Keys = QList<Key>;

// The keyboard's clock (a window system's, in milliseconds).
quint64 &keyClock()
{
    static quint64 now = 5'000'000;
    return now;
}

int keyCode(const QString &text)
{
    if (text == u'\r')
        return Qt::Key_Return;
    if (text == QLatin1String("F2"))
        return Qt::Key_F2;
    return text.front().unicode();
}

// The key's code on a PC keyboard, as the X server names it.
quint32 xKeyCode(int code)
{
    if (code == Qt::Key_Return)
        return 36;
    if (code == Qt::Key_F2)
        return 68;
    return code == '0' ? 19 : 10 + quint32(code - '1');
}

// Presses one key as the window system delivers it: the shortcut check,
// then the press and release, to the widget that has the focus.
void press(const Key &k)
{
    keyClock() += quint64(k.afterMs);
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    const int code = keyCode(k.text);
    const QString text = code == Qt::Key_F2 ? QString() : k.text;
    if (k.fromReader)
        ReaderKeys::noteReaderKeyForTesting(keyClock(), xKeyCode(code));
    if (qt_sendShortcutOverrideEvent(target, keyClock(), code, Qt::NoModifier, text))
        return;
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, xKeyCode(code), 0, 0, text, k.repeat);
    down.setTimestamp(keyClock());
    QApplication::sendEvent(target, &down);
    if (QWidget *still = QApplication::focusWidget()) {
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, xKeyCode(code), 0, 0, text, k.repeat);
        up.setTimestamp(keyClock());
        QApplication::sendEvent(still, &up);
    }
}

// Puts a key into the event queue, as one the window system has sent but
// the program has not taken in yet.
void queue(QWidget *target, const Key &k)
{
    keyClock() += quint64(k.afterMs);
    auto *down = new QKeyEvent(QEvent::KeyPress, keyCode(k.text), Qt::NoModifier, k.text);
    down->setTimestamp(keyClock());
    QApplication::postEvent(target, down);
}

Keys keysOf(const QString &text, QList<int> gaps, bool fromReader = false)
{
    Keys keys;
    for (qsizetype i = 0; i < text.size(); ++i)
        keys.append({QString(text[i]), int(gaps.value(i, gaps.isEmpty() ? 0 : gaps.back())), false, fromReader});
    return keys;
}

void pressAll(const Keys &keys)
{
    for (const Key &k : keys)
        press(k);
}

} // namespace

class TestCardReader : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<CardWindow> m_window;

    // Waits until no key is held back any more (the hold time has passed
    // with nothing new): what was typed is then in its box.
    void settle() { QTRY_VERIFY(!m_window->reader->holding()); }

private slots:
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<CardWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        m_window->number->setFocus();
        keyClock() += 10'000; // a pause before each case
    }
    void cleanup()
    {
        m_window.reset();
        m_dialogs.reset();
        ReaderKeys::attachForTesting(false);
    }

    // Sequences typed into the number box, each followed by a long pause.
    void sequences_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("swiped");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("entersTyped");
        QTest::addColumn<int>("unclear");

        QTest::newRow("a swipe, 5 ms a key")
            << keysOf(QStringLiteral("1003\r"), {0, 5}) << QStringList{QStringLiteral("1003")} << QString() << 0 << 0;
        QTest::newRow("a swipe with one 45 ms gap")
            << keysOf(QStringLiteral("1003\r"), {0, 5, 45, 5, 5}) << QStringList{QStringLiteral("1003")} << QString() << 0 << 0;
        QTest::newRow("a swipe whose Enter is 90 ms late")
            << keysOf(QStringLiteral("1003\r"), {0, 5, 5, 5, 90}) << QStringList{QStringLiteral("1003")} << QString() << 0 << 0;
        QTest::newRow("a swipe on a busy machine: one key late, the rest stamped together")
            << keysOf(QStringLiteral("88880001\r"), {0, 4, 4, 95, 0, 0, 0, 1, 0}) << QStringList{QStringLiteral("88880001")}
            << QString() << 0 << 0;
        QTest::newRow("a fast typist, 60 to 90 ms a key")
            << keysOf(QStringLiteral("1003\r"), {0, 70, 60, 90, 80}) << QStringList() << QStringLiteral("1003") << 1 << 0;
        QTest::newRow("a fast typist who rolls two keys over")
            << keysOf(QStringLiteral("1003\r"), {0, 75, 12, 85, 95}) << QStringList() << QStringLiteral("1003") << 1 << 0;
        QTest::newRow("a cashier at 150 ms a key")
            << keysOf(QStringLiteral("1003\r"), {0, 150}) << QStringList() << QStringLiteral("1003") << 1 << 0;
        QTest::newRow("a cashier types 10, then a swipe of 1003")
            << keysOf(QStringLiteral("10"), {0, 150}) + keysOf(QStringLiteral("1003\r"), {900, 5})
            << QStringList{QStringLiteral("1003")} << QStringLiteral("10") << 0 << 0;
        QTest::newRow("a cashier types 10, a swipe 110 ms after the last key")
            << keysOf(QStringLiteral("10"), {0, 150}) + keysOf(QStringLiteral("1003\r"), {110, 5})
            << QStringList{QStringLiteral("1003")} << QStringLiteral("10") << 0 << 0;
        QTest::newRow("two characters and Enter, fast")
            << keysOf(QStringLiteral("10\r"), {0, 5}) << QStringList() << QStringLiteral("10") << 1 << 0;
        Keys repeating{{QStringLiteral("1"), 0}};
        for (int i = 0; i < 6; ++i)
            repeating.append({QStringLiteral("1"), i == 0 ? 500 : 20, true});
        repeating.append({QStringLiteral("\r"), 20});
        QTest::newRow("a digit held down, repeating every 20 ms")
            << repeating << QStringList() << QStringLiteral("1111111") << 1 << 0;
        // Neither a swipe nor typing: nothing is looked up, nothing typed.
        QTest::newRow("a key typed 60 ms before a swipe")
            << keysOf(QStringLiteral("51003\r"), {0, 60, 5}) << QStringList() << QString() << 0 << 1;
        QTest::newRow("a fast run with two late keys")
            << keysOf(QStringLiteral("10035\r"), {0, 5, 60, 5, 70, 5}) << QStringList() << QString() << 0 << 1;
    }
    void sequences()
    {
        QFETCH(Keys, keys);
        QFETCH(QStringList, swiped);
        QFETCH(QString, typed);
        QFETCH(int, entersTyped);
        QFETCH(int, unclear);
        for (const Key &k : std::as_const(keys))
            press(k);
        // Nothing is typed while it may still be a swipe; a pause lets it in.
        QTRY_COMPARE(m_window->number->text(), typed);
        QCOMPARE(m_window->swiped, swiped);
        QCOMPARE(m_window->numberEnters, entersTyped);
        QCOMPARE(m_window->unclear, unclear);
        // The next swipe is a swipe again, whatever came before.
        for (const Key &k : keysOf(QStringLiteral("2222\r"), {1000, 5}))
            press(k);
        QCOMPARE(m_window->swiped, swiped + QStringList{QStringLiteral("2222")});
        QCOMPARE(m_window->number->text(), typed);
    }

    // The program was busy: by the time it gets to the hold, the rest of the
    // swipe is already waiting in the queue. It is taken in first, so the
    // swipe stays whole: no "1" typed, no "003" looked up.
    void keysWaitingWhenTheHoldTimeIsUp()
    {
        m_window->amount->setFocus();
        press({QStringLiteral("1"), 0});
        for (const Key &k : keysOf(QStringLiteral("003\r"), {5}))
            queue(m_window->amount, k);
        m_window->reader->holdTimeReached();
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("1003")});
        QCOMPARE(m_window->amount->text(), QString());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // A check refuses what the typed keys made and empties the box: the keys
    // typed before its message appeared go nowhere, not into the emptied box
    // and not into a save.
    void keysTypedAheadOfARefusal_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("saves");
        // Held together (80 ms a key), let go at the pause: "3", "30",
        // "300" refused; the "1" after it is dropped.
        QTest::newRow("a fast cashier, let go at the pause") << keysOf(QStringLiteral("3001"), {0, 80}) << 0;
        // Each key lets the one before it go: "300" is refused when the "1"
        // comes, and the "1" is dropped.
        QTest::newRow("a cashier at 150 ms a key") << keysOf(QStringLiteral("3001"), {0, 150}) << 0;
        // F2 lets "300" go; the refusal comes first, the save not at all.
        QTest::newRow("F2 right after the amount") << keysOf(QStringLiteral("300"), {0, 80}) + Keys{{QStringLiteral("F2"), 40}} << 0;
    }
    void keysTypedAheadOfARefusal()
    {
        QFETCH(Keys, keys);
        QFETCH(int, saves);
        m_window->amount->setFocus();
        for (const Key &k : std::as_const(keys))
            press(k);
        QTRY_COMPARE(m_dialogs->messages.size(), 1);
        settle();
        QCOMPARE(m_window->amount->text(), QString());
        QCOMPARE(m_window->saves, saves);
        QCOMPARE(QApplication::focusWidget(), m_window->amount);
        // Typed after the message: in the box as usual.
        for (const Key &k : keysOf(QStringLiteral("25"), {1000, 150}))
            press(k);
        QTRY_COMPARE(m_window->amount->text(), QStringLiteral("25"));
        QCOMPARE(m_dialogs->messages.size(), 1);
    }

    // With the reader's device attached, the device decides, not the timing.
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
        m_window->number->setFocus();
        // The cashier's keys go in at once: nothing to wait for.
        pressAll(keysOf(QStringLiteral("1003"), {cashierGapMs}));
        QCOMPARE(m_window->number->text(), QStringLiteral("1003"));
        QVERIFY(!m_window->reader->holding());
        press({QStringLiteral("\r"), cashierGapMs});
        QCOMPARE(m_window->numberEnters, 1);
        // The reader's keys never reach the box, however slow.
        pressAll(keysOf(QStringLiteral("2002\r"), {readerGapMs}, true));
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("2002")});
        QCOMPARE(m_window->number->text(), QStringLiteral("1003"));
        QCOMPARE(m_window->numberEnters, 1);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The cashier types while the reader sends: each goes its own way.
    void typingDuringADeviceSwipe()
    {
        ReaderKeys::attachForTesting(true);
        pressAll(keysOf(QStringLiteral("30"), {5}, true));
        press({QStringLiteral("7"), 3});
        pressAll(keysOf(QStringLiteral("01\r"), {5}, true));
        QCOMPARE(m_window->swiped, QStringList{QStringLiteral("3001")});
        QCOMPARE(m_window->number->text(), QStringLiteral("7"));
    }

    // A run of the reader's device that never gets its Enter goes nowhere,
    // visibly.
    void aDeviceRunWithoutEnterIsDropped()
    {
        ReaderKeys::attachForTesting(true);
        pressAll(keysOf(QStringLiteral("4004"), {5}, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->unclear, 1, 60000);
        QCOMPARE(m_window->number->text(), QString());
        QVERIFY(m_window->swiped.isEmpty());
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
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::focusWidget() == m_window->number && m_window->isActiveWindow());
        ReaderKeys::watch(device);
        QCOMPARE(ReaderKeys::active(), swipe);
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                                                  QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("0"),
                                                  QStringLiteral("6"), QStringLiteral("Return")});
        QVERIFY(xdotool.waitForStarted());
        if (swipe) {
            QTRY_COMPARE_WITH_TIMEOUT(m_window->swiped, QStringList{QStringLiteral("5006")}, 60000);
            QCOMPARE(m_window->number->text(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_window->numberEnters, 1, 60000);
            QCOMPARE(m_window->number->text(), QStringLiteral("5006"));
            QVERIFY(m_window->swiped.isEmpty());
        }
        QVERIFY(xdotool.waitForFinished(60000));
        ReaderKeys::watch(QString());
    }

    // The judgement itself, at its edges.
    void judgement_data()
    {
        QTest::addColumn<QList<quint64>>("pressedAt");
        QTest::addColumn<int>("verdict");
        const int swipe = int(keyburst::Verdict::Swipe);
        const int typing = int(keyburst::Verdict::Typing);
        const int unclear = int(keyburst::Verdict::Unclear);
        QTest::newRow("every gap at the fast limit") << QList<quint64>{0, 35, 70, 105} << swipe;
        QTest::newRow("one gap just past it, in the middle") << QList<quint64>{0, 35, 71, 106} << swipe;
        QTest::newRow("one gap at the late limit") << QList<quint64>{0, 5, 105, 110} << swipe;
        QTest::newRow("one gap past the late limit") << QList<quint64>{0, 5, 106, 110} << typing;
        QTest::newRow("the late gap after the first key") << QList<quint64>{0, 40, 45, 50} << unclear;
        QTest::newRow("two characters") << QList<quint64>{0, 5, 10} << typing;
        QTest::newRow("two late gaps, one fast") << QList<quint64>{0, 40, 80, 85} << typing;
        QTest::newRow("two late gaps, two fast") << QList<quint64>{0, 5, 45, 50, 90} << unclear;
        QTest::newRow("a key stamped before the one before it") << QList<quint64>{10, 5, 15, 20} << typing;
    }
    void judgement()
    {
        QFETCH(QList<quint64>, pressedAt);
        QFETCH(int, verdict);
        QCOMPARE(int(keyburst::judge(pressedAt)), verdict);
    }
};

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
