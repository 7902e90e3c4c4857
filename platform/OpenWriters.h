#pragma once

// Whether a file is still held open for writing by some process: asked of /proc, where every
// process's open files and their open flags stand. A program delivering a file may rename it into
// place before it has closed it; the file is not complete until no process writes it. Plain C++,
// Linux.

#include <filesystem>

namespace platform {

struct OpenWriters {
    bool held = false; // a process this one may look at holds the file open for writing
    // Processes whose open files this one may not look at (of other users, without the right
    // to); the answer cannot speak for them.
    int unseen = 0;
};

// Looks at every process's open files for `file` (found by device and inode, under any name).
// A file that does not exist is held by nobody.
[[nodiscard]] OpenWriters FindOpenWriters(const std::filesystem::path& file);

} // namespace platform
