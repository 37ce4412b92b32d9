#include "jet/jettext.h"

namespace jettext {

namespace {

constexpr unsigned char kCompressedMarker0 = 0xFF;
constexpr unsigned char kCompressedMarker1 = 0xFE;

bool isHigh(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLow(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Whether every surrogate unit stands in a high-low pair.
bool wellFormed(const char16_t *units, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (isHigh(units[i])) {
            if (i + 1 >= n || !isLow(units[i + 1]))
                return false;
            ++i;
        } else if (isLow(units[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QString> decode(const unsigned char *data, qsizetype size)
{
    if (size == 0)
        return QString();
    // Never more characters than bytes.
    QString text(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype n = 0;
    if (size >= 2 && data[0] == kCompressedMarker0 && data[1] == kCompressedMarker1) {
        bool compressed = true;
        qsizetype i = 2;
        while (i < size) {
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out[n++] = char16_t(data[i]);
                ++i;
            } else {
                if (i + 1 >= size)
                    return std::nullopt;
                out[n++] = char16_t(data[i] | (data[i + 1] << 8));
                i += 2;
            }
        }
    } else {
        if (size % 2 != 0)
            return std::nullopt;
        for (qsizetype i = 0; i + 1 < size; i += 2)
            out[n++] = char16_t(data[i] | (data[i + 1] << 8));
    }
    if (!wellFormed(out, n))
        return std::nullopt;
    text.truncate(n);
    return text;
}

} // namespace jettext
