#pragma once

#include <QString>

#include <cstdio>

// What the program's own commands (--check, --import) share: finding their
// option among the arguments and writing their lines.
namespace commandline {

// Whether option is one of the arguments after the program's name.
bool has(int argc, char **argv, const char *option);

// Writes text as UTF-8 and flushes it, so that what was said is out even
// if the next moment ends the program.
void write(std::FILE *stream, const QString &text);

} // namespace commandline
