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
// window. A reader types a whole card number and Enter within a few tens of
// milliseconds; a person never presses four keys that fast. So:
//
// - a swipe is at least kMinCharacters characters followed by Enter, each
//   key pressed at most kMaxGapMs after the one before it (by the key
//   events' own timestamps: the moment the key was pressed, however late the
//   program gets to handle it);
// - the characters of a possible swipe are held back for at most
//   kHoldMs and go into the control only when it turns out to be typing (a
//   pause, another key, a click elsewhere), so a swipe never reaches the
//   amount box and a cashier's typing arrives a few milliseconds later;
// - a swipe is handed to the window (swiped) instead of the control it was
//   typed into, Enter included.
//
// Key events without a timestamp (0, made up by a program rather than
// pressed) are always typing. Keys held down and repeating are typing.
class CardReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxGapMs = 30;
    static constexpr int kMinCharacters = 3;
    static constexpr int kHoldMs = 2 * kMaxGapMs;

    // Watches the controls of window that can take the keyboard focus now
    // (boxes, lists, buttons). swiped gets the card number of each swipe.
    CardReader(QWidget *window, std::function<void(const QString &number)> swiped);
    ~CardReader() override;

    // Stops watching: nothing held back is let through, nothing more is
    // handed on. The window calls it when it begins to be destroyed.
    void stop();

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
    // Lets the held characters into the control they were typed into.
    void release();
    static bool isCharacter(const QKeyEvent *key);

    QList<QPointer<QWidget>> m_watched;
    std::function<void(const QString &)> m_swiped;
    QPointer<QWidget> m_heldFor;
    QList<HeldKey> m_held;
    QTimer m_holdTimer;
    bool m_releasing = false;
    bool m_stopped = false;
};
