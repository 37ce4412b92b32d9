#pragma once

#include <QString>

#include <optional>

// Text as a Jet 4 file stores it in TEXT and MEMO columns: UTF-16
// little-endian, or "compressed": the marker FF FE, then runs of one byte per
// character (U+0001..U+00FF) and runs of two-byte UTF-16 units, a zero byte
// switching from one kind of run to the other.
//
// Characters outside the Basic Multilingual Plane (𠀀, 𡃁, rare surnames) are
// stored as a pair of surrogate units and come out whole.
namespace jettext {

// The text of the stored bytes, or nullopt when they are no valid text: an
// odd number of bytes in a UTF-16 run, or a surrogate without its partner.
std::optional<QString> decode(const unsigned char *data, qsizetype size);

} // namespace jettext
