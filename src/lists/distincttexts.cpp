#include "lists/distincttexts.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kFirstSlots = 1024;
constexpr std::uint16_t kLongText = 0xFFFF;

inline std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    return x;
}

inline std::uint64_t headOf(QByteArrayView bytes)
{
    std::uint64_t head = 0;
    if (!bytes.isEmpty())
        std::memcpy(&head, bytes.data(), size_t(std::min<qsizetype>(bytes.size(), 8)));
    return head;
}

} // namespace

DistinctTexts::DistinctTexts() : m_starts{0}, m_slots(kFirstSlots), m_mask(kFirstSlots - 1) {}

std::uint64_t DistinctTexts::hash(QByteArrayView bytes, std::uint64_t head)
{
    std::uint64_t h = mix(head ^ (std::uint64_t(bytes.size()) * 0x9e3779b97f4a7c15ULL));
    for (qsizetype at = 8; at < bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, size_t(std::min<qsizetype>(bytes.size() - at, 8)));
        h = mix(h ^ word);
    }
    return h;
}

std::uint32_t DistinctTexts::numberOf(QByteArrayView bytes)
{
    if (m_hasLast && text(m_last) == bytes)
        return m_last;
    const std::uint64_t head = headOf(bytes);
    const std::uint64_t h = hash(bytes, head);
    const auto length = std::uint16_t(std::min<qsizetype>(bytes.size(), kLongText));
    const auto check = std::uint16_t(h >> 48);
    for (std::uint64_t at = h & m_mask;; at = (at + 1) & m_mask) {
        Slot &slot = m_slots[at];
        if (slot.number == 0) {
            const auto number = std::uint32_t(m_starts.size() - 1);
            m_bytes.insert(m_bytes.end(), bytes.data(), bytes.data() + bytes.size());
            m_starts.push_back(m_bytes.size());
            m_hashes.push_back(h);
            slot = {head, number + 1, length, check};
            if (std::uint64_t(size()) * 2 > m_mask)
                grow();
            m_last = number;
            m_hasLast = true;
            return number;
        }
        if (slot.head == head && slot.length == length && slot.check == check
            && (bytes.size() <= 8 || text(slot.number - 1) == bytes)) {
            m_last = slot.number - 1;
            m_hasLast = true;
            return m_last;
        }
    }
}

void DistinctTexts::grow()
{
    const std::uint64_t count = (m_mask + 1) * 2;
    std::vector<Slot> table(count);
    m_mask = count - 1;
    for (const Slot &slot : m_slots) {
        if (slot.number == 0)
            continue;
        std::uint64_t at = m_hashes[slot.number - 1] & m_mask;
        while (table[at].number != 0)
            at = (at + 1) & m_mask;
        table[at] = slot;
    }
    m_slots.swap(table);
}

void DistinctTexts::dropLookup()
{
    m_slots = {};
    m_hashes = {};
    m_mask = 0;
    m_hasLast = false;
}
