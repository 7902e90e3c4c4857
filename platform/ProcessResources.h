#pragma once

// What the process may use of the machine: its processors, its address space and the memory
// the system has free. Plain C++.

#include <cstddef>

namespace platform {

// The processors this process may run on (its affinity mask, as `nproc` counts them), at least
// one: a pinned or containerised run counts its own share, not the machine's.
[[nodiscard]] unsigned UsableProcessors();

// The address space the process may still map under its limit (RLIMIT_AS) beyond what it maps
// now; SIZE_MAX when there is no limit.
[[nodiscard]] std::size_t AddressSpaceLeft();

// The memory the system can give without swapping (MemAvailable); SIZE_MAX when unknown.
[[nodiscard]] std::size_t AvailableMemory();

// The address space one more thread takes besides its own data: its stack and, on its first
// allocation, an arena of the C library's allocator.
[[nodiscard]] std::size_t ThreadAddressSpace();

} // namespace platform
