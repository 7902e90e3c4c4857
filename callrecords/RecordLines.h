#pragma once

// The two layouts a call record is written in: plain (fields as they are) and formatted (date,
// time and hexadecimal notation). Pure functions of the record bytes and the separator.

#include "CallRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orvalo {

// Growable byte buffer the record writers append to. Writers reserve their worst case once per
// record and fill it through a raw pointer, so formatting costs no per-field bookkeeping.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity) { Grow(capacity); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Room for at least `count` more bytes; write them from the returned pointer, then Commit.
    [[nodiscard]] std::uint8_t* Reserve(std::size_t count) {
        if (capacity_ - size_ < count)
            Grow(size_ + count);
        return data_.get() + size_;
    }
    void Commit(const std::uint8_t* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void Append(std::span<const std::uint8_t> bytes);
    void Clear() { size_ = 0; }

    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] std::span<const std::uint8_t> View() const { return {data_.get(), size_}; }
    [[nodiscard]] std::span<std::uint8_t> Bytes() { return {data_.get(), size_}; }

private:
    void Grow(std::size_t atLeast);

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

using Separator = std::span<const std::uint8_t>;

inline constexpr std::uint8_t LineEnd[] = {0x0D, 0x0A};

// Fields as they stand, each but the last followed by the separator; a line end only when the
// separator is not empty. With an empty separator: the record's 60 bytes unchanged.
void WritePlainRecord(ByteBuffer& out, CallRecord record, Separator separator);

// Nothing for a record whose field 1 is "F"; otherwise the fields with "F" shown as a space in
// fields 3 and 4, field 5 as DD/MM, fields 6 and 7 as HH:MM:SS, field 13 as XXXXH XXXXH digits,
// and always a line end.
void WriteFormattedRecord(ByteBuffer& out, CallRecord record, Separator separator);

// The width of each field in the formatted layout, fields 1 to 14: dates gain a "/", times two
// ":", field 13 becomes "XXXXH XXXXH" digits.
inline constexpr std::size_t FormattedFieldWidths[FieldCount] = {1, 3, 8, 15, 5, 8,  8,
                                                                 6, 2, 2, 1,  1, 10, 1};

// The record's fields as the formatted layout writes them, cut from WriteFormattedRecord's own
// line; nothing for a record that the layout leaves out.
[[nodiscard]] std::optional<std::array<std::string, FieldCount>> FormattedFields(CallRecord record);

} // namespace orvalo
