#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A small tmpfs mounted on a folder for one test: a disk that fills up, or
// that turns read-only. Mounting needs root (CI runs as root); otherwise
// mounted() is false and why() says so, for the test's skip message.
class TmpfsMount {
public:
    TmpfsMount(const QString &folder, qint64 bytes)
        : m_folder(folder)
        , m_options(QStringLiteral("size=%1,mode=0755").arg(bytes).toLatin1())
    {
        QDir().mkpath(folder);
        if (geteuid() != 0) {
            m_why = QStringLiteral("needs root to mount a small tmpfs");
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, m_options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Everything on it becomes read-only, as a write-protected disk.
    bool remountReadOnly()
    {
        return m_mounted
            && ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       m_options.constData())
            == 0;
    }

    // More (or less) room on the same disk, its files kept.
    bool resize(qint64 bytes)
    {
        m_options = QStringLiteral("size=%1,mode=0755").arg(bytes).toLatin1();
        return m_mounted
            && ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_REMOUNT, m_options.constData())
            == 0;
    }

private:
    QString m_folder;
    QByteArray m_options;
    QString m_why;
    bool m_mounted = false;
};
