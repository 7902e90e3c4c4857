/*
 * Finds the room left for opening files by subtracting the entries of /proc/self/fd from the soft
 * limit.
 */
#include "DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

namespace {

// The descriptors open now, or a guess where /proc cannot tell.
std::size_t OpenDescriptors() {
    DIR* const folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 64;
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++open;
    }
    ::closedir(folder);
    return open - 1; // the folder's own
}

} // namespace

std::size_t FreeDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // A refused raise is no error: the count goes on with the old soft limit.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const std::size_t open = OpenDescriptors();
    if (limit.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1) / 2;
    // The comparison keeps the unsigned subtraction from wrapping when as many descriptors are
    // open as the limit allows, or more.
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur) - open : 0;
}

} // namespace platform
