#pragma once

// Memory of hundreds of megabytes filled in one pass: on large pages where the system has them,
// a page fault for every 4 KiB costs as much as the filling. Plain C++.

#include <cstddef>
#include <cstdint>
#include <new>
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

// An allocator whose large blocks are mappings of their own, on large pages where the system has
// them: freed, they go back to the system at once rather than stay in the heap, where memory
// that is not malloc's (Python's objects, say) could not use them. Small blocks come from the
// heap.
template <typename T>
struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t Mapped = std::size_t{1} << 20;

    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < Mapped)
            return static_cast<T*>(::operator new(bytes));
        void* start =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            throw std::bad_alloc();
        PreferLargePages(start, bytes);
        return static_cast<T*>(start);
    }
    void deallocate(T* start, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < Mapped)
            ::operator delete(start);
        else
            ::munmap(start, bytes);
    }
    template <typename U>
    bool operator==(const MappedAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace platform
