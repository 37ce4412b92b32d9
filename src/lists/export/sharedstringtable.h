#pragma once

#include "base/result.h"
#include "lists/export/outputbuffer.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <utility>

namespace listexport {

// The shared string table of an Excel 97 workbook (the SST record and its
// CONTINUE records), written as the strings come to a file of its own, since
// it must stand in the workbook before the sheets that refer to it. Every
// string gets an entry of its own: nothing is kept in memory but the current
// record and a bounded index for EXTSST.
class SharedStringTable {
public:
    // Excel's limit on the text of one cell.
    static constexpr qsizetype kMaxChars = 32767;

    explicit SharedStringTable(QIODevice *device);

    // Appends text (at most kMaxChars characters) and returns its index.
    quint32 add(QStringView text);
    // Writes the last record and the string counts.
    Status finish();
    // A write to the file has failed (finish() then returns the error).
    bool failed() const { return m_out.failed(); }
    QString errorString() const { return m_out.errorString(); }
    // The size of the SST and CONTINUE records, after finish().
    qint64 size() const { return m_out.position(); }
    // The EXTSST record (header included) for the table standing at
    // sstPosition in the workbook stream.
    QByteArray extSst(quint32 sstPosition) const;

private:
    void nextRecord();
    void writeRecord();

    OutputBuffer m_out;
    QByteArray m_record; // data of the record being filled
    quint16 m_recordType;
    quint32 m_count = 0;
    quint32 m_stringsPerBucket = 8;
    // Position in the table and offset in its record of every bucket's first string.
    QList<std::pair<qint64, quint16>> m_buckets;
};

} // namespace listexport
