#pragma once

// The files that become complete in a folder, told by the kernel (inotify): a file closed after
// writing, or one moved into the folder. Only the folder itself is watched, not those below it.
// Plain C++, Linux.

#include "UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class DirectoryWatch {
public:
    // Watches `folder`; throws std::system_error when it cannot.
    explicit DirectoryWatch(const std::filesystem::path& folder);

    // The names of the files closed after writing or moved in since the last call, waiting up to
    // `timeout` for the first. A name may come more than once. Empty when none came in time or a
    // signal cut the wait short. Throws std::system_error when the watch fails, and when the
    // kernel's queue overflowed (events were lost: the caller looks at the folder again).
    std::vector<std::string> Wait(std::chrono::milliseconds timeout);
    // The descriptor to wait on alongside others (readable when events wait).
    [[nodiscard]] int Descriptor() const { return fd_.Get(); }

private:
    UniqueFd fd_;
};

} // namespace platform
