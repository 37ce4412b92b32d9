#pragma once

#include "base/result.h"
#include "db/backup.h"

#include <QDate>
#include <QString>

// Backing the database up, putting a backup back, and emptying it.
//
// Before a restore or an initialisation replaces or clears anything, the
// current database is saved as a new file in the backup folder, named with
// the date and time: a wrong file chosen or an accidental initialisation
// loses nothing.
class DataMaintenance {
public:
    static const QString kBackupFilter;       // the file dialogs' filter: BAK files, all files
    static const QString kBackedUp;           // "备份数据成功！"
    static const QString kBackupFailed;       // "备份数据失败，请重试！!" (manual backup)
    static const QString kAutomaticBackupFailed; // "备份数据失败，请重试！" (at exit)
    static const QString kAutomaticBackupDone;   // the follow-up question after the backup at exit
    static const QString kReplaceQuestion;    // %1: the file that exists
    static const QString kRestoreQuestion;    // "数据库恢复将要覆盖原来数据库中所有的数据，继续吗？"
    static const QString kRestored;           // "恢复数据成功！请重新打开软件使用！"
    static const QString kRestoreFailed;      // "恢复数据失败，请重试！!"
    static const QString kRestoreCancelled;   // the restore was cancelled: nothing changed
    static const QString kRestoring;          // the progress display's text
    static const QString kNoSafetyCopyForRestore;        // %1: why
    static const QString kInitialisationRefused;         // "对不起，只有系统管理员有数据初始化的权限！"
    static const QString kInitialisationQuestion;
    static const QString kInitialised;                   // "数据初始化成功！请重新打开软件使用！"
    static const QString kNoSafetyCopyForInitialisation; // %1: why
    // A database on a server, shared by the counters, is backed up and put
    // back on the server (pg_dump, pg_restore), never from one counter.
    static const QString kServerKeepsBackups;
    static bool serverKeepsBackups();

    // The manual backup: the name the save dialog proposes first in a run
    // (the day the program started), and the file a chosen name writes.
    static QString proposedName(const QDate &startDay);
    static QString manualTarget(const QString &chosen);
    // The automatic backup of a day: backup/yyyy-mm-dd.bak.
    static QString automaticTarget(const QDate &day);

    // A copy of the database to target, replacing a file of that name.
    static Status backUp(const QString &target);
    // The copy made at every confirmed exit, into today's automatic backup
    // file. The backup folder must exist; it is not created.
    static Status automaticBackup();

    struct Outcome {
        enum Kind {
            Done,         // restored (the connection is closed) or initialised
            Refused,      // the chosen file is not a sound database of this system
            NoSafetyCopy, // the current database could not be saved first
            Failed,       // the database could not be replaced or cleared
            Cancelled,    // the operator cancelled the restore: nothing changed
        };
        Kind kind = Done;
        QString detail;     // what went wrong
        QString safetyCopy; // the file the current database was saved to
    };

    // Puts the backup at source in place of the database: a new database is
    // built from the chosen file first (Refused with the reason when the file
    // will not do), then the current database is saved, then the database
    // file is replaced. After Done the connection is closed: the program
    // must end. After Failed the old database is open again, unless the
    // reopening failed too (Database::isOpen()). progress is told how far the
    // building has come; answering false cancels it, and nothing changes.
    static Outcome restore(const QString &source, const backup::Progress &progress = {});

    // At start: removes what a backup or restore that never finished left
    // in the backup folder and beside the database.
    static void removeLeftovers();

    // Only the administrator "0001" (exact id) may initialise.
    static bool mayInitialise(const QString &operatorId);
    // Saves the database, then in one transaction empties it and adds the
    // administrator again.
    static Outcome initialise();

    // A new file in the backup folder holding the database now, named with
    // the date and time and label; never replaces a file.
    static Result<QString> safetyCopy(const QString &label);
};
