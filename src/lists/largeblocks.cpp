/*
 * Asks Linux to back the whole pages inside a large block with transparent huge pages, and does
 * nothing on other systems.
 */
#include "lists/largeblocks.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace largeblocks {

namespace {

// Below this a block gains little.
constexpr std::size_t kLeastBytes = std::size_t(4) << 20;

} // namespace

void advise(void *data, std::size_t bytes)
{
#ifdef __linux__
    if (!data || bytes < kLeastBytes)
        return;
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end rounded down to page bounds, so only whole pages inside
    // the block are advised; if no whole page fits between them, nothing is asked.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > first)
        (void)madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace largeblocks
