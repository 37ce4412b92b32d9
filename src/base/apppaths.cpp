#include "base/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct Dirs {
    QString exe;  // empty: the running program's
    QString data; // empty: not decided yet
};

Dirs &dirs()
{
    static Dirs d;
    return d;
}

const QString kDatabaseFolder = QStringLiteral("database");
const QString kSettingsFile = QStringLiteral("myini.ini");
const QString kBackupFolder = QStringLiteral("backup");
const QString kPicture = QStringLiteral("image/001.jpg");
const QString kHelpFile = QStringLiteral("help.chm");
const QString kManual = QStringLiteral("manual/index.html");
const QString kUserFolderName = QStringLiteral("vadazored");

// Programs installed with the system's packages live under /usr, which no
// program writes into.
bool inSystemFolders(const QString &dir)
{
    const QString clean = QDir::cleanPath(dir);
    return clean == QStringLiteral("/usr") || clean.startsWith(QStringLiteral("/usr/"));
}

bool holdsData(const QString &dir)
{
    const QDir folder(dir);
    return QFileInfo::exists(folder.filePath(kDatabaseFolder)) || QFileInfo::exists(folder.filePath(kSettingsFile));
}

} // namespace

QString AppPaths::exeDir()
{
    if (!dirs().exe.isEmpty())
        return dirs().exe;
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::userDataDir()
{
    // The application's own folder under the user's data home; the same name
    // whatever the executable is called.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + u'/' + kUserFolderName);
}

QString AppPaths::dataDirFor(const QString &exeDir, const QString &userDir)
{
    if (inSystemFolders(exeDir))
        return userDir;
    // A folder with the program's data stays its data folder even when it
    // cannot be written: the database there is refused with the reason,
    // never silently replaced by an empty one elsewhere.
    if (holdsData(exeDir) || QFileInfo(exeDir).isWritable())
        return exeDir;
    return userDir;
}

QString AppPaths::dataDir()
{
    if (dirs().data.isEmpty())
        dirs().data = dataDirFor(exeDir(), userDataDir());
    return dirs().data;
}

bool AppPaths::dataBesideProgram()
{
    return QDir::cleanPath(dataDir()) == QDir::cleanPath(exeDir());
}

Status AppPaths::prepareDataDir()
{
    const QString data = dataDir();
    if (dataBesideProgram())
        return {};
    const QDir folder(data);
    if (QFileInfo::exists(folder.filePath(kDatabaseFolder)))
        return {};
    if (!QDir().mkpath(folder.filePath(kBackupFolder)))
        return Error{QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder.filePath(kBackupFolder)))};
    const QString picture = folder.filePath(kPicture);
    const QString shipped = shippedBackground();
    if (!QFileInfo::exists(picture) && QFileInfo::exists(shipped)) {
        // Copied under a passing name and renamed, so that an interrupted
        // copy leaves no half picture to be taken for the real one.
        const QString partial = picture + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QDir().mkpath(QFileInfo(picture).absolutePath()) || !QFile::copy(shipped, partial)
            || !QFile::rename(partial, picture)) {
            QFile::remove(partial);
            return Error{QStringLiteral("无法复制背景图片到“%1”").arg(QDir::toNativeSeparators(picture))};
        }
        // A copy keeps the shipped file's read-only mode; the shop's copy is its own.
        QFile::setPermissions(picture, QFile::permissions(picture) | QFile::WriteOwner);
    }
    return {};
}

void AppPaths::setExeDirForTesting(const QString &dir)
{
    setDirsForTesting(dir, dir);
}

void AppPaths::setDirsForTesting(const QString &exeDir, const QString &dataDir)
{
    dirs().exe = QDir::cleanPath(exeDir);
    dirs().data = QDir::cleanPath(dataDir);
}

QString AppPaths::databaseFile()
{
    return dataDir() + QStringLiteral("/database/database.mdb");
}

QString AppPaths::settingsFile()
{
    return dataDir() + u'/' + kSettingsFile;
}

QString AppPaths::defaultBackground()
{
    return dataDir() + u'/' + kPicture;
}

QString AppPaths::backupDir()
{
    return dataDir() + u'/' + kBackupFolder;
}

QString AppPaths::helpFile()
{
    const QString inData = dataDir() + u'/' + kHelpFile;
    if (QFileInfo::exists(inData))
        return inData;
    const QString besideProgram = exeDir() + u'/' + kHelpFile;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    if (QFileInfo::exists(manualFile()))
        return manualFile();
    return inData;
}

QString AppPaths::manualFile()
{
    return exeDir() + u'/' + kManual;
}

QString AppPaths::shippedBackground()
{
    return exeDir() + u'/' + kPicture;
}
