#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Maps keyed by the bytes of a value as the database gives it (a name, a day,
// a time), looked up without copying the bytes, and by whole numbers (amounts
// in 1/10000 yuan), spread well whatever their last digits.
namespace bytekeys {

struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const noexcept { return std::hash<std::string_view>{}(bytes); }
};
struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
template <typename T>
using Map = std::unordered_map<std::string, T, Hash, Equal>;

inline std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

struct NumberHash {
    size_t operator()(std::int64_t n) const noexcept
    {
        // splitmix64's mixing
        auto x = static_cast<std::uint64_t>(n) + 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<size_t>(x ^ (x >> 31));
    }
};
template <typename T>
using NumberMap = std::unordered_map<std::int64_t, T, NumberHash>;

} // namespace bytekeys
