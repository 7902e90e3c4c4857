#pragma once

// The inbox and the folders inside it where the intake puts the files it has taken (done/,
// duplicates/, failed/), each file under its own name or, when that is taken, "NAME.1",
// "NAME.2"... All are held open as directories from the start, so that whoever may write the
// inbox cannot redirect them by renaming them or putting links in their place; a file is never
// moved over another, and only the file taken is moved. Plain C++, Linux.

#include "FileStamp.h"
#include "UniqueFd.h"

#include <filesystem>
#include <string>

namespace orvalo {

enum class InboxFolder { Done, Duplicates, Failed };

// What became of a file to be moved.
enum class MoveResult {
    Moved,
    Replaced, // another file had taken its name in the inbox: that one is left there
    Gone,     // nothing at its name
    Failed,   // errno says why
};

class InboxFolders {
public:
    InboxFolders() = default;

    // Opens the inbox and its folders, making those that are missing. Each must be a folder of
    // this process's own account that nobody else may write to; false with the reason (and what
    // to do) in `failure` otherwise.
    bool Open(const std::filesystem::path& inbox, std::string& failure);

    [[nodiscard]] int Inbox() const { return inbox_.Get(); }

    // The first free place for `name` in `folder`: "done/NAME", "done/NAME.1", ... (the name cut
    // short where the suffix would make it too long); "done/NAME" when the folder cannot be
    // looked into, for the move to fail with the reason.
    [[nodiscard]] std::string Plan(InboxFolder folder, const std::string& name) const;

    // Moves the inbox's `name` to `place` (from Plan), or to the next free place in `folder` when
    // that one was taken meanwhile, if it is still the file `taken` (its device and inode); with
    // `place` empty, removes it instead. `went` is where it went.
    [[nodiscard]] MoveResult Move(const std::string& name, const platform::FileStamp& taken,
                                  InboxFolder folder, const std::string& place,
                                  std::string& went) const;

    // Writes `reason` to "PLACE.why" beside a failed file; false with errno set.
    bool WriteWhy(const std::string& place, const std::string& reason) const;

private:
    [[nodiscard]] int FolderFd(InboxFolder folder) const;
    // Puts the file at `from` in `folder` back into the inbox, under its name or a free one.
    void PutBack(int folder, const std::string& from, const std::string& name) const;

    platform::UniqueFd inbox_;
    platform::UniqueFd folders_[3];
};

// The folder of `place` ("done/NAME" → "done").
[[nodiscard]] std::string FolderName(InboxFolder folder);

} // namespace orvalo
