#pragma once

// Where an offset of a call-record file lies: in which block, in its header or in which record
// and field, or outside every whole block (the trailing part shorter than a block). And the
// offsets the record and block steps go to. Plain arithmetic over the file's size.

#include "CallRecords.h"

#include <cstdint>
#include <optional>

namespace orvalo {

struct RecordPlace {
    enum class Kind { Outside, Header, Record };
    Kind kind = Kind::Outside;
    std::int64_t block = -1; // counted from 0
    int record = -1;         // in the block, counted from 0
    int field = -1;          // 1 to 14
    int offsetInRecord = -1; // 0 to 59
    std::int64_t blocks = 0; // whole blocks in the file

    friend bool operator==(const RecordPlace&, const RecordPlace&) = default;
};

[[nodiscard]] RecordPlace LocateRecord(std::int64_t offset, std::int64_t fileSize);

// The field (1 to 14) that holds byte `offsetInRecord` of a record.
[[nodiscard]] int FieldAt(std::size_t offsetInRecord);

// The first byte of a block's header, and of record `record` of block `block`.
[[nodiscard]] std::int64_t BlockStart(std::int64_t block);
[[nodiscard]] std::int64_t RecordStart(std::int64_t block, int record);

// The first byte of record `number` counted from 1 over the whole file; nothing when the file's
// whole blocks have no such record.
[[nodiscard]] std::optional<std::int64_t> RecordNumberStart(std::int64_t number,
                                                            std::int64_t fileSize);

// The steps from `offset`: to the first byte of the next or the previous record (the one before
// the record the offset is in), or of the next or previous block's header. Nothing where the
// step would leave the whole blocks.
[[nodiscard]] std::optional<std::int64_t> NextRecord(std::int64_t offset, std::int64_t fileSize);
[[nodiscard]] std::optional<std::int64_t> PreviousRecord(std::int64_t offset,
                                                         std::int64_t fileSize);
[[nodiscard]] std::optional<std::int64_t> NextBlock(std::int64_t offset, std::int64_t fileSize);
[[nodiscard]] std::optional<std::int64_t> PreviousBlock(std::int64_t offset, std::int64_t fileSize);

} // namespace orvalo
