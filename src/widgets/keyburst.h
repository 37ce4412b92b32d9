#pragma once

#include <QList>
#include <QtGlobal>

// How a run of keys ending in Enter is told to be a card reader's swipe or a
// person's typing, from the moments the keys were pressed (the key events'
// own timestamps, in milliseconds of the window system's clock).
//
// A reader sends a whole card number and Enter a few milliseconds a key
// (1 to 16 ms apart, by the device's report rate). A person, even a fast
// typist, leaves 60 ms or more between keys; two keys pressed almost at once
// (rolled over) are possible, a run of them is not. When the machine is busy
// the thread that stamps the reader's keys may be late: the keys that waited
// are then stamped together, so one gap grows and the next ones shrink. One
// late key in a swipe is therefore allowed, up to kLateGapMs.
//
// A run is judged as a whole when its Enter comes:
// - Swipe: at least kMinCharacters characters, every gap (Enter's included)
//   at most kFastGapMs, except one of at most kLateGapMs that is not the
//   gap after the first character.
// - Typing: fewer than kMinCharacters characters, or at most one gap fast
//   (a rolled-over pair at most).
// - Unclear: anything else, for example a late gap right after the first
//   character (a key typed just before a swipe, or a swipe whose second key
//   came late: which, nobody can tell), or a fast run with two late keys.
//   Such a run is neither looked up nor typed in: it is refused visibly.
//
// Keys are held while they may still belong to a swipe: until a gap longer
// than kLateGapMs, a key that is no character, Enter, or no key for
// kLateGapMs.
namespace keyburst {

constexpr int kFastGapMs = 35;
constexpr int kLateGapMs = 100;
constexpr int kMinCharacters = 3;

enum class Verdict { Swipe, Typing, Unclear };

// pressedAt: the moments of the run's characters, then of its Enter.
Verdict judge(const QList<quint64> &pressedAt);

// Whether a key pressed at `at` may belong to the same run as a key pressed
// at `last`: not earlier, and at most kLateGapMs later.
bool continues(quint64 last, quint64 at);

} // namespace keyburst
