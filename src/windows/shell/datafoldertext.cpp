#include "windows/shell/datafoldertext.h"

#include "base/apppaths.h"

#include <QDir>

namespace datafoldertext {

QString description()
{
    const QString folder = QDir::toNativeSeparators(AppPaths::dataDir());
    if (AppPaths::dataBesideProgram())
        return QStringLiteral("本系统的数据（数据库、备份和设置文件 myini.ini）在程序所在的文件夹：\n") + folder;
    return QStringLiteral("本系统的数据（数据库、备份和设置文件 myini.ini）在您的用户数据文件夹：\n") + folder;
}

} // namespace datafoldertext
