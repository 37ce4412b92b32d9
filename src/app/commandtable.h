#pragma once

#include "windows/shell/commands.h"

// The program's command table: every menu item in menu order, and the tool bar.
namespace commandtable {

const commands::Table &table();

} // namespace commandtable
