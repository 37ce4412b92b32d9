#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The shape of the main window's commands: every menu item in menu order, and
// the tool bar. The program's own table is written once, where every window is
// known (app/commandtable).
namespace commands {

enum class Mode {
    Child,        // a child window in the work area, reused by its window key
    Modal,        // a dialog shown modally over the main window
    Other,        // handled by the main window itself (backup, help, exit, ...)
    Separator,
};

struct MenuCommand {
    QString menu;
    QString item;       // caption, also the action's object name
    Mode mode;
    QString windowKey;  // child windows: the key and caption
    int flag;           // permission flag that enables it; 0: always enabled
};

struct ToolCommand {
    QString caption;    // empty: separator
    QString menuItem;   // the menu item it invokes; empty: its own action
    int flag;
};

struct Table {
    QStringList menus; // the menu bar, left to right
    QList<MenuCommand> menu;
    QList<ToolCommand> toolBar;
};

} // namespace commands
