#pragma once

// Writing a document out to a file that may already exist. A target is replaced through a new
// file beside it (unnamed until complete, where the file system allows) that takes the target's
// name only when complete, so no failure leaves it
// half-written; where that cannot be done (no file can be made in its folder, or the new file
// could not be given the target's owner) the target is written in place. Neither road does
// more than writing the target in place would be allowed to: a target that is not a regular
// file, or that may not be opened for writing, is refused untouched.

#include "StagedFile.h"
#include "UniqueFd.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace bytegrid {

// What to do when the target's name is a symbolic link.
enum class LinkAtTarget {
    WriteThrough, // the file it points to gets the contents; the link stays
    ReplaceName,  // the link itself is replaced by the new file; nothing is written through it
};

// A whole-file write in two steps: the constructor writes the new contents beside the target,
// Commit gives them the target's name. Until then the target is untouched, and a write that is
// dropped (or whose progress throws) leaves nothing behind. Where the target has to be written
// in place, that happens in Commit.
// Writes a document's whole contents into `target` at its current position, telling `progress`
// the bytes written; false with errno set on failure.
using ContentWriter = std::function<bool(int target, const platform::CopyProgress& progress)>;

class PendingWrite {
public:
    // Writes all that the open file `source` holds, from its start, for `target`; an existing
    // target's permissions and owner are kept. `source` must stay open until Commit.
    PendingWrite(int source, const std::filesystem::path& target, LinkAtTarget link,
                 const platform::CopyProgress& progress = {});
    // The same, from a source it keeps open itself.
    PendingWrite(platform::UniqueFd source, const std::filesystem::path& target, LinkAtTarget link,
                 const platform::CopyProgress& progress = {});
    // The contents `writer` writes. They may be read from the target itself (a document over
    // its own file), so where the target has to be written in place they are first written to
    // a spool file in the temporary folder.
    PendingWrite(ContentWriter writer, const std::filesystem::path& target, LinkAtTarget link,
                 const platform::CopyProgress& progress = {});
    PendingWrite(PendingWrite&&) = default;
    PendingWrite& operator=(PendingWrite&&) = default;

    // False when the write has failed already.
    [[nodiscard]] bool Ready() const { return road_ != Road::Failed; }
    // The new contents are in a file of their own that Commit renames: the target's old file
    // stays whole, under its name until then.
    [[nodiscard]] bool Staged() const { return road_ == Road::Staged; }
    // Puts the new contents under the target's name. False on any failure.
    [[nodiscard]] bool Commit();
    // Why the write failed (an errno value), once it has; 0 otherwise.
    [[nodiscard]] int Error() const { return error_; }
    // The new file could not take the old one's access control list (its other extended
    // attributes are kept where the file system takes them).
    [[nodiscard]] bool AclLost() const { return aclLost_; }

private:
    enum class Road { Failed, Staged, InPlace };
    void Prepare(const std::filesystem::path& requested, LinkAtTarget link,
                 const platform::CopyProgress& progress);
    // The target is to be written in place at Commit; a writer's contents go to the spool.
    void PrepareInPlace(const platform::CopyProgress& progress);
    // Notes the failure `error` (errno when 0) and gives up the new file.
    void Fail(int error = 0);

    platform::UniqueFd ownSource_;
    ContentWriter contents_;
    bool spoolInPlace_ = false;
    platform::UniqueFd spool_;
    Road road_ = Road::Failed;
    platform::UniqueFd inPlace_;
    platform::StagedFile fresh_;
    int error_ = 0;
    bool aclLost_ = false;
};

// Writes all that the open file `source` holds, from its start, to `target`, keeping an
// existing target's permissions and owner. False on any failure.
[[nodiscard]] bool WriteWholeFile(int source, const std::filesystem::path& target,
                                  LinkAtTarget link);

// A copy of the regular file `source` prepared for `target`, replacing a link at `target`
// rather than writing through it (backups); not Ready when `source` is not a regular file.
class PendingCopy {
public:
    PendingCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                const platform::CopyProgress& progress = {});
    [[nodiscard]] bool Ready() const { return write_ && write_->Ready(); }
    [[nodiscard]] bool Commit() { return Ready() && write_->Commit(); }
    // Why the copy failed (an errno value), once it has; 0 otherwise.
    [[nodiscard]] int Error() const { return write_ ? write_->Error() : sourceError_; }

private:
    int sourceError_ = 0;
    platform::UniqueFd source_;
    std::optional<PendingWrite> write_;
};

// Copies the regular file `source` to `target` as PendingCopy does. False on any failure.
[[nodiscard]] bool CopyFileSafely(const std::filesystem::path& source,
                                  const std::filesystem::path& target);

// Gives the regular file at `target` the name `backup` as well: a second name for the same file,
// never a copy. The name is made fresh beside the backup, then renamed over it, so a link at
// the backup's name is replaced, never written through. Where the file system has no second
// names, the target is renamed to the backup instead. False with errno set on failure.
[[nodiscard]] bool NameAsBackup(const std::filesystem::path& target,
                                const std::filesystem::path& backup);

} // namespace bytegrid
