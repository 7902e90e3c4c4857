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

enum class WriteHold {
    Free,   // nobody holds the file open for writing
    Held,   // somebody does
    Unsure, // nobody this process may look at does; of the others nothing is known
};

// Whether any process holds `file` open for writing. The kernel is asked first: it grants a read
// lease only while no process at all has the file open for writing, to the file's owner or to a
// process with CAP_LEASE, and on file systems that keep leases. Otherwise /proc is asked.
[[nodiscard]] WriteHold AskWriteHold(const std::filesystem::path& file);

} // namespace platform
