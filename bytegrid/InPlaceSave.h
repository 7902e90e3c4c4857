#pragma once

// Saving a document into its own file by writing only the ranges that changed, guarded by a
// journal beside the file. The journal gets the old bytes of every range first and is flushed;
// only then are the new bytes written, flushed, and the journal removed. A crash between the
// two leaves a complete journal, from which the file can be put back as it was; a crash while
// the journal is written leaves an incomplete one and the file untouched. Plain C++.

#include "JournalIndex.h"
#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace bytegrid {

struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The journal of `file`: a hidden file beside it.
[[nodiscard]] std::filesystem::path JournalPath(const std::filesystem::path& file);

// Told how much of a journal has been read, of how much; it may throw to stop the reading.
using JournalProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Reads the new contents of the `bytes.size()` bytes at `offset` into `bytes`.
using RangeReader = std::function<void(std::int64_t offset, std::span<std::uint8_t> bytes)>;

class InPlaceSave {
public:
    // A save of `ranges` (in order, apart) into `file`, open for reading and writing at `path`.
    InPlaceSave(std::filesystem::path path, platform::UniqueFd file, std::vector<ByteRange> ranges);
    // A journal that was written but never acted on goes: the file is as it was.
    ~InPlaceSave();
    InPlaceSave(const InPlaceSave&) = delete;
    InPlaceSave& operator=(const InPlaceSave&) = delete;

    // The bytes the ranges hold in all.
    [[nodiscard]] std::int64_t Bytes() const;
    // Writes the old bytes of the ranges to a new journal and flushes it, telling `progress` the
    // bytes kept (it may throw to stop; the journal then goes). False on failure, when a journal
    // is there already too (EEXIST), with nothing left behind.
    [[nodiscard]] bool WriteJournal(const platform::CopyProgress& progress = {});
    // The last WriteJournal could not make the journal at all (something stands at its name,
    // the folder refuses it): the file is untouched and may be saved whole instead.
    [[nodiscard]] bool JournalRefused() const { return journalRefused_; }
    // Writes the new bytes `read` gives, flushes the file and removes the journal. On failure the
    // file is put back from the journal, which stays when even that fails. False on failure.
    [[nodiscard]] bool WriteChanges(const RangeReader& read);
    // Why it failed (an errno value), once it has; 0 otherwise.
    [[nodiscard]] int Error() const { return error_; }

private:
    bool Fail();

    std::filesystem::path path_;
    std::filesystem::path journal_;
    platform::UniqueFd file_;
    std::vector<ByteRange> ranges_;
    bool journalWritten_ = false;
    bool journalRefused_ = false;
    bool changing_ = false;
    int error_ = 0;
    std::optional<FileKey> key_; // of the file, once the journal is noted in the index
};

// What a file that is about to be opened has left of a save in place: the journal beside it,
// or, where none is, the one the index of journals names for the file (saved under another of
// its names).
enum class JournalState {
    None,       // no journal
    Incomplete, // left while it was written: the file was never touched
    Complete,   // left between the journal and the data: the file can be put back
    Foreign,    // another user's, one of another file, or one that cannot be read: left alone
};

// Reads the journal through, telling `progress` (which may throw to stop).
[[nodiscard]] JournalState InspectJournal(const std::filesystem::path& file,
                                          const JournalProgress& progress = {});
// Puts `file` back as it was before the save that left a complete journal, flushes it and
// removes the journal. False with errno set on failure; the journal then stays.
[[nodiscard]] bool RollBack(const std::filesystem::path& file,
                            const JournalProgress& progress = {});
// Removes the journal of `file`, if it is one of this user's making; never another's. False
// with errno set on failure, or for another's.
bool DiscardJournal(const std::filesystem::path& file);

} // namespace bytegrid
