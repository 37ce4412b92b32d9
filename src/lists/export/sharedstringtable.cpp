#include "lists/export/sharedstringtable.h"

#include "lists/export/biff.h"

#include <QtEndian>

namespace listexport {

namespace {

constexpr qsizetype kHeaderBytes = 3; // character count (2) and option flags (1)
// EXTSST, the index of the table, has up to 128 buckets of 8 or more
// strings; past 32768 strings a bucket (the largest its 16-bit count takes)
// it grows up to the 1024 buckets one record holds, and past those (more
// than 33 million strings) it indexes only the first part of the table.
constexpr qsizetype kPreferredBuckets = 128;
constexpr qsizetype kMaxBuckets = 1024;
constexpr quint32 kMaxStringsPerBucket = 32768;

void appendU16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

SharedStringTable::SharedStringTable(QIODevice *device) : m_out(device), m_recordType(biff::kSst)
{
    m_record.reserve(biff::kMaxRecordData);
    // Total and unique string counts, filled in by finish().
    m_record.append(8, '\0');
}

quint32 SharedStringTable::add(QStringView text)
{
    const qsizetype length = qMin(text.size(), kMaxChars);
    const char16_t *chars = text.utf16();
    bool wide = false;
    for (qsizetype i = 0; i < length && !wide; ++i)
        wide = chars[i] > 0xFF;
    const qsizetype charSize = wide ? 2 : 1;

    // The character count and flags never stand apart from the first
    // character (two units, when it may be a surrogate pair).
    if (biff::kMaxRecordData - m_record.size() < kHeaderBytes + qMin<qsizetype>(length, wide ? 2 : 1) * charSize)
        nextRecord();

    if (m_count % m_stringsPerBucket == 0) {
        if (m_buckets.size() == kPreferredBuckets && m_stringsPerBucket < kMaxStringsPerBucket) {
            // Twice as many strings a bucket: keep every other bucket.
            QList<std::pair<qint64, quint16>> kept;
            for (qsizetype i = 0; i < m_buckets.size(); i += 2)
                kept.append(m_buckets[i]);
            m_buckets = kept;
            m_stringsPerBucket *= 2;
        }
        if (m_count % m_stringsPerBucket == 0 && m_buckets.size() < kMaxBuckets) {
            const qsizetype inRecord = 4 + m_record.size();
            m_buckets.append({m_out.position() + inRecord, quint16(inRecord)});
        }
    }

    appendU16(m_record, quint16(length));
    m_record.append(char(wide ? 1 : 0));
    qsizetype done = 0;
    for (;;) {
        const qsizetype room = (biff::kMaxRecordData - m_record.size()) / charSize;
        qsizetype take = qMin(room, length - done);
        // A character beyond the Basic Multilingual Plane (a surrogate pair)
        // stays whole in one record: readers decode each record's part alone.
        if (take > 0 && take < length - done && QChar::isHighSurrogate(chars[done + take - 1]))
            --take;
        if (wide) {
            for (qsizetype i = done; i < done + take; ++i)
                appendU16(m_record, chars[i]);
        } else {
            const qsizetype at = m_record.size();
            m_record.resize(at + take);
            char *out = m_record.data() + at;
            for (qsizetype i = done; i < done + take; ++i)
                *out++ = char(chars[i]);
        }
        done += take;
        if (done == length)
            break;
        // The rest of the characters go on in a CONTINUE record, which
        // starts with the string's flags again.
        nextRecord();
        m_record.append(char(wide ? 1 : 0));
    }
    return m_count++;
}

Status SharedStringTable::finish()
{
    writeRecord();
    QByteArray counts(8, '\0');
    qToLittleEndian(m_count, counts.data());
    qToLittleEndian(m_count, counts.data() + 4);
    m_out.patch(4, counts);
    m_out.flush();
    if (m_out.failed())
        return Error{m_out.errorString()};
    return {};
}

QByteArray SharedStringTable::extSst(quint32 sstPosition) const
{
    QByteArray record;
    appendU16(record, biff::kExtSst);
    appendU16(record, quint16(2 + 8 * m_buckets.size()));
    appendU16(record, quint16(m_stringsPerBucket));
    for (const auto &[position, offset] : m_buckets) {
        char raw[4];
        qToLittleEndian(quint32(sstPosition + position), raw);
        record.append(raw, 4);
        appendU16(record, offset);
        appendU16(record, 0);
    }
    return record;
}

void SharedStringTable::nextRecord()
{
    writeRecord();
    m_recordType = biff::kContinue;
}

void SharedStringTable::writeRecord()
{
    m_out.appendU16(m_recordType);
    m_out.appendU16(quint16(m_record.size()));
    m_out.append(m_record);
    m_record.resize(0);
}

} // namespace listexport
