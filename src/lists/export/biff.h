#pragma once

#include <QtGlobal>

// Record numbers and limits of the Excel 97 binary format (BIFF8).
namespace listexport::biff {

// A record's data holds at most this many bytes; longer data goes on in
// CONTINUE records.
constexpr qsizetype kMaxRecordData = 8224;
// Rows and columns of one worksheet.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kWindow2 = 0x023E;

// BOF substream types.
constexpr quint16 kGlobals = 0x0005;
constexpr quint16 kWorksheet = 0x0010;

// UTF-16, the code page of every BIFF8 workbook.
constexpr quint16 kUtf16CodePage = 1200;

} // namespace listexport::biff
