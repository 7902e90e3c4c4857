#include "UndoStore.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

namespace bytegrid {

namespace {

void PutInt(std::uint8_t* at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t GetInt(const std::uint8_t* at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
        static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

} // namespace

const char* UndoKindDescription(UndoKind kind) {
    switch (kind) {
    case UndoKind::ByteChanged:
        return "Byte changed";
    case UndoKind::BytesRemoved:
        return "Byte(s) removed";
    case UndoKind::BufferInserted:
        return "Insert Buffer";
    case UndoKind::SelectionReplaced:
        return "Replace selection";
    case UndoKind::BufferAppended:
        return "Append buffer";
    }
    return NoUndoDescription;
}

namespace {

void EncodeHeader(const UndoRecord& record, std::uint8_t (&header)[UndoHeaderSize]) {
    header[0] = static_cast<std::uint8_t>(record.kind);
    header[1] = record.markBefore ? 1 : 0;
    header[2] = record.modifiedBefore ? 1 : 0;
    PutInt(header + 3, record.caretOffset);
    header[7] = record.caretNibble;
    header[8] = record.caretInCharPane ? 1 : 0;
    PutInt(header + 9, record.selFirst);
    PutInt(header + 13, record.selLast);
    PutInt(header + 17, record.selAnchor);
    PutInt(header + 21, record.position);
    PutInt(header + 25, record.count);
    PutInt(header + 29, record.oldCount);
}

} // namespace

void EncodeUndoRecord(const UndoRecord& record, std::vector<std::uint8_t>& out) {
    std::uint8_t header[UndoHeaderSize] = {};
    EncodeHeader(record, header);
    out.insert(out.end(), header, header + UndoHeaderSize);
    out.insert(out.end(), record.payload.begin(), record.payload.end());
    std::uint8_t trailer[UndoTrailerSize];
    PutInt(trailer,
           static_cast<std::int32_t>(UndoHeaderSize + record.payload.size() + UndoTrailerSize));
    out.insert(out.end(), trailer, trailer + UndoTrailerSize);
}

void UndoStore::Push(const UndoRecord& record) {
    Push(record, record.payload.size(), [&record](std::span<std::uint8_t> payload) {
        std::copy(record.payload.begin(), record.payload.end(), payload.begin());
    });
}

void UndoStore::Push(const UndoRecord& header, std::size_t payloadSize,
                     const std::function<void(std::span<std::uint8_t>)>& fill) {
    Append(header, payloadSize, fill);
    KeepWithinLimit();
}

void UndoStore::KeepWithinLimit() {
    while (count_ > UndoLimit)
        DropOldestRecord();
}

void UndoStore::Append(const UndoRecord& header, std::size_t payloadSize,
                       const std::function<void(std::span<std::uint8_t>)>& fill) {
    assert(UndoRecordFits(static_cast<std::int64_t>(payloadSize)));
    const std::size_t start = bytes_.size();
    const std::size_t length = UndoHeaderSize + payloadSize + UndoTrailerSize;
    bytes_.resize(start + length);
    std::uint8_t* record = bytes_.data() + start;
    std::uint8_t encoded[UndoHeaderSize] = {};
    EncodeHeader(header, encoded);
    std::copy(std::begin(encoded), std::end(encoded), record);
    try {
        fill({record + UndoHeaderSize, payloadSize});
    } catch (...) {
        bytes_.resize(start);
        throw;
    }
    PutInt(record + UndoHeaderSize + payloadSize, static_cast<std::int32_t>(length));
    ++count_;
}

void UndoStore::DropOldestRecord() {
    // Walk back record by record; the last step taken crosses the oldest record.
    std::size_t point = bytes_.size();
    std::size_t oldestEnd = 0;
    while (point > 0) {
        const auto length =
            static_cast<std::size_t>(GetInt(bytes_.data() + point - UndoTrailerSize));
        oldestEnd = point;
        point -= length;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(oldestEnd));
    --count_;
}

UndoKind UndoStore::NewestKind() const {
    assert(!Empty());
    return static_cast<UndoKind>(bytes_[bytes_.size() - NewestLength()]);
}

std::size_t UndoStore::NewestLength() const {
    return static_cast<std::size_t>(GetInt(bytes_.data() + bytes_.size() - UndoTrailerSize));
}

void UndoStore::DropNewest() {
    if (Empty())
        throw std::logic_error("no undo record");
    bytes_.resize(bytes_.size() - NewestLength());
    --count_;
}

std::span<const std::uint8_t> UndoStore::NewestPayload() const {
    if (Empty())
        throw std::logic_error("no undo record");
    const std::size_t end = bytes_.size() - UndoTrailerSize;
    const std::size_t start = bytes_.size() - NewestLength() + UndoHeaderSize;
    return {bytes_.data() + start, end - start};
}

UndoRecord UndoStore::NewestHeader() const {
    if (Empty())
        throw std::logic_error("no undo record");
    const std::uint8_t* r = bytes_.data() + bytes_.size() - NewestLength();
    UndoRecord record;
    record.kind = static_cast<UndoKind>(r[0]);
    record.markBefore = r[1] != 0;
    record.modifiedBefore = r[2] != 0;
    record.caretOffset = GetInt(r + 3);
    record.caretNibble = r[7];
    record.caretInCharPane = r[8] != 0;
    record.selFirst = GetInt(r + 9);
    record.selLast = GetInt(r + 13);
    record.selAnchor = GetInt(r + 17);
    record.position = GetInt(r + 21);
    record.count = GetInt(r + 25);
    record.oldCount = GetInt(r + 29);
    return record;
}

UndoRecord UndoStore::Newest() const {
    UndoRecord record = NewestHeader();
    const std::span<const std::uint8_t> payload = NewestPayload();
    record.payload.assign(payload.begin(), payload.end());
    return record;
}

void UndoStore::Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    count_ = 0;
}

} // namespace bytegrid
