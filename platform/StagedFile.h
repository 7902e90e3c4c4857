#pragma once

// A new file that takes its final name only once it is complete. It is made unnamed (O_TMPFILE)
// in the target's folder where the file system allows, so that a crash or SIGKILL leaves
// nothing behind; elsewhere it is made under a hidden temporary name beside the target. A file
// that is neither committed nor discarded is discarded when its owner goes.

#include "UniqueFd.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform {

class StagedFile {
public:
    StagedFile() = default;
    // An empty file for `target`, created with `mode` (less the umask, as open() does); not
    // open when no file can be made in the target's folder (errno says why).
    StagedFile(const std::filesystem::path& target, mode_t mode);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }
    [[nodiscard]] int Get() const { return file_.Get(); }
    [[nodiscard]] bool IsUnnamed() const { return name_.empty(); }

    // Closes the file and gives it the target's name, replacing what is there (with `replace`;
    // else failing with EEXIST when something is). False on any failure, errno set; the staged
    // file is gone then and the target untouched.
    [[nodiscard]] bool Commit(bool replace = true);
    // The same under another name in the same folder, chosen once the file is complete.
    [[nodiscard]] bool CommitAs(const std::filesystem::path& target, bool replace);
    // Closes and removes the file; the target is untouched.
    void Discard();

private:
    bool MakeNamed(mode_t mode);
    bool CopyToNamed();

    std::filesystem::path target_;
    UniqueFd file_;
    std::string name_; // the temporary name; empty while the file has none
    int slot_ = -1;    // where the name is registered for RemoveStagedFiles
};

// Renames `from` (in the folder `fromFolder`, or AT_FDCWD) to `to` (in `toFolder`), never over a
// file there: false with EEXIST then. Where the file system cannot refuse to replace, a link
// (which never replaces) is made and the old name removed. False with errno set otherwise.
bool RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to);

// The file that writing to `path` creates or writes: symbolic links at its name followed, a
// dangling one included, to the name they lead to.
[[nodiscard]] std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Removes the files of every StagedFile that has a temporary name at this moment. Safe to call
// from a signal handler, which is what it is for.
void RemoveStagedFiles() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP remove the staged files and end the process at once with
// status 130 for SIGINT and 1 for the others. Unnamed staged files vanish with the process.
void RemoveStagedFilesOnTermination();

} // namespace platform
