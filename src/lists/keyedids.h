#pragma once

#include <QtGlobal>

#include <vector>

// A row of a list sorted in the program: a number whose order (as an
// unsigned number) is the list's order of the row's value, and the row's id.
// Twelve bytes, so that millions of them sort in little memory.
#pragma pack(push, 4)
struct KeyedId {
    quint64 key;
    quint32 id;
};
#pragma pack(pop)
static_assert(sizeof(KeyedId) == 12);

namespace keyedids {

// Puts the rows in the order of their keys; the rows of one key stay in the
// order they were given. A radix sort, sixteen bits at a time: a pass over
// the rows for each sixteen bits in which the keys differ, plus one to count.
void sortByKey(std::vector<KeyedId> &rows);

// The rows of each key put in the order of their ids (after sortByKey() of
// rows not given in id order).
void sortTiesById(std::vector<KeyedId> &rows);

} // namespace keyedids
