#include "base/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>
#include <cerrno>
#include <vector>

namespace textcodec {

namespace {

class Iconv {
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// The GB18030 bytes of every character of the Basic Multilingual Plane, as
// iconv gives them, packed first byte lowest; how many there are follows
// from the bytes (a single byte is ASCII, a four-byte sequence has a digit
// second). Built once, on first use; empty when iconv has no GB18030.
std::vector<quint32> buildGb18030Table()
{
    Iconv cd("GB18030", "UTF-16LE");
    if (!cd.valid())
        return {};
    std::vector<quint32> table(0x10000, quint32('?'));
    for (quint32 c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue; // a lone surrogate has no character
        char in[2] = {char(c & 0xFF), char(c >> 8)};
        char out[8];
        char *inPtr = in;
        char *outPtr = out;
        size_t inLeft = 2;
        size_t outLeft = sizeof out;
        iconv(cd.handle(), nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd.handle(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            continue;
        quint32 packed = 0;
        const size_t n = sizeof out - outLeft;
        for (size_t i = 0; i < n && i < 4; ++i)
            packed |= quint32(uchar(out[i])) << (8 * i);
        table[c] = packed;
    }
    return table;
}

const std::vector<quint32> &gb18030Table()
{
    static const std::vector<quint32> table = buildGb18030Table();
    return table;
}

// Characters beyond the Basic Multilingual Plane take four bytes in GB18030,
// counted on from 90 30 81 30 in the order of their code points.
char *putSupplementary(char *out, char32_t code)
{
    quint32 linear = quint32(code - 0x10000);
    const quint32 b4 = 0x30 + linear % 10;
    linear /= 10;
    const quint32 b3 = 0x81 + linear % 126;
    linear /= 126;
    const quint32 b2 = 0x30 + linear % 10;
    linear /= 10;
    const quint32 b1 = 0x90 + linear;
    *out++ = char(b1);
    *out++ = char(b2);
    *out++ = char(b3);
    *out++ = char(b4);
    return out;
}

inline char *putBmp(char *o, quint32 bytes)
{
    *o++ = char(bytes & 0xFF);
    if (bytes > 0xFF) {
        const quint32 second = (bytes >> 8) & 0xFF;
        *o++ = char(second);
        if (second >= 0x30 && second <= 0x39) {
            *o++ = char((bytes >> 16) & 0xFF);
            *o++ = char(bytes >> 24);
        }
    }
    return o;
}

QByteArray encodeGb18030(const QString &text, const std::vector<quint32> &table)
{
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char *o = out.data();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = p + text.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            o = putSupplementary(o, QChar::surrogateToUcs4(c, *p++));
            continue;
        }
        o = putBmp(o, table[c]);
    }
    out.resize(o - out.constData());
    return out;
}

// One character of UTF-8 at p (before end): its code point and its length;
// length 0 for a sequence that is not well-formed UTF-8.
inline int utf8Character(const uchar *p, const uchar *end, char32_t *code)
{
    const uchar lead = p[0];
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        *code = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const char32_t c = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c < 0xE000))
            return 0; // overlong, or a surrogate
        *code = c;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80
        && (p[3] & 0xC0) == 0x80) {
        const char32_t c = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
            | (p[3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF)
            return 0;
        *code = c;
        return 4;
    }
    return 0;
}

} // namespace

void appendGb18030(QByteArray &out, QByteArrayView utf8)
{
    const std::vector<quint32> &table = gb18030Table();
    if (table.empty()) {
        out += encode(QString::fromUtf8(utf8), Encoding::Gbk);
        return;
    }
    const qsizetype start = out.size();
    // No character takes more bytes in GB18030 than in UTF-8, but for the
    // two-byte sequences of UTF-8, which may take four (U+0080 to U+07FF).
    out.resize(start + utf8.size() * 2);
    char *o = out.data() + start;
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *const end = p + utf8.size();
    while (p != end) {
        if (*p < 0x80) {
            *o++ = char(*p++);
            continue;
        }
        char32_t code = 0;
        const int length = utf8Character(p, end, &code);
        if (length == 0) {
            // Not UTF-8: the rest as the text decoder reads it.
            out.resize(o - out.constData());
            out += encode(QString::fromUtf8(reinterpret_cast<const char *>(p), end - p), Encoding::Gbk);
            return;
        }
        p += length;
        o = code >= 0x10000 ? putSupplementary(o, code) : putBmp(o, table[code]);
    }
    out.resize(o - out.constData());
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray &bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8 || bytes.isEmpty())
        return QString::fromUtf8(bytes);

    Iconv cd("UTF-8", "GB18030");
    if (!cd.valid())
        return QString::fromLatin1(bytes);
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char buffer[1024];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.handle(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or truncated sequence: replace one byte and go on.
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
        }
    }
    return QString::fromUtf8(out);
}

QByteArray encode(const QString &text, Encoding encoding)
{
    if (encoding == Encoding::Utf8 || text.isEmpty())
        return text.toUtf8();

    if (const std::vector<quint32> &table = gb18030Table(); !table.empty())
        return encodeGb18030(text, table);

    Iconv cd("GB18030", "UTF-8");
    QByteArray utf8 = text.toUtf8();
    if (!cd.valid())
        return utf8;
    QByteArray out;
    char *in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char buffer[1024];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.handle(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            out.append('?');
            ++in;
            --inLeft;
        }
    }
    return out;
}

} // namespace textcodec
