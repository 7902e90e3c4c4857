#include "ProcessResources.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

// glibc reserves each arena of a thread as a heap of 64 MiB on 64-bit systems (HEAP_MAX_SIZE).
constexpr std::size_t ArenaBytes = std::size_t{64} << 20;
constexpr std::size_t DefaultStackBytes = std::size_t{8} << 20;

// The address space mapped now, from /proc/self/statm (in pages).
std::size_t MappedNow() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return 0;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

unsigned UsableProcessors() {
    // The mask is as wide as the kernel's CPU numbers; grow it until the call fits.
    for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        cpu_set_t* const set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int result = ::sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (result == 0)
            return count > 0 ? static_cast<unsigned>(count) : 1;
        if (error != EINVAL)
            break;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::size_t AddressSpaceLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    const std::size_t mapped = MappedNow();
    return limit.rlim_cur > mapped ? static_cast<std::size_t>(limit.rlim_cur) - mapped : 0;
}

std::size_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string name; meminfo >> name;) {
        std::size_t kilobytes = 0;
        if (name == "MemAvailable:" && meminfo >> kilobytes)
            return kilobytes * 1024;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return Unlimited;
}

std::size_t ThreadAddressSpace() {
    // A thread's stack is as large as the stack limit says, 8 MiB when it sets none.
    rlimit stack{};
    std::size_t stackBytes = DefaultStackBytes;
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        stackBytes = static_cast<std::size_t>(stack.rlim_cur);
    return stackBytes + ArenaBytes;
}

} // namespace platform
