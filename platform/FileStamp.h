#pragma once

// What the file system says of a file: enough to tell that it changed. Plain C++.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    // The inode's change time, which no program can set back: a rewrite that puts the
    // modification time back still changes it.
    std::int64_t changedNs = 0;
    bool regular = false; // a regular file, not a folder, link, device or FIFO
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    // Of the file a name leads to, or of an open file; not `exists` when it cannot be told.
    [[nodiscard]] static FileStamp Of(const std::filesystem::path& file);
    [[nodiscard]] static FileStamp Of(int fd);
    // Of the name itself: a link at it is not followed.
    [[nodiscard]] static FileStamp OfName(const std::filesystem::path& file);
    // Of the name `name` in the open folder `folder`, not following a link at it.
    [[nodiscard]] static FileStamp OfNameIn(int folder, const std::string& name);
};

} // namespace platform
