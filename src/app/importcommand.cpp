#include "app/importcommand.h"

#include "app/commandline.h"
#include "base/databasesettings.h"
#include "base/singleinstance.h"
#include "db/database.h"
#include "domain/oldimport/olddataimport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace importcommand {

namespace {

const QString kUsage = QStringLiteral("用法：vadazored --import <旧版程序的 database.mdb> [--replace]\n");

} // namespace

bool requested(int argc, char **argv)
{
    return commandline::has(argc, argv, kOption);
}

int run(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vadazored"));

    QString path;
    bool replace = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String(kOption) && i + 1 < arguments.size() && path.isEmpty()) {
            path = arguments[++i];
        } else if (arguments[i] == QLatin1String(kReplaceOption)) {
            replace = true;
        } else {
            commandline::write(stderr, QStringLiteral("不认识的参数“%1”\n").arg(arguments[i]) + kUsage);
            return kNotImported;
        }
    }
    if (path.isEmpty()) {
        commandline::write(stderr, kUsage);
        return kNotImported;
    }

    // The program itself must not be booking on the same database meanwhile.
    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Outcome::Taken:
        break;
    case SingleInstance::Outcome::HeldElsewhere:
        commandline::write(stderr, QStringLiteral("无法导入：本系统正在运行，请先退出程序再导入。\n"));
        return kNotImported;
    case SingleInstance::Outcome::Unavailable:
        commandline::write(stderr, QStringLiteral("无法导入：无法确认本系统是否正在运行（%1）。\n").arg(instance.errorText()));
        return kNotImported;
    }

    const Result<DatabaseSettings> where = DatabaseSettings::read();
    if (Status opened = where ? Database::open(where.value()) : Status(where.error()); !opened) {
        commandline::write(stderr, QStringLiteral("无法导入：无法连接到数据库：") + opened.errorText() + u'\n');
        return kNotImported;
    }

    int shownTenth = -1;
    OldDataImport::Stage shownStage = OldDataImport::Stage::Reading;
    OldDataImport::Request request;
    // The file as the shell named it, from the folder the command runs in.
    request.path = QFileInfo(path).absoluteFilePath();
    request.progress = [&](OldDataImport::Stage stage, qint64 done, qint64 total) {
        const int tenth = total > 0 ? int(done * 10 / total) : 10;
        if (stage != shownStage || tenth != shownTenth) {
            shownStage = stage;
            shownTenth = tenth;
            commandline::write(stderr, (stage == OldDataImport::Stage::Reading ? QStringLiteral("读取和检查旧版数据")
                                                                  : QStringLiteral("写入数据库"))
                              + QStringLiteral("……%1%\n").arg(tenth * 10));
        }
        return true;
    };
    request.confirmReplacement = [replace] { return replace; };
    const ImportReport report = OldDataImport::run(request);
    Database::close();

    commandline::write(stdout, report.lines().join(u'\n') + u'\n');
    if (report.outcome != ImportReport::Outcome::Imported) {
        if (!replace && report.refusals.contains(OldDataImport::kHoldsBookings))
            commandline::write(stderr, QStringLiteral("要用旧版数据替换数据库中的全部数据（替换前的数据先保存到“backup”文件夹），"
                                         "请加上 --replace 再运行一次：\n  vadazored --import \"%1\" --replace\n")
                              .arg(path));
        return kNotImported;
    }
    const bool clean = report.booksAgree() && report.old.outOfBalance.isEmpty()
                    && report.old.journalWithoutCard.isEmpty();
    return clean ? kImported : kImportedWithDifferences;
}

} // namespace importcommand
