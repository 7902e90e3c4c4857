#pragma once

// Memory of hundreds of megabytes filled in one pass: on large pages where the system has them,
// a page fault for every 4 KiB costs as much as the filling. Plain C++.

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace platform {

// Asks for large pages for the whole 2 MiB pages inside [start, start + bytes), before they are
// first touched. Nothing changes where the system has none.
inline void PreferLargePages(void* start, std::size_t bytes) {
    constexpr std::uintptr_t Large = std::uintptr_t{1} << 21;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + Large - 1) & ~(Large - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(Large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace platform
