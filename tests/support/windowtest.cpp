#include "support/windowtest.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace windowtest {

void onNextModal(std::function<void(QWidget *)> action)
{
    // The waiting timer holds the poll; the poll itself only refers to it
    // weakly, so that it goes away with the last timer.
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> weak = poll;
    *poll = [action, weak](int triesLeft) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            action(modal);
            return;
        }
        if (triesLeft > 0) {
            if (auto again = weak.lock())
                QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(500); });
}

namespace {

// The keyboard's clock: each key is pressed a little after the one before.
quint64 &keyClock()
{
    static quint64 now = 1'000'000;
    return now;
}

void pressAt(int key, const QString &text, int afterMs)
{
    keyClock() += static_cast<quint64>(afterMs);
    QWidget *target = QApplication::focusWidget();
    if (!target)
        qFatal("a key was pressed with no widget focused");
    // As the platform delivers a key: shortcuts (F2, Esc) first.
    if (qt_sendShortcutOverrideEvent(target, keyClock(), key, Qt::NoModifier, text))
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    press.setTimestamp(keyClock());
    QApplication::sendEvent(target, &press);
    if (QWidget *still = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        release.setTimestamp(keyClock());
        QApplication::sendEvent(still, &release);
    }
}

int keyOf(QChar c)
{
    const QChar upper = c.toUpper();
    return upper.unicode() < 0x80 ? int(upper.unicode()) : int(Qt::Key_unknown);
}

} // namespace

void readerSwipes(const QString &number, int gapMs)
{
    keyClock() += 1000; // the card comes after a pause
    for (QChar c : number)
        pressAt(keyOf(c), QString(c), gapMs);
    pressAt(Qt::Key_Return, QStringLiteral("\r"), gapMs);
}

void readerSwipes(const QString &number, const QList<int> &gapsMs)
{
    for (qsizetype i = 0; i < number.size(); ++i)
        pressAt(keyOf(number[i]), QString(number[i]), gapsMs.value(i, 5));
    pressAt(Qt::Key_Return, QStringLiteral("\r"), gapsMs.value(number.size(), 5));
}

void cashierTypes(const QString &text, int gapMs)
{
    for (QChar c : text)
        pressAt(keyOf(c), QString(c), gapMs);
}

void cashierPresses(Qt::Key key, int gapMs)
{
    const QString text = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r") : QString();
    pressAt(key, text, gapMs);
}

void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace windowtest
