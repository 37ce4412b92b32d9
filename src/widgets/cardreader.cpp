#include "widgets/cardreader.h"

#include "base/readersettings.h"
#include "widgets/dialogs.h"
#include "widgets/keyburst.h"
#include "widgets/readerkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

CardReader::CardReader(QWidget *window, std::function<void(const QString &number)> swiped,
                       std::function<void()> unclear)
    : QObject(window)
    , m_swiped(std::move(swiped))
    , m_unclear(std::move(unclear))
{
    ReaderKeys::watch(ReaderSettings::read().device);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &CardReader::holdTimeReached);
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        control->installEventFilter(this);
        m_watched.append(control);
    }
}

CardReader::~CardReader()
{
    stop();
}

void CardReader::stop()
{
    m_stopped = true;
    m_holdTimer.stop();
    dropHeld();
    for (const QPointer<QWidget> &control : std::as_const(m_watched)) {
        if (control)
            control->removeEventFilter(this);
    }
    m_watched.clear();
}

bool CardReader::isDropped(const QKeyEvent *key) const
{
    return m_droppedKey != 0 && key->key() == m_droppedKey && key->timestamp() == m_droppedAt;
}

bool CardReader::isCharacter(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return text.size() == 1 && text.front().isPrint();
}

bool CardReader::eventFilter(QObject *watched, QEvent *event)
{
    if (m_stopped || m_releasing)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPressed(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    case QEvent::ShortcutOverride: {
        // A key that may be a shortcut (F2 saves) comes here before it is
        // pressed, and may never be pressed: what was typed before it must
        // be in its box first. Characters and Enter come on as key presses.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isDropped(key)) { // asked again (a key sent by a program is)
            key->accept();
            return true;
        }
        if (!enter && !isCharacter(key) && !release()) {
            // A message came up on what the held keys made: this key was
            // pressed before it and goes nowhere. Taken as the control's
            // own key it triggers no shortcut; its press is then dropped.
            key->accept();
            m_droppedKey = key->key();
            m_droppedAt = key->timestamp();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        // Leaving the control: what it held was typed into it.
        if (watched == m_heldFor)
            release();
        return false;
    default:
        return false;
    }
}

bool CardReader::keyPressed(QWidget *control, QKeyEvent *key)
{
    const quint64 at = key->timestamp();
    const bool dropped = isDropped(key);
    m_droppedKey = 0;
    if (dropped)
        return true;
    if (const std::optional<bool> fromReader = ReaderKeys::fromReader(key)) {
        if (*fromReader)
            return readerKeyPressed(control, key);
        // Typing, while a swipe may be under way: straight into the control.
        if (!m_heldFromReader && !release())
            return true;
        return false;
    }
    if (at == 0 || key->isAutoRepeat())
        return !release();
    // A pause, or a key in another control: what was held is typing.
    if (!m_held.isEmpty() && (control != m_heldFor || !keyburst::continues(m_held.back().timestamp, at))) {
        if (!release())
            return true;
    }

    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & ~Qt::KeypadModifier);
    if (enter) {
        if (m_held.isEmpty())
            return false;
        QList<quint64> pressedAt;
        QString number;
        for (const HeldKey &held : std::as_const(m_held)) {
            pressedAt.append(held.timestamp);
            number += held.text;
        }
        pressedAt.append(at);
        switch (keyburst::judge(pressedAt)) {
        case keyburst::Verdict::Swipe:
            dropHeld();
            m_swiped(number);
            return true;
        case keyburst::Verdict::Unclear:
            dropHeld();
            m_unclear();
            return true;
        case keyburst::Verdict::Typing:
            return !release();
        }
    }
    if (!isCharacter(key))
        return !release();
    if (m_held.isEmpty())
        m_heldFor = control;
    m_held.append(HeldKey{key->key(), key->modifiers(), key->text(), at});
    ++m_changes;
    m_holdTimer.start(keyburst::kLateGapMs);
    return true;
}

bool CardReader::readerKeyPressed(QWidget *control, QKeyEvent *key)
{
    if (!m_heldFromReader && !m_held.isEmpty() && !release())
        return true;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        if (m_held.isEmpty())
            return true; // an Enter alone from the reader is nobody's
        QString number;
        for (const HeldKey &held : std::as_const(m_held))
            number += held.text;
        dropHeld();
        m_swiped(number);
        return true;
    }
    if (!isCharacter(key))
        return true; // the reader's keys never reach a control
    if (m_held.isEmpty())
        m_heldFor = control;
    m_heldFromReader = true;
    m_held.append(HeldKey{key->key(), key->modifiers(), key->text(), key->timestamp()});
    ++m_changes;
    // A reader sends its Enter at once; a run left without one is dropped.
    m_holdTimer.start(kReaderRunMs);
    return true;
}

void CardReader::holdTimeReached()
{
    if (m_stopped || m_held.isEmpty())
        return;
    if (m_heldFromReader) {
        dropHeld();
        m_unclear();
        return;
    }
    if (m_draining) {
        // Reached again while the keys already sent are being taken in.
        m_holdTimer.start();
        return;
    }
    const quint64 changesBefore = m_changes;
    const QPointer<CardReader> self(this);
    m_draining = true;
    // The keys the window system has sent by now (a round trip to it, where
    // it has one) go through this filter first: a key pressed in time is on
    // the run however late the program gets to it.
    QGuiApplication::sync();
    if (!self)
        return;
    m_draining = false;
    if (m_changes != changesBefore)
        return; // the run went on (or ended) meanwhile
    release();
}

void CardReader::dropHeld()
{
    m_holdTimer.stop();
    m_held.clear();
    m_heldFor = nullptr;
    m_heldFromReader = false;
    ++m_changes;
}

bool CardReader::release()
{
    if (m_heldFromReader)
        return true; // a swipe under way is never typed
    m_holdTimer.stop();
    const QList<HeldKey> held = std::exchange(m_held, {});
    const QPointer<QWidget> control = std::exchange(m_heldFor, nullptr);
    ++m_changes;
    if (held.isEmpty() || !control || m_stopped)
        return true;
    const quint64 messagesBefore = ui::messagesShown();
    const QPointer<CardReader> self(this);
    m_releasing = true;
    bool whole = true;
    for (const HeldKey &k : held) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        press.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(control, &press);
        if (control) {
            QKeyEvent up(QEvent::KeyRelease, k.key, k.modifiers, k.text);
            up.setTimestamp(k.timestamp);
            QCoreApplication::sendEvent(control, &up);
        }
        if (!self)
            return false;
        if (!control || ui::messagesShown() != messagesBefore) {
            whole = false;
            break;
        }
    }
    m_releasing = false;
    return whole;
}
