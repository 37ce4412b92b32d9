#pragma once

class QDateEdit;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// The controls of a window, made with the objectName a maintainer greps for.
namespace controls {

QLineEdit *lineEdit(const char *name, QWidget *parent);

// How Enter works on a window's buttons.
enum class EnterKey {
    // Enter on the focused button presses it (the dialog's own default).
    PressesFocused,
    // Enter on a box moves on and never presses a button by itself; the
    // window routes Enter on a focused button itself.
    RoutedByWindow,
};
QPushButton *button(const char *name, const QString &caption, QWidget *parent, EnterKey enter);

// A day with its calendar, in the short form of the locale.
QDateEdit *datePicker(const char *name, QWidget *parent);

} // namespace controls
