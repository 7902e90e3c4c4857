#pragma once

// Writing a document out to a file that may already exist. A target is replaced through a new
// file beside it (unnamed until complete, where the file system allows) that takes the target's
// name only when complete, so no failure leaves it
// half-written; where that cannot be done (no file can be made in its folder, or the new file
// could not be given the target's owner) the target is written in place. Neither road does
// more than writing the target in place would be allowed to: a target that is not a regular
// file, or that may not be opened for writing, is refused untouched.

#include <filesystem>

namespace bytegrid {

// What to do when the target's name is a symbolic link.
enum class LinkAtTarget {
    WriteThrough, // the file it points to gets the contents; the link stays
    ReplaceName,  // the link itself is replaced by the new file; nothing is written through it
};

// Writes all that the open file `source` holds, from its start, to `target`, keeping an
// existing target's permissions and owner. False on any failure.
[[nodiscard]] bool WriteWholeFile(int source, const std::filesystem::path& target,
                                  LinkAtTarget link);

// Copies the regular file `source` to `target`, replacing a link at `target` rather than writing
// through it (backups). False on any failure, and when `source` is not a regular file.
[[nodiscard]] bool CopyFileSafely(const std::filesystem::path& source,
                                  const std::filesystem::path& target);

} // namespace bytegrid
