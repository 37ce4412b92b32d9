#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QKeyEvent;
class QWidget;

// Tells a card reader's swipe apart from typing, in every control of a card
// window (the rules are keyburst's):
//
// - the characters that may begin a swipe are held back, and go into the
//   control they were typed into once they turn out to be typing;
// - when the run's Enter comes, the whole run is judged: a swipe is handed to
//   the window (swiped) instead of the control, Enter included; typing goes
//   into the control, Enter too; a run that is neither is dropped and the
//   window is told (unclear), so that nothing of it is looked up as a number
//   or booked as an amount;
// - what ends a hold is decided from the key events themselves: when no key
//   has come for the hold time, the keys the window system has sent already
//   are taken in first (a busy program may be behind them), and only then are
//   the held keys let go;
// - when a message box comes up while held keys go into their control (a
//   check refused what they made), the rest of them, and the key that let
//   them go, are dropped: they were typed before the message appeared.
//
// Key events without a timestamp (0, made up by a program rather than
// pressed) are always typing. Keys held down and repeating are typing.
//
// Where the reader is known by its keyboard device (ReaderKeys, on X11 with
// myini.ini's 刷卡器设备), the device decides instead of the timing: its
// keys are held until its Enter and handed on as a swipe, never typed; every
// other key goes into its control at once. A reader's run that ends without
// Enter is dropped as unclear.
class CardReader : public QObject {
    Q_OBJECT
public:
    // How long a run of the reader's own device may wait for its Enter.
    static constexpr int kReaderRunMs = 1000;

    // Watches the controls of window that can take the keyboard focus now
    // (boxes, lists, buttons). swiped gets the card number of each swipe;
    // unclear is called for a run that is neither a swipe nor typing.
    CardReader(QWidget *window, std::function<void(const QString &number)> swiped,
               std::function<void()> unclear);
    ~CardReader() override;

    // Stops watching: nothing held back is let through, nothing more is
    // handed on. The window calls it when it begins to be destroyed.
    void stop();

    // No key has come for the hold time (the hold timer calls it): the keys
    // already sent come in first; if none of them goes on the run, the held
    // keys go into their control as typed.
    void holdTimeReached();
    // Whether keys are held back now.
    bool holding() const { return !m_held.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint64 timestamp;
    };

    bool keyPressed(QWidget *control, QKeyEvent *key);
    // A key of the reader's own device.
    bool readerKeyPressed(QWidget *control, QKeyEvent *key);
    // Lets the held characters into the control they were typed into.
    // False when a message box came up meanwhile: the rest were dropped.
    bool release();
    void dropHeld();
    bool isDropped(const QKeyEvent *key) const;
    static bool isCharacter(const QKeyEvent *key);

    QList<QPointer<QWidget>> m_watched;
    std::function<void(const QString &)> m_swiped;
    std::function<void()> m_unclear;
    QPointer<QWidget> m_heldFor;
    QList<HeldKey> m_held;
    QTimer m_holdTimer;
    quint64 m_changes = 0; // counts every change of the held keys
    bool m_heldFromReader = false; // the held keys came from the reader's device
    // A key whose shortcut check let held keys go while a message came up:
    // its press is dropped too.
    int m_droppedKey = 0;
    quint64 m_droppedAt = 0;
    bool m_releasing = false;
    bool m_draining = false;
    bool m_stopped = false;
};
