#include "widgets/cardreader.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

CardReader::CardReader(QWidget *window, std::function<void(const QString &number)> swiped)
    : QObject(window)
    , m_swiped(std::move(swiped))
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &CardReader::release);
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
    m_held.clear();
    m_heldFor = nullptr;
    for (const QPointer<QWidget> &control : std::as_const(m_watched)) {
        if (control)
            control->removeEventFilter(this);
    }
    m_watched.clear();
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
        if (!enter && !isCharacter(key))
            release();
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
    if (at == 0 || key->isAutoRepeat()) {
        release();
        return false;
    }
    // A pause, or a key in another control: what was held is typing.
    if (!m_held.isEmpty()
        && (control != m_heldFor || at < m_held.back().timestamp || at - m_held.back().timestamp > kMaxGapMs))
        release();

    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & ~Qt::KeypadModifier);
    if (enter) {
        if (m_held.size() < kMinCharacters) {
            release();
            return false;
        }
        QString number;
        for (const HeldKey &held : std::as_const(m_held))
            number += held.text;
        m_held.clear();
        m_heldFor = nullptr;
        m_holdTimer.stop();
        m_swiped(number);
        return true;
    }
    if (!isCharacter(key)) {
        release();
        return false;
    }
    if (m_held.isEmpty())
        m_heldFor = control;
    m_held.append(HeldKey{key->key(), key->modifiers(), key->text(), at});
    m_holdTimer.start();
    return true;
}

void CardReader::release()
{
    m_holdTimer.stop();
    const QList<HeldKey> held = std::exchange(m_held, {});
    const QPointer<QWidget> control = std::exchange(m_heldFor, nullptr);
    if (held.isEmpty() || !control || m_stopped)
        return;
    m_releasing = true;
    for (const HeldKey &k : held) {
        if (!control)
            break;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        press.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(control, &press);
        if (!control)
            break;
        QKeyEvent up(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        up.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(control, &up);
    }
    m_releasing = false;
}
