#pragma once

#include <QString>

// The card reader's setting: the keyboard device it is, by a part of its
// name (myini.ini [程序参数] 刷卡器设备); empty when none is named.
struct ReaderSettings {
    QString device;

    static ReaderSettings read();
};
