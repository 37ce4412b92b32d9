#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace windowtest {

// Runs action on the next modal dialog once it is up (from inside its exec()).
void onNextModal(std::function<void(QWidget *)> action);

// Types text into the focused widget, Chinese included.
void typeText(QWidget *widget, const QString &text);

// Keys as a keyboard or a card reader presses them: every key event carries
// the moment it was pressed (its timestamp, in milliseconds of a clock of
// their own), which is how a reader's swipe is told from typing. Each key
// goes to the widget that has the focus when it is pressed.
//
// A reader types the number and Enter, a key every gapMs.
void readerSwipes(const QString &number, int gapMs = 5);
// A reader on a busy machine: the gap before each key as given (the first
// key's after whatever came before, each next key's, then Enter's), so that
// one of them can be late.
void readerSwipes(const QString &number, const QList<int> &gapsMs);
// A cashier types, a key every gapMs (fast for a person).
void cashierTypes(const QString &text, int gapMs = 120);
// A cashier presses one key (Enter, an arrow, F2 ...).
void cashierPresses(Qt::Key key, int gapMs = 120);

} // namespace windowtest
