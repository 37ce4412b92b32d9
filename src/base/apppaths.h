#pragma once

#include "base/result.h"

#include <QString>

// Every path the program uses starts at its data folder, never at the current
// directory. The data folder holds the layout database/, backup/, image/ and
// myini.ini:
//
// - beside the executable, when that folder can be written or already holds
//   the program's data (a database folder or a settings file), as a copy
//   built or unpacked by the shop keeps it;
// - otherwise, and always for a program installed in the system's folders
//   (/usr, which programs never write, even when run by root), in the user's
//   data folder (~/.local/share/vadazored).
//
// Tests point both folders at a folder of their own.
class AppPaths {
public:
    // The running program's own folder: what it ships (the default picture,
    // the manual) is there.
    static QString exeDir();
    // The program's data folder (see above), decided once per run.
    static QString dataDir();
    // Whether the data folder is the executable's folder.
    static bool dataBesideProgram();
    // The user's data folder (~/.local/share/vadazored).
    static QString userDataDir();

    // The rule itself: the data folder of a program in exeDir, for a user
    // whose data folder is userDir.
    static QString dataDirFor(const QString &exeDir, const QString &userDir);
    // Readies the data folder for a first start in it: a data folder apart
    // from the program's is made, with backup/ and the default picture copied
    // from the program's folder, while it holds no database yet. A folder in
    // use is left as it is; what cannot be made shows when the database is
    // opened there.
    static Status prepareDataDir();

    static void setExeDirForTesting(const QString &dir); // the data folder too
    static void setDirsForTesting(const QString &exeDir, const QString &dataDir);

    static QString databaseFile();      // database/database.mdb
    static QString settingsFile();      // myini.ini
    static QString defaultBackground(); // image/001.jpg
    static QString backupDir();         // backup/
    // The help document: help.chm in the data folder or beside the
    // executable when there is one, otherwise the program's own manual
    // (manual/index.html beside the executable), otherwise help.chm in the
    // data folder.
    static QString helpFile();
    static QString manualFile();        // manual/index.html beside the executable
    static QString shippedBackground(); // image/001.jpg beside the executable
};
