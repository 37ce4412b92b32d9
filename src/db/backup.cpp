#include "db/backup.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace backup {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

RenameHook &renameHook()
{
    static RenameHook hook;
    return hook;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A name for a file being made, hidden beside the file it will become (in
// the same folder, so that the rename is a rename, not a copy; short, so
// that a long chosen name does not make it too long).
QString temporaryBeside(const QString &path, const QString &purpose)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.vadazored-") + purpose + u'-'
         + QUuid::createUuid().toString(QUuid::Id128);
}

void removeWithSideFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &side : dialect::companionFiles(path))
        QFile::remove(side);
}

// Puts a finished file in place under its final name.
bool renameInto(const QString &from, const QString &to, Existing existing)
{
    if (renameHook() && !renameHook()(from, to))
        return false;
    if (existing == Existing::Keep)
        return QFile::rename(from, to); // fails when "to" exists
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
}

// Copies the bytes of source into a new file at target, on disk when it
// answers success.
Status copyBytes(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("无法读取文件“%1”").arg(shown(source))};
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    QByteArray chunk;
    while (!(chunk = in.read(kCopyChunk)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return Error{QStringLiteral("无法读取文件“%1”").arg(shown(source))};
    }
    if (!out.commit())
        return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    return {};
}

// Whether the database file at path is a sound database of this system; on
// success it is left whole in its one file.
Status checkWorkingCopy(const QString &path)
{
    const QString name = QStringLiteral("vadazored-restore-check");
    Status status;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect::driverName(), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            status = Error{dialect::errorText(db.lastError())};
        } else {
            status = dialect::checkIntegrity(db);
            if (status)
                status = schema::verify(db);
            if (status)
                status = dialect::keepInOneFile(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    for (const QString &side : dialect::companionFiles(path))
        QFile::remove(side);
    return status;
}

} // namespace

Status write(const QString &target, Existing existing)
{
    const QFileInfo info(target);
    if (!QFileInfo(info.absolutePath()).isDir())
        return Error{QStringLiteral("文件夹“%1”不存在").arg(shown(info.absolutePath()))};
    if (info.isDir())
        return Error{QStringLiteral("“%1”是一个文件夹").arg(shown(target))};
    if (existing == Existing::Keep && info.exists())
        return Error{QStringLiteral("文件“%1”已经存在").arg(shown(target))};

    QSqlDatabase db = Database::connection();
    const QString temporary = temporaryBeside(target, QStringLiteral("copy"));
    Status status = dialect::copyDatabase(db, temporary);
    if (status && !renameInto(temporary, target, existing))
        status = Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    if (!status)
        removeWithSideFiles(temporary);
    return status;
}

Result<QString> prepareRestore(const QString &source, const QString &databasePath)
{
    if (!dialect::hasDatabaseHeader(source))
        return Error{QStringLiteral("“%1”不是数据库文件").arg(shown(source))};
    const QString working = temporaryBeside(databasePath, QStringLiteral("restore"));
    Status status = copyBytes(source, working);
    if (status) {
        // Whatever the chosen file's permissions, the working copy becomes
        // the program's database and must be writable.
        QFile::setPermissions(working, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        status = checkWorkingCopy(working);
    }
    if (!status) {
        removeWithSideFiles(working);
        return status.error();
    }
    return working;
}

Status replaceDatabase(const QString &preparedCopy, const QString &databasePath)
{
    Database::close();
    // A journal of the old database left beside the new one would be played
    // back onto it at the next open.
    bool cleared = true;
    for (const QString &side : dialect::companionFiles(databasePath)) {
        if (QFile::exists(side) && !QFile::remove(side))
            cleared = false;
    }
    if (cleared && renameInto(preparedCopy, databasePath, Existing::Replace))
        return {};
    discard(preparedCopy);
    const Status reopened = Database::open(databasePath);
    QString text = QStringLiteral("无法替换数据库文件“%1”").arg(shown(databasePath));
    if (!reopened)
        text += u'\n' + reopened.errorText();
    return Error{text};
}

void discard(const QString &preparedCopy)
{
    removeWithSideFiles(preparedCopy);
}

void setRenameHookForTesting(RenameHook hook)
{
    renameHook() = std::move(hook);
}

} // namespace backup
