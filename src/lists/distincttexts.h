#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <vector>

// The distinct texts met in a pass over a column's rows, numbered 0, 1, ...
// in the order they were first met: a text's number is found from its bytes
// without copying them, and each text is stored once, in one block. Built
// for millions of rows of a million distinct values (card numbers): no
// allocation per text, and a short text is found without leaving the table.
class DistinctTexts {
public:
    DistinctTexts();

    // The number of the text, which is added when it is new.
    std::uint32_t numberOf(QByteArrayView bytes);
    // Frees the table that finds the texts, when no more are to be added
    // (numberOf() is not to be called after it); the texts stay.
    void dropLookup();
    std::uint32_t size() const { return std::uint32_t(m_starts.size() - 1); }
    QByteArrayView text(std::uint32_t number) const
    {
        return {m_bytes.data() + m_starts[number], qsizetype(m_starts[number + 1] - m_starts[number])};
    }

private:
    // A text's place in the table: its first eight bytes (zeros after a
    // shorter one), its length and some bits of its hash, its number + 1
    // (0: an empty place).
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t number = 0;
        std::uint16_t length = 0; // 0xFFFF: that or more
        std::uint16_t check = 0;
    };
    static std::uint64_t hash(QByteArrayView bytes, std::uint64_t head);
    void grow();

    std::vector<char> m_bytes;           // the texts, one after the other
    std::vector<std::uint64_t> m_starts; // where each starts; the last: the end of all
    std::vector<Slot> m_slots;
    std::vector<std::uint64_t> m_hashes; // of each text, for growing the table
    std::uint64_t m_mask = 0;
    // The last text looked up: rows of one value often come together.
    std::uint32_t m_last = 0;
    bool m_hasLast = false;
};
