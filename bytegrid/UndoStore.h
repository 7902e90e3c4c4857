#pragma once

// The undo records, one after another in one growable byte store. A record is a 33-byte
// header, a payload and a 4-byte trailer holding the record's total length, all integers 32-bit
// little-endian; the trailer lets the store be walked backwards.

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace bytegrid {

enum class UndoKind : std::uint8_t {
    ByteChanged = 0,
    BytesRemoved = 1,
    BufferInserted = 2,
    SelectionReplaced = 3,
    BufferAppended = 4,
};

// What the main window shows for the newest record.
[[nodiscard]] const char* UndoKindDescription(UndoKind kind);
inline constexpr const char* NoUndoDescription = "No Undo";

// One record, decoded.
struct UndoRecord {
    UndoKind kind = UndoKind::ByteChanged;
    bool markBefore = false; // kind 0: the byte's change mark before the change
    bool modifiedBefore = false;
    std::int32_t caretOffset = 0;
    std::uint8_t caretNibble = 0; // 1 on the low digit of the hex pane
    bool caretInCharPane = false;
    std::int32_t selFirst = -1;
    std::int32_t selLast = -1;
    std::int32_t selAnchor = -1;
    std::int32_t position = 0;
    std::int32_t count = 0;
    std::int32_t oldCount = 0;
    std::vector<std::uint8_t> payload;

    friend bool operator==(const UndoRecord&, const UndoRecord&) = default;
};

inline constexpr std::size_t UndoHeaderSize = 33;
inline constexpr std::size_t UndoTrailerSize = 4;
inline constexpr int UndoLimit = 100;

// Whether a record with `payloadSize` bytes of payload can be stored: its total length must fit
// the trailer's signed 32 bits.
[[nodiscard]] constexpr bool UndoRecordFits(std::int64_t payloadSize) {
    return payloadSize >= 0 &&
           static_cast<std::int64_t>(UndoHeaderSize + UndoTrailerSize) + payloadSize <=
               std::numeric_limits<std::int32_t>::max();
}

// Appends the record's bytes, header zero-filled before its fields are written.
void EncodeUndoRecord(const UndoRecord& record, std::vector<std::uint8_t>& out);

class UndoStore {
public:
    // Appends a record; past UndoLimit records the oldest is dropped.
    void Push(const UndoRecord& record);
    // Appends a record with the header fields of `header` and a payload of `payloadSize` bytes
    // that `fill` writes straight into the store, so a large run is held once. When `fill`
    // throws, the store is left as it was. The record must fit (UndoRecordFits).
    void Push(const UndoRecord& header, std::size_t payloadSize,
              const std::function<void(std::span<std::uint8_t>)>& fill);
    // Push for a change that may yet be dropped: nothing older goes until KeepWithinLimit, so
    // DropNewest leaves the store exactly as it was.
    void Append(const UndoRecord& header, std::size_t payloadSize,
                const std::function<void(std::span<std::uint8_t>)>& fill);
    // Drops the oldest records past UndoLimit.
    void KeepWithinLimit();
    // The newest record, decoded; the store must not be empty.
    [[nodiscard]] UndoRecord Newest() const;
    // The newest record without its payload.
    [[nodiscard]] UndoRecord NewestHeader() const;
    // The newest record's payload, a view into the store valid until the store changes.
    [[nodiscard]] std::span<const std::uint8_t> NewestPayload() const;
    void DropNewest();
    // Removes and returns the newest record.
    UndoRecord Pop() {
        UndoRecord record = Newest();
        DropNewest();
        return record;
    }
    void Clear();

    [[nodiscard]] int Count() const { return count_; }
    [[nodiscard]] bool Empty() const { return count_ == 0; }
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The newest record's kind; the store must not be empty.
    [[nodiscard]] UndoKind NewestKind() const;

private:
    void DropOldestRecord();
    [[nodiscard]] std::size_t NewestLength() const;

    std::vector<std::uint8_t> bytes_;
    int count_ = 0;
};

} // namespace bytegrid
