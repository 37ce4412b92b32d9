/*
 * Sorts twelve-byte key and id rows with a least-significant-digit radix sort over four 16-bit
 * digits. All the digit counts are taken in one pass over the rows. After that, the rows move
 * between the vector and a scratch block once for each digit in which the keys differ.
 * sortTiesById then orders each run of equal keys by id.
 */
#include "lists/keyedids.h"

#include "lists/largeblocks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace keyedids {

namespace {

constexpr int kDigitBits = 16;
constexpr int kDigits = 64 / kDigitBits;
constexpr size_t kBuckets = size_t(1) << kDigitBits;

inline size_t digitOf(quint64 key, int digit)
{
    return size_t(key >> (digit * kDigitBits)) & (kBuckets - 1);
}

} // namespace

void sortByKey(std::vector<KeyedId> &rows)
{
    if (rows.size() < 2)
        return;
    // The counts are 32-bit, so a list with more rows than a quint32 can count falls back on a
    // stable comparison sort.
    if (rows.size() > std::numeric_limits<quint32>::max()) {
        std::stable_sort(rows.begin(), rows.end(), [](const KeyedId &a, const KeyedId &b) { return a.key < b.key; });
        return;
    }
    // Every digit counted in one pass.
    std::vector<std::array<quint32, kDigits>> counts(kBuckets, std::array<quint32, kDigits>{});
    for (const KeyedId &row : rows) {
        const quint64 key = row.key;
        for (int d = 0; d < kDigits; ++d)
            ++counts[digitOf(key, d)][size_t(d)];
    }
    // The rows are moved to the other block and back: it is not cleared
    // first, since every place in it is written before it is read.
    std::unique_ptr<KeyedId[]> scratch;
    KeyedId *from = rows.data();
    std::vector<size_t> next(kBuckets);
    const size_t all = rows.size();
    for (int d = 0; d < kDigits; ++d) {
        // A digit all the keys share orders nothing.
        const size_t shared = digitOf(from[0].key, d);
        if (counts[shared][size_t(d)] == all)
            continue;
        // Prefix sums: next[b] is where the first row of bucket b goes. Rows are placed in the
        // order they are met, which keeps the sort stable, so each pass keeps the order set by the
        // digits before it.
        size_t at = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            next[b] = at;
            at += counts[b][size_t(d)];
        }
        // The scratch block is made only when some digit needs a pass, so rows whose keys are all
        // alike cost no scratch block.
        if (!scratch) {
            scratch.reset(new KeyedId[all]);
            largeblocks::advise(scratch.get(), all * sizeof(KeyedId));
        }
        KeyedId *to = from == rows.data() ? scratch.get() : rows.data();
        for (size_t r = 0; r < all; ++r) {
            const KeyedId row = from[r];
            to[next[digitOf(row.key, d)]++] = row;
        }
        from = to;
    }
    // An odd number of passes leaves the sorted rows in the scratch block, so they are copied
    // back.
    if (from != rows.data())
        std::copy(from, from + all, rows.data());
}

void sortTiesById(std::vector<KeyedId> &rows)
{
    // This relies on equal keys standing next to each other, as sortByKey leaves them.
    for (size_t first = 0; first < rows.size();) {
        size_t end = first + 1;
        while (end < rows.size() && rows[end].key == rows[first].key)
            ++end;
        if (end - first > 1)
            std::sort(rows.begin() + qsizetype(first), rows.begin() + qsizetype(end),
                      [](const KeyedId &a, const KeyedId &b) { return a.id < b.id; });
        first = end;
    }
}

} // namespace keyedids
