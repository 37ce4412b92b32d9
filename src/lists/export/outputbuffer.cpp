#include "lists/export/outputbuffer.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace listexport {

OutputBuffer::OutputBuffer(QIODevice *device) : m_device(device)
{
    m_buffer.reserve(kChunk + 64 * 1024);
}

OutputBuffer::~OutputBuffer() = default;

void OutputBuffer::appendU16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    append(bytes, 2);
}

void OutputBuffer::appendU32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    append(bytes, 4);
}

void OutputBuffer::appendF64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    append(bytes, 8);
}

void OutputBuffer::appendZeros(qint64 count)
{
    static const char zeros[4096] = {};
    while (count > 0) {
        const qint64 n = qMin<qint64>(count, sizeof zeros);
        append(zeros, n);
        count -= n;
    }
}

void OutputBuffer::patch(qint64 offset, const QByteArray &bytes)
{
    if (failed())
        return;
    if (offset >= m_flushed) {
        std::memcpy(m_buffer.data() + (offset - m_flushed), bytes.constData(), size_t(bytes.size()));
        return;
    }
    if (!flush())
        return;
    const qint64 end = m_device->pos();
    if (!m_device->seek(offset) || m_device->write(bytes) != bytes.size() || !m_device->seek(end))
        fail(m_device->errorString());
}

bool OutputBuffer::copyFrom(QIODevice *source, const std::function<bool()> &keepGoing)
{
    if (!flush())
        return false;
    if (!source->seek(0)) {
        fail(source->errorString());
        return false;
    }
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source->read(chunk.data(), chunk.size());
        if (n < 0) {
            fail(source->errorString());
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(chunk.constData(), n))
            return false;
        if (keepGoing && !keepGoing())
            return false;
    }
}

bool OutputBuffer::flush()
{
    if (failed())
        return false;
    if (!writeAll(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.resize(0);
    return true;
}

bool OutputBuffer::writeAll(const char *data, qint64 size)
{
    // A short write (the disk filling up) is tried again for the rest, which
    // fails with the system's reason.
    while (size > 0) {
        const qint64 written = m_device->write(data, size);
        if (written <= 0) {
            fail(m_device->errorString());
            return false;
        }
        data += written;
        size -= written;
        m_flushed += written;
    }
    return true;
}

void OutputBuffer::fail(const QString &error)
{
    if (!m_failed)
        m_error = error.isEmpty() ? QStringLiteral("写入失败") : error;
    m_failed = true;
    m_buffer.clear();
}

} // namespace listexport
