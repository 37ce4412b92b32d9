#include "base/singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString SingleInstance::kLockName = QStringLiteral("ravivavereroveradidizizovev");

namespace {

// Opens the lock file, creating it for every user when it is missing.
int openLockFile(const QByteArray &path)
{
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::fchmod(fd, 0666); // whatever the umask: the next user opens it too
        else if (errno == EEXIST)
            fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    // Made by another user without write access for others: flock needs
    // none, reading is enough.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_path(QDir::temp().filePath(name + QStringLiteral(".lock")))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock; the file stays for the next run
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (m_fd >= 0)
        return Outcome::Taken;
    const int fd = openLockFile(QFile::encodeName(m_path));
    if (fd < 0) {
        m_error = QStringLiteral("锁文件“%1”无法打开：%2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::HeldElsewhere;
        m_error = QStringLiteral("锁文件“%1”无法加锁：%2").arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::Unavailable;
    }
    m_fd = fd;
    return Outcome::Taken;
}
