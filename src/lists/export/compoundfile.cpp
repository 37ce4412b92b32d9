#include "lists/export/compoundfile.h"

#include "lists/export/outputbuffer.h"

#include <QtEndian>

namespace listexport {

namespace {

constexpr quint32 kSectorSize = 512;
constexpr quint32 kEntriesPerSector = kSectorSize / 4;
constexpr quint32 kHeaderDifatEntries = 109;
constexpr quint32 kMiniStreamCutoff = 4096;

constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

enum EntryType : quint8 { kUnused = 0, kStream = 2, kRoot = 5 };
constexpr quint8 kBlack = 1;

quint32 sectorsFor(quint64 bytes)
{
    return quint32((bytes + kSectorSize - 1) / kSectorSize);
}

void put16(QByteArray &bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

void put32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

QByteArray directoryEntry(const QString &name, EntryType type, quint32 child, quint32 start, quint32 size)
{
    QByteArray entry(128, '\0');
    if (type != kUnused) {
        // The name in UTF-16 with its terminating zero, at most 32 units.
        const QString cut = name.left(31);
        for (int i = 0; i < cut.size(); ++i)
            put16(entry, 2 * i, cut[i].unicode());
        put16(entry, 0x40, quint16(2 * (cut.size() + 1)));
        entry[0x42] = char(type);
        entry[0x43] = char(kBlack);
    }
    put32(entry, 0x44, kNoStream); // left sibling
    put32(entry, 0x48, kNoStream); // right sibling
    put32(entry, 0x4C, child);
    put32(entry, 0x74, start);
    put32(entry, 0x78, size); // the upper half of the 64-bit size stays 0
    return entry;
}

} // namespace

CompoundFile::CompoundFile(const QString &streamName, quint32 streamSize)
    : m_name(streamName), m_declaredSize(qMax(streamSize, kMiniStreamCutoff)), m_streamSize(streamSize)
{
    m_streamSectors = sectorsFor(m_declaredSize);
    // The allocation table covers every sector, its own included, and the
    // index of its sectors beyond the header's 109 takes sectors too.
    for (;;) {
        const quint64 total = quint64(m_streamSectors) + 1 + m_fatSectors + m_difatSectors;
        const quint32 fat = quint32((total + kEntriesPerSector - 1) / kEntriesPerSector);
        const quint32 difat =
            fat > kHeaderDifatEntries ? (fat - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                                      : 0;
        if (fat == m_fatSectors && difat == m_difatSectors)
            break;
        m_fatSectors = fat;
        m_difatSectors = difat;
    }
}

QByteArray CompoundFile::header() const
{
    const quint32 directorySector = m_streamSectors;
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + m_fatSectors;

    QByteArray header(kSectorSize, '\0');
    static const char signature[8] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    std::copy(signature, signature + 8, header.data());
    put16(header, 0x18, 0x003E);  // minor version
    put16(header, 0x1A, 0x0003);  // major version: 512-byte sectors
    put16(header, 0x1C, 0xFFFE);  // little-endian
    put16(header, 0x1E, 9);       // sector size 2^9
    put16(header, 0x20, 6);       // mini sector size 2^6
    put32(header, 0x28, 0);       // directory sectors: always 0 in version 3
    put32(header, 0x2C, m_fatSectors);
    put32(header, 0x30, directorySector);
    put32(header, 0x34, 0);
    put32(header, 0x38, kMiniStreamCutoff);
    put32(header, 0x3C, kEndOfChain); // no mini allocation table
    put32(header, 0x40, 0);
    put32(header, 0x44, m_difatSectors > 0 ? firstDifat : kEndOfChain);
    put32(header, 0x48, m_difatSectors);
    for (quint32 i = 0; i < kHeaderDifatEntries; ++i)
        put32(header, int(0x4C + 4 * i), i < m_fatSectors ? firstFat + i : kFreeSector);
    return header;
}

qint64 CompoundFile::padding() const
{
    return qint64(m_streamSectors) * kSectorSize - m_streamSize;
}

void CompoundFile::writeTail(OutputBuffer &out) const
{
    const quint32 directorySector = m_streamSectors;
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + m_fatSectors;
    const quint32 total = firstDifat + m_difatSectors;

    // Directory: the root storage, the stream, two unused entries.
    out.append(directoryEntry(QStringLiteral("Root Entry"), kRoot, 1, kEndOfChain, 0));
    out.append(directoryEntry(m_name, kStream, kNoStream, 0, m_declaredSize));
    out.append(directoryEntry(QString(), kUnused, kNoStream, 0, 0));
    out.append(directoryEntry(QString(), kUnused, kNoStream, 0, 0));

    // Allocation table: the stream's chain, the directory's, then the
    // table's own sectors and its index's.
    const quint64 entries = quint64(m_fatSectors) * kEntriesPerSector;
    for (quint64 s = 0; s < entries; ++s) {
        quint32 next;
        if (s + 1 < m_streamSectors)
            next = quint32(s + 1);
        else if (s < firstFat)
            next = kEndOfChain; // last stream sector, and the directory
        else if (s < firstDifat)
            next = kFatSector;
        else if (s < total)
            next = kDifatSector;
        else
            next = kFreeSector;
        out.appendU32(next);
    }

    // The index of the allocation table's sectors beyond the header's 109:
    // 127 entries a sector and the number of the next index sector.
    for (quint32 d = 0; d < m_difatSectors; ++d) {
        for (quint32 i = 0; i < kEntriesPerSector - 1; ++i) {
            const quint64 fat = kHeaderDifatEntries + quint64(d) * (kEntriesPerSector - 1) + i;
            out.appendU32(fat < m_fatSectors ? firstFat + quint32(fat) : kFreeSector);
        }
        out.appendU32(d + 1 < m_difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
}

} // namespace listexport
