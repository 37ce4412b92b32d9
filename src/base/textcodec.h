#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Conversion between Unicode and the two encodings a settings file may be in:
// UTF-8, and GBK (written by earlier installations). GBK goes through iconv as
// GB18030, its superset, so every character can be written back.
namespace textcodec {

enum class Encoding { Utf8, Gbk };

bool isValidUtf8(const QByteArray &bytes);
// Undecodable bytes become U+FFFD; decoding never fails.
QString decode(const QByteArray &bytes, Encoding encoding);
QByteArray encode(const QString &text, Encoding encoding);

// UTF-8 text converted to GB18030 and appended to out, in one pass over the
// bytes: what encode(QString::fromUtf8(utf8), Encoding::Gbk) gives, without
// the text in between.
void appendGb18030(QByteArray &out, QByteArrayView utf8);

} // namespace textcodec
