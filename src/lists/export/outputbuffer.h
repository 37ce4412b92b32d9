#pragma once

#include <QByteArray>
#include <QString>

#include <QtGlobal>

#include <functional>

class QIODevice;

namespace listexport {

// Bytes on their way into a file, gathered into large writes. The first
// failed write is remembered and everything after it is dropped, so a writer
// checks failed() now and then instead of after every byte.
class OutputBuffer {
public:
    explicit OutputBuffer(QIODevice *device);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void append(const char *data, qsizetype size)
    {
        if (m_failed)
            return;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kChunk)
            flush();
    }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void appendU8(quint8 value) { append(reinterpret_cast<const char *>(&value), 1); }
    void appendU16(quint16 value);
    void appendU32(quint32 value);
    void appendF64(double value);
    void appendZeros(qint64 count);

    // Bytes appended so far: the position of the next byte in the file.
    qint64 position() const { return m_flushed + m_buffer.size(); }
    // Overwrites bytes already appended at offset (a size worked out later).
    void patch(qint64 offset, const QByteArray &bytes);
    // Copies the whole content of source, read from its start; keepGoing is
    // asked between chunks and stops the copy when it returns false.
    bool copyFrom(QIODevice *source, const std::function<bool()> &keepGoing = {});

    bool flush();
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    bool writeAll(const char *data, qint64 size);
    void fail(const QString &error);

    QIODevice *m_device;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
    QString m_error;
    bool m_failed = false;
};

} // namespace listexport
