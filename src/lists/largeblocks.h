#pragma once

#include <cstddef>
#include <vector>

// Blocks of many megabytes that a sort fills once (the rows' keys, the ids in
// order): the system is asked to back them with large pages where it can, so
// that filling one takes a few page faults instead of one per 4 KB, each of
// which is dear on a virtual machine. Nothing happens where the system cannot.
namespace largeblocks {

// Asks for large pages for a block not yet written to.
void advise(void *data, std::size_t bytes);

// Reserves room for count items in a vector still empty, in large pages.
template<typename T, typename A>
void reserve(std::vector<T, A> &items, std::size_t count)
{
    items.reserve(count);
    advise(items.data(), items.capacity() * sizeof(T));
}

} // namespace largeblocks
