#pragma once

#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <unistd.h>

// A folder that is filled, then made impossible to write: a small disk
// remounted read-only for root (who writes whatever the modes say), the
// folder's modes for anyone else. why() is not empty when root cannot mount
// the disk (the test skips then).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder, qint64 bytes = 1 << 20) : m_folder(folder)
    {
        if (geteuid() == 0) {
            m_disk = std::make_unique<TmpfsMount>(folder, bytes);
            if (!m_disk->mounted())
                m_why = m_disk->why();
        }
        QDir().mkpath(folder);
    }
    ~ReadOnlyFolder()
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    QString why() const { return m_why; }
    // What was put in stays; nothing more can be.
    bool seal()
    {
        if (m_disk)
            return m_disk->remountReadOnly();
        return QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    QString m_folder;
    std::unique_ptr<TmpfsMount> m_disk;
    QString m_why;
};
