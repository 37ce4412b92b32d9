#pragma once

#include <QByteArray>
#include <QString>

#include <QtGlobal>

namespace listexport {

class OutputBuffer;

// The layout of a compound file (the OLE2 structured storage an Excel 97
// workbook lives in, version 3 with 512-byte sectors) that holds a single
// stream. The file is: the header, the stream in sectors 0 to n-1, then one
// directory sector, the allocation table's sectors and, for files above
// about 7 MB, the sectors that list the allocation table's sectors.
//
// A stream shorter than 4096 bytes would have to live in the mini stream;
// the stream is declared 4096 bytes long instead, padded with zeros.
class CompoundFile {
public:
    static constexpr quint32 kMaxStreamSize = 0x7FFFFFFF;

    CompoundFile(const QString &streamName, quint32 streamSize);

    QByteArray header() const;
    // Zero bytes to write after the stream's content, up to its last sector.
    qint64 padding() const;
    // The directory, the allocation table and its index, after the padding.
    void writeTail(OutputBuffer &out) const;

private:
    QString m_name;
    quint32 m_declaredSize;
    quint32 m_streamSectors;
    quint32 m_fatSectors = 1;
    quint32 m_difatSectors = 0;
    quint32 m_streamSize;
};

} // namespace listexport
