/*
 * Turns byte offsets of a call-record file into block, record and field positions, and record or
 * block numbers back into offsets, by plain division. Only whole blocks count, so a trailing part
 * shorter than a block lies outside. The record steps go through one index that counts records
 * from 0 over the whole file, while the block steps work on block numbers directly. No state is
 * kept between calls.
 */
#include "RecordLocator.h"

#include <algorithm>

namespace orvalo {

namespace {

constexpr auto Block = static_cast<std::int64_t>(BlockSize);
constexpr auto Header = static_cast<std::int64_t>(BlockHeaderSize);
constexpr auto Record = static_cast<std::int64_t>(RecordSize);
constexpr auto Records = static_cast<std::int64_t>(RecordsPerBlock);

// Zero for an empty or negative size; otherwise the division drops the trailing part.
std::int64_t WholeBlocks(std::int64_t fileSize) {
    return fileSize > 0 ? fileSize / Block : 0;
}

// Records are counted from 0 over the whole file. The first record that starts at or after
// `offset` (`after` false), or strictly after it (`after` true); the record count when none does.
std::int64_t RecordIndexFrom(std::int64_t offset, std::int64_t blocks, bool after) {
    if (offset < 0)
        return 0;
    if (offset >= blocks * Block)
        return blocks * Records;
    const std::int64_t block = offset / Block;
    const std::int64_t within = offset % Block;
    // The header comes before the block's records, so both directions count from record 0 of this
    // block.
    if (within < Header)
        return block * Records;
    // With `after` false this is the record that holds the offset, which is why PreviousRecord
    // subtracts 1. An offset 130 bytes past the header gives record 130 / 60 = 2 of the block, or
    // 3 with `after`.
    return block * Records + (within - Header) / Record + (after ? 1 : 0);
}

std::int64_t StartOfRecordIndex(std::int64_t index) {
    return RecordStart(index / Records, static_cast<int>(index % Records));
}

} // namespace

RecordPlace LocateRecord(std::int64_t offset, std::int64_t fileSize) {
    RecordPlace place;
    // Set before the range test, so the caller gets the block count for an outside offset too.
    place.blocks = WholeBlocks(fileSize);
    if (offset < 0 || offset >= place.blocks * Block)
        return place;
    place.block = offset / Block;
    const std::int64_t within = offset % Block;
    if (within < Header) {
        place.kind = RecordPlace::Kind::Header;
        return place;
    }
    place.kind = RecordPlace::Kind::Record;
    place.record = static_cast<int>((within - Header) / Record);
    place.offsetInRecord = static_cast<int>((within - Header) % Record);
    place.field = FieldAt(static_cast<std::size_t>(place.offsetInRecord));
    return place;
}

int FieldAt(std::size_t offsetInRecord) {
    // From the last field down, the first one that starts at or before the byte holds it.
    for (std::size_t f = FieldCount; f-- > 0;) {
        if (offsetInRecord >= RecordFields[f].offset)
            return static_cast<int>(f) + 1;
    }
    return 1;
}

std::int64_t BlockStart(std::int64_t block) {
    return block * Block;
}

std::int64_t RecordStart(std::int64_t block, int record) {
    return block * Block + Header + record * Record;
}

std::optional<std::int64_t> RecordNumberStart(std::int64_t number, std::int64_t fileSize) {
    if (number < 1 || number > WholeBlocks(fileSize) * Records)
        return std::nullopt;
    return StartOfRecordIndex(number - 1);
}

std::optional<std::int64_t> NextRecord(std::int64_t offset, std::int64_t fileSize) {
    const std::int64_t blocks = WholeBlocks(fileSize);
    const std::int64_t index = RecordIndexFrom(offset, blocks, true);
    if (index >= blocks * Records)
        return std::nullopt;
    return StartOfRecordIndex(index);
}

std::optional<std::int64_t> PreviousRecord(std::int64_t offset, std::int64_t fileSize) {
    // Past the whole blocks the index equals the record count, so the step lands on the last
    // record.
    const std::int64_t index = RecordIndexFrom(offset, WholeBlocks(fileSize), false) - 1;
    if (index < 0)
        return std::nullopt;
    return StartOfRecordIndex(index);
}

std::optional<std::int64_t> NextBlock(std::int64_t offset, std::int64_t fileSize) {
    const std::int64_t blocks = WholeBlocks(fileSize);
    const std::int64_t next = offset < 0 ? 0 : offset / Block + 1;
    if (next >= blocks)
        return std::nullopt;
    return BlockStart(next);
}

std::optional<std::int64_t> PreviousBlock(std::int64_t offset, std::int64_t fileSize) {
    const std::int64_t blocks = WholeBlocks(fileSize);
    if (offset < 0)
        return std::nullopt;
    // From the trailing part, this lands on the last whole block.
    const std::int64_t previous = std::min(offset / Block, blocks) - 1;
    if (previous < 0)
        return std::nullopt;
    return BlockStart(previous);
}

} // namespace orvalo
