#pragma once

#include <QString>

#include <optional>

class QKeyEvent;

// A card reader recognised by the keyboard device it is, rather than by how
// fast its keys come: on X11 the X Input extension names the device each
// key comes from. A USB reader is a keyboard of its own there (`xinput list`
// shows it, for example "Symbol Bar Code Scanner"), and myini.ini's
// [程序参数] 刷卡器设备 names it (a part of its name, letter case aside).
//
// When that device is attached, its keys are a swipe and every other key is
// typing, however fast or slow either comes; when it is not (no setting, the
// reader unplugged, not X11), fromReader knows nothing and the timing rules
// decide.
//
// How: the X server reports each key twice to a client that asks: as a raw
// event of the device it came from (asked for on the root window, for the
// reader devices only) and then as the key event the window gets, both
// stamped with the same moment. A key event whose moment and key code a raw
// event of a reader device carried came from the reader.
class ReaderKeys {
public:
    // Watches for reader devices named like `name` (empty: none). Attached
    // and removed devices are followed.
    static void watch(const QString &name);
    // Whether a reader device is attached now.
    static bool active();
    // For a key event: whether it came from a reader device; nullopt when
    // that cannot be known (no reader device attached).
    static std::optional<bool> fromReader(const QKeyEvent *key);

    // Tests: a reader device as attached, and one of its keys as the X
    // server reports it (moment, key code).
    static void attachForTesting(bool attached);
    static void noteReaderKeyForTesting(quint64 moment, quint32 keyCode);
};
