#pragma once

// `vadazored --import <old.mdb> [--replace]`: the old program's database
// brought into the database this counter works on, from the command line,
// without any window. It prints its progress on standard error and the
// report on standard output (UTF-8). A database that already holds cards,
// journal rows or collections is replaced only with --replace (after a copy
// into the backup folder).
namespace importcommand {

inline constexpr char kOption[] = "--import";
inline constexpr char kReplaceOption[] = "--replace";

// Exit statuses: imported, the books agree; imported as it was, but the old
// books hold differences (the report lists them); nothing imported.
inline constexpr int kImported = 0;
inline constexpr int kImportedWithDifferences = 1;
inline constexpr int kNotImported = 2;

bool requested(int argc, char **argv);

int run(int &argc, char **argv);

} // namespace importcommand
