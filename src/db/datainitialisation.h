#pragma once

#include "base/result.h"

// Emptying the database for a fresh start.
namespace datainitialisation {

// In one transaction: deletes every card, journal, collection and operator
// row, then adds the built-in administrator "0001" ("系统管理员", all flags,
// no password). A failing statement rolls everything back and is returned.
Status run();

} // namespace datainitialisation
