#pragma once

#include <QString>

class QWidget;

// Makes the windows the main window's commands open. The main window knows
// windows only by their keys; the program's one factory knows every window.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    // A new child window for the key, or nullptr when no window serves it.
    virtual QWidget *createChild(const QString &windowKey) = 0;
    // Shows the modal dialog of a menu item over parent; false when no
    // dialog serves it.
    virtual bool runModal(const QString &menuItem, QWidget *parent) = 0;
    // The database connection was closed and opened again (a restore that
    // could not replace the file): lists over it are read again.
    virtual void databaseReopened() {}
};
