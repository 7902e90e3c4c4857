#pragma once

// The files that come into a folder, told by the kernel (inotify): a file closed after writing or
// moved into the folder (complete, as far as its writer is concerned), or a name made for a file
// (a hard link, or a file just created and still written). Only the folder itself is watched, not
// those below it. Plain C++, Linux.

#include "UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct FolderEvent {
    std::string name;
    // Closed after writing or moved in; false for a name just made (IN_CREATE).
    bool complete = false;
};

class DirectoryWatch {
public:
    // Watches `folder`; throws std::system_error when it cannot.
    explicit DirectoryWatch(const std::filesystem::path& folder);

    // What came since the last call, waiting up to `timeout` for the first. A name may come more
    // than once. Empty when nothing came in time or a signal cut the wait short. Throws
    // std::system_error when the watch fails, and when the kernel's queue overflowed (events were
    // lost: the caller looks at the folder again).
    std::vector<FolderEvent> Wait(std::chrono::milliseconds timeout);
    // The descriptor to wait on alongside others (readable when events wait).
    [[nodiscard]] int Descriptor() const { return fd_.Get(); }

private:
    UniqueFd fd_;
};

} // namespace platform
