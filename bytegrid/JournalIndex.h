#pragma once

// Where the journal of each file saved in place stands, by the file's identity (device and
// inode): a save cut short under one name of a file is found again under any other name it has
// (a hard link). The index is a small file of the user's state folder; a journal it names is
// still checked in full before it is used. Keeping the index is a help, never a condition: a
// folder that cannot be written leaves the journal to be found beside the name it was saved
// under, as before. Plain C++.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace bytegrid {

struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

// $XDG_STATE_HOME/bytevis/journals, else ~/.local/state/bytevis/journals; empty when neither
// can be named.
[[nodiscard]] std::filesystem::path JournalIndexPath();

// Notes that `journal` guards the file `key`, in place of any journal noted for it before.
void RememberJournal(FileKey key, const std::filesystem::path& journal);
// Forgets the journal of the file `key`.
void ForgetJournal(FileKey key);
// The journal noted for the file `key`, if any.
[[nodiscard]] std::optional<std::filesystem::path> FindJournal(FileKey key);

} // namespace bytegrid
