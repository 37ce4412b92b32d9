#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QColor;
class QComboBox;
class QWidget;

// Small helpers every window uses on its boxes.
namespace boxutil {

// Trims a box (see textutil::trimmed) and writes the trimmed text back;
// answers it.
QString trimBox(QLineEdit *box);
QString trimBox(QPlainTextEdit *box);
QString trimBox(QComboBox *box);

// Colours a control's text: a label's, a box's or a button's caption.
void setTextColour(QWidget *widget, const QColor &colour);

// Gives a control the keyboard focus, as Enter or an arrow key does, with
// its text selected (a box, or an editable list), so that what is typed or
// swiped next replaces it instead of being added to it.
void focusAndSelect(QWidget *control);

// Shows every character of a password box as "*".
void starEcho(QLineEdit *box);

// Closes a child window: its frame in the main window when it has one.
void closeWindow(QWidget *window);

// Places a top-level window (a dialog) in the middle of its screen.
void centreOnScreen(QWidget *window);

} // namespace boxutil
