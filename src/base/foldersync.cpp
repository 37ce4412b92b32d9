#include "base/foldersync.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace foldersync {

namespace {

std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}

} // namespace

bool sync(const QString &folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (observer())
        observer()(absolute);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    // Elsewhere a rename is on disk when it returns.
    return true;
#endif
}

bool syncFolderOf(const QString &path)
{
    return sync(QFileInfo(path).absolutePath());
}

void setObserverForTesting(std::function<void(const QString &folder)> o)
{
    observer() = std::move(o);
}

} // namespace foldersync
