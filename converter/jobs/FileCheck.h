#pragma once

// `orvalo --check`: reads a call-record file and finds what is wrong with it, by the record
// checks of the call-record library. Plain C++.

#include "CallRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalo {

struct CheckProblem {
    std::int64_t block = 0;  // counted from 1
    int record = 0;          // counted from 1; 0 for the block header
    std::int64_t offset = 0; // of the record (or header) in the file
    int field = 0;           // 1 to 14; 0 for the block header
    std::string reason;
};

// The records of one date: field 5's four bytes after translation, the first the highest, so that
// dates sort as their bytes do.
struct DateCount {
    std::uint32_t bytes = 0;
    std::int64_t records = 0;
    // "DD/MM", the bytes as they stand.
    [[nodiscard]] std::string Text() const {
        return {static_cast<char>(bytes >> 24), static_cast<char>(bytes >> 16), '/',
                static_cast<char>(bytes >> 8), static_cast<char>(bytes)};
    }
};

// A file's record hashes grouped by their top byte: group g is hashes[starts[g]] up to
// hashes[starts[g + 1]].
struct RecordHashes {
    std::vector<std::uint64_t> hashes;
    std::array<std::size_t, 257> starts{};
};

struct FileReport {
    std::string path;
    std::optional<std::string> error; // the file could not be read; no counts then
    std::int64_t size = 0;
    std::int64_t blocks = 0;
    std::int64_t records = 0;       // record slots
    std::int64_t trailingBytes = 0; // after the last whole block
    std::int64_t leftOut = 0;       // field 1 "F"
    std::int64_t empty = 0;
    std::int64_t problemCount = 0;        // every problem found
    std::vector<DateCount> dates;         // in the order of their bytes
    std::array<std::int64_t, 24> hours{}; // field 6's hour → records
    std::vector<CheckProblem> problems;   // the first of them, as many as were asked for
    // When asked for: a hash of each record (slots left out or empty are none), for the
    // search of records repeated within or across files.
    RecordHashes recordHashes;

    [[nodiscard]] bool Sound() const { return !error && problemCount == 0; }
    // Not every problem found is listed.
    [[nodiscard]] bool ProblemsCut() const {
        return problemCount > static_cast<std::int64_t>(problems.size());
    }
};

// What a check may be given besides its inputs.
struct CheckControl {
    // EBCDIC read through this table; null: the loaded one (EbcdicToAscii).
    const TranslationTable* ebcdicTable = nullptr;
    // Whether the input "-" is standard input; else it is the file of that name.
    bool dashIsStandardInput = true;
    // Set by another thread to stop the check: a file in hand ends with the error
    // StoppedError, the search for repeats throws CheckStopped.
    const std::atomic<bool>* stop = nullptr;

    [[nodiscard]] bool Stopped() const { return stop != nullptr && stop->load(); }
    [[nodiscard]] const TranslationTable* TableFor(std::int32_t inputType) const;
};

inline constexpr const char* StoppedError = "stopped";

struct CheckStopped : std::runtime_error {
    CheckStopped()
        : std::runtime_error(StoppedError) {}
};

// A file's problems are listed up to this many; all are counted.
inline constexpr std::size_t MaxListedProblems = 100000;

// A hash of a record's 60 bytes, never 0.
[[nodiscard]] std::uint64_t RecordHash(const std::uint8_t* record);

// A record that occurs more than once within or across the files checked, and every place of
// it: the index of its file among the inputs, the block and record (counted from 1), the offset.
struct RepeatedRecord {
    struct Place {
        std::size_t file = 0;
        std::int64_t block = 0;
        int record = 0;
        std::int64_t offset = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };
    std::string bytes; // the record's 60 bytes, translated
    std::vector<Place> places;
};

struct RepeatedRecords {
    std::int64_t records = 0;           // different records that repeat
    std::int64_t places = 0;            // their places in all
    std::vector<RepeatedRecord> listed; // in the order they were first found
    [[nodiscard]] bool Cut() const { return records > static_cast<std::int64_t>(listed.size()); }
};

// The hashes that occur more than once among the files' hashes, each once, sorted.
[[nodiscard]] std::vector<std::uint64_t> RepeatedHashes(const std::vector<RecordHashes>& files);

// Reads `inputs` again for the records whose hash is in `repeated` (sorted): every place of each
// record that really repeats, up to `listed` records (all counted). Throws std::runtime_error
// naming a file that cannot be read again.
[[nodiscard]] RepeatedRecords FindRepeatedRecords(const std::vector<std::string>& inputs,
                                                  std::int32_t inputType,
                                                  const std::vector<std::uint64_t>& repeated,
                                                  std::size_t listed = MaxListedProblems,
                                                  const CheckControl& control = {});

// Checks the file at `path`, or the open stream `fd` (named `path`) when it is not -1, listing
// up to `listed` problems. The characters are translated from EBCDIC first for `inputType`
// AlcatelEbcdic.
// With `hashes`, the report holds each record's hash too.
[[nodiscard]] FileReport CheckFile(const std::string& path, std::int32_t inputType, int fd = -1,
                                   std::size_t listed = MaxListedProblems, bool hashes = false,
                                   const CheckControl& control = {});

// The most memory one file's check takes: its reads, the problems it lists and, with `hashes`,
// the hashes of the largest of `inputs`.
[[nodiscard]] std::size_t CheckMemory(const std::vector<std::string>& inputs, std::size_t listed,
                                      bool hashes);

// Checks `inputs` ("-": standard input, unless `control` says otherwise), up to `jobs` at once, and
// hands each report to `take` in the order of the inputs, as soon as it and those before it are
// done: no more reports are held than files are checked at once. A file that runs out of memory is
// checked again alone, and reported as a failure when that runs out too; what `take` throws ends
// the run and is thrown on.
void CheckFilesInOrder(const std::vector<std::string>& inputs, std::int32_t inputType,
                       std::size_t listed, unsigned jobs,
                       const std::function<void(FileReport&)>& take, bool hashes = false,
                       const CheckControl& control = {});

} // namespace orvalo
