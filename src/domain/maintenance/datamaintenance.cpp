#include "domain/maintenance/datamaintenance.h"

#include "base/apppaths.h"
#include "base/clock.h"
#include "base/permissions.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/datainitialisation.h"

#include <QFileInfo>

const QString DataMaintenance::kBackupFilter = QStringLiteral("BAK文件 (*.BAK *.bak);;所有文件 (*)");
const QString DataMaintenance::kBackedUp = QStringLiteral("备份数据成功！");
const QString DataMaintenance::kBackupFailed = QStringLiteral("备份数据失败，请重试！!");
const QString DataMaintenance::kAutomaticBackupFailed = QStringLiteral("备份数据失败，请重试！");
const QString DataMaintenance::kAutomaticBackupDone = QStringLiteral(
    "退出系统前软件已经自动进行数据备份！，备份文件名称为当前日期，备份文件存放地址为软件安装目录下的“backup”文件夹下。"
    "您还需要再次手动备份，以便保留备份文件副本吗？点击“确定”再次进行备份，点击“取消”不再次备份！");
const QString DataMaintenance::kReplaceQuestion = QStringLiteral("文件“%1”已经存在，要替换它吗？");
const QString DataMaintenance::kRestoreQuestion =
    QStringLiteral("数据库恢复将要覆盖原来数据库中所有的数据，继续吗？");
const QString DataMaintenance::kRestored = QStringLiteral("恢复数据成功！请重新打开软件使用！");
const QString DataMaintenance::kRestoreFailed = QStringLiteral("恢复数据失败，请重试！!");
const QString DataMaintenance::kRestoreCancelled = QStringLiteral("数据恢复已取消，原来的数据没有改动。");
const QString DataMaintenance::kRestoring = QStringLiteral("正在恢复数据……");
const QString DataMaintenance::kNoSafetyCopyForRestore =
    QStringLiteral("无法先把当前数据保存到“backup”文件夹，数据没有恢复！\n%1");
const QString DataMaintenance::kInitialisationRefused =
    QStringLiteral("对不起，只有系统管理员有数据初始化的权限！");
const QString DataMaintenance::kInitialisationQuestion = QStringLiteral(
    "只有系统管理员有数据初始化的权限，确实进行数据初始化？如果进行本项操作，将要清空数据库中的全部内容！该操作不可恢复！");
const QString DataMaintenance::kInitialised = QStringLiteral("数据初始化成功！请重新打开软件使用！");
const QString DataMaintenance::kNoSafetyCopyForInitialisation =
    QStringLiteral("无法先把当前数据保存到“backup”文件夹，数据没有初始化！\n%1");

namespace {
const QString kBackupSuffix = QStringLiteral(".bak");
const QString kBeforeRestore = QStringLiteral("恢复前");
const QString kBeforeInitialisation = QStringLiteral("初始化前");
} // namespace

QString DataMaintenance::proposedName(const QDate &startDay)
{
    return startDay.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DataMaintenance::manualTarget(const QString &chosen)
{
    return chosen + kBackupSuffix;
}

QString DataMaintenance::automaticTarget(const QDate &day)
{
    return AppPaths::backupDir() + u'/' + day.toString(QStringLiteral("yyyy-MM-dd")) + kBackupSuffix;
}

Status DataMaintenance::backUp(const QString &target)
{
    return backup::write(target, backup::Existing::Replace);
}

Status DataMaintenance::automaticBackup()
{
    return backUp(automaticTarget(Clock::now().date()));
}

Result<QString> DataMaintenance::safetyCopy(const QString &label)
{
    const QString stem = AppPaths::backupDir() + u'/'
                       + Clock::now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss_")) + label;
    QString target = stem + kBackupSuffix;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral("_%1").arg(n) + kBackupSuffix;
    if (Status written = backup::write(target, backup::Existing::Keep); !written)
        return written.error();
    return target;
}

DataMaintenance::Outcome DataMaintenance::restore(const QString &source, const backup::Progress &progress)
{
    const QString database = AppPaths::databaseFile();
    const Result<QString> prepared = backup::prepareRestore(source, database, progress);
    if (!prepared)
        return {Outcome::Refused, prepared.errorText(), {}};
    if (prepared->isEmpty())
        return {Outcome::Cancelled, {}, {}};
    const Result<QString> saved = safetyCopy(kBeforeRestore);
    if (!saved) {
        backup::discard(prepared.value());
        return {Outcome::NoSafetyCopy, saved.errorText(), {}};
    }
    if (Status replaced = backup::replaceDatabase(prepared.value(), database); !replaced)
        return {Outcome::Failed, replaced.errorText(), saved.value()};
    return {Outcome::Done, {}, saved.value()};
}

void DataMaintenance::removeLeftovers()
{
    backup::removeLeftovers(QFileInfo(AppPaths::databaseFile()).absolutePath(), AppPaths::backupDir());
}

bool DataMaintenance::mayInitialise(const QString &operatorId)
{
    return operatorId == permissions::kAdministratorId;
}

const QString DataMaintenance::kServerKeepsBackups = QStringLiteral(
    "数据库在数据库服务器（PostgreSQL）上，由各台收银机共用，它的备份和恢复在服务器上进行"
    "（pg_dump 和 pg_restore，见说明书中的“多台收银机共用一个数据库”）。本机不能备份或恢复它。");

bool DataMaintenance::serverKeepsBackups()
{
    return Database::onServer();
}

DataMaintenance::Outcome DataMaintenance::initialise()
{
    // On a server the server's own backups stand behind the initialisation.
    if (serverKeepsBackups()) {
        if (Status cleared = datainitialisation::run(); !cleared)
            return {Outcome::Failed, cleared.errorText(), {}};
        return {Outcome::Done, {}, {}};
    }
    const Result<QString> saved = safetyCopy(kBeforeInitialisation);
    if (!saved)
        return {Outcome::NoSafetyCopy, saved.errorText(), {}};
    if (Status cleared = datainitialisation::run(); !cleared)
        return {Outcome::Failed, cleared.errorText(), saved.value()};
    return {Outcome::Done, {}, saved.value()};
}
