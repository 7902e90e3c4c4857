#pragma once

// `orvalo --diff A B`: two call-record files compared record by record, in two ways. By
// position: each record slot both files have, equal or changed (with the fields that differ),
// headers that differ, and slots one file has beyond the other. By content: the records (all 60
// bytes; slots left out with field 1 = "F" and empty slots are no records) of one file that the
// other lacks, counted as multisets, so that records moved to other slots are no difference.
// The files are read side by side a run of blocks at a time: a record equal at the same place in
// both pairs off with itself, so only the records of slots that differ are matched, by a keyed
// hash of each, and two records count as the same only when their bytes are. Plain C++.

#include "CallRecords.h"
#include "FileCheck.h"
#include "RecordFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvalo {

// A record slot or a block header in its file.
struct SlotPlace {
    std::int64_t block = 0;  // counted from 1
    int record = 0;          // counted from 1; 0 for the header
    std::int64_t offset = 0; // in the file
    friend bool operator==(const SlotPlace&, const SlotPlace&) = default;
};

struct FieldChange {
    int field = 0;
    std::string a; // as the formatted layout writes it, code page 1251
    std::string b;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// The fields that differ at listed places, read from both files again when a report is
// written, so that a long list of differences is held as places alone.
class ChangedFieldReader {
public:
    ChangedFieldReader(std::shared_ptr<RecordFile> a, std::shared_ptr<RecordFile> b, bool ebcdic)
        : a_(std::move(a))
        , b_(std::move(b))
        , ebcdic_(ebcdic) {}

    // The fields whose bytes differ at `place`, as the formatted layout writes them; a
    // header's 8 characters as the field 0. Throws RecordFileError.
    [[nodiscard]] std::vector<FieldChange> At(const SlotPlace& place);

private:
    std::shared_ptr<RecordFile> a_;
    std::shared_ptr<RecordFile> b_;
    bool ebcdic_;
};

struct DiffSide {
    std::string path;
    std::int64_t size = 0;
    std::int64_t blocks = 0;
    std::int64_t records = 0; // slots neither left out (field 1 "F") nor empty
    std::int64_t trailingBytes = 0;
};

struct DiffReport {
    DiffSide a;
    DiffSide b;
    // A file that could not be read: its name and why; nothing else holds then.
    std::optional<std::string> error;

    // By position, over the blocks both files have.
    std::int64_t samePlace = 0;     // records equal in all 60 bytes at the same slot
    std::int64_t changedCount = 0;  // record slots that differ
    std::int64_t headerCount = 0;   // headers that differ
    std::vector<SlotPlace> changes; // the first of the slots and headers that differ, in order
    std::shared_ptr<ChangedFieldReader> changedFields; // what differs at each of them
    std::vector<std::int64_t> changedPerBlock;         // record slots that differ, by block
    // Record slots of the blocks one file has beyond the other.
    std::int64_t slotsOnlyInA = 0;
    std::int64_t slotsOnlyInB = 0;

    // By content.
    std::int64_t onlyInACount = 0;
    std::int64_t onlyInBCount = 0;
    std::vector<SlotPlace> onlyInA; // the first of them, in file order
    std::vector<SlotPlace> onlyInB;

    // The same records at the same places and the same headers: nothing differs by position.
    [[nodiscard]] bool Same() const {
        return !error && changedCount == 0 && headerCount == 0 && slotsOnlyInA == 0 &&
               slotsOnlyInB == 0;
    }
};

// Records of differing slots kept to be matched by content (8 MiB of them); where more
// differ, each record of the smaller file is counted by its hash instead, in two more passes.
inline constexpr std::size_t MostKeptRecords = std::size_t{1} << 19;

// The most the counts of records take at once (about 21 bytes a record of the smaller file);
// more records are counted a part of their hashes at a time, a pass over both files each.
inline constexpr std::size_t MostCountBytes = std::size_t{12} << 20;

// A hash of a record's 60 bytes. Records that share one are told apart by their bytes, so a
// hash only decides how fast the comparison is, never what it finds.
using RecordHasher = std::function<std::uint64_t(const std::uint8_t* record)>;

// SipHash-1-3 under a key drawn at random for each call: nobody who writes the files can make
// different records share a hash.
[[nodiscard]] RecordHasher KeyedRecordHasher();

// The fields that differ at `place`, one of `report.changes`. Throws RecordFileError.
[[nodiscard]] std::vector<FieldChange> ChangedFields(const DiffReport& report,
                                                     const SlotPlace& place);

// Compares the files at `a` and `b`, listing up to `listed` entries of each list (all are
// counted). Characters are translated from EBCDIC for `inputType` AlcatelEbcdic. Records are
// hashed by `hasher`, by KeyedRecordHasher() when it is empty.
[[nodiscard]] DiffReport DiffFiles(const std::string& a, const std::string& b,
                                   std::int32_t inputType, std::size_t listed = MaxListedProblems,
                                   std::size_t mostKept = MostKeptRecords, RecordHasher hasher = {},
                                   std::size_t countBytes = MostCountBytes);

} // namespace orvalo
