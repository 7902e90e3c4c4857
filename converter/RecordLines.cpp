/*
 * Turns fixed-layout call records into lines in a growing byte buffer, either field by field as
 * they are or with dates, times and binary bytes made readable. Both writers reserve an upper
 * bound first, hand a raw write pointer from one Put helper to the next, and commit where it ends.
 * The helpers check no bounds, so a change of layout must also change the reserved size.
 */
#include "RecordLines.h"

#include <algorithm>
#include <cstring>

namespace orvalo {

namespace {

struct Field {
    std::size_t offset;
    std::size_t length;
};

// Fields 1 to 14 of a record.
constexpr Field Fields[14] = {{0, 1},  {1, 3},  {4, 8},  {12, 15}, {27, 4},  {31, 6},  {37, 6},
                              {43, 6}, {49, 2}, {51, 2}, {53, 1},  {54, 1}, {55, 4}, {59, 1}};

constexpr std::uint8_t LetterF = 'F';
constexpr std::size_t FieldCount = std::size(Fields);
constexpr std::size_t SeparatorCount = FieldCount - 1;
// Longest formatted line without separators: 60 bytes, plus 1 for the date, 2 + 2 for the two
// times, 6 for the hexadecimal field, plus the line end.
constexpr std::size_t FormattedBodyMax = RecordSize + 1 + 4 + 6 + sizeof(LineEnd);

inline std::uint8_t* Put(std::uint8_t* p, const std::uint8_t* from, std::size_t count) {
    std::memcpy(p, from, count);
    return p + count;
}

inline std::uint8_t* PutSeparator(std::uint8_t* p, Separator separator) {
    if (separator.size() == 1) {
        *p = separator[0];
        return p + 1;
    }
    return Put(p, separator.data(), separator.size());
}

inline std::uint8_t* PutBlankingF(std::uint8_t* p, const std::uint8_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        p[i] = from[i] == LetterF ? std::uint8_t{' '} : from[i];
    return p + count;
}

// Pairs of characters joined by `mark`: "3112" → "31/12", "235959" → "23:59:59".
inline std::uint8_t* PutPairs(std::uint8_t* p, const std::uint8_t* from, std::size_t count, std::uint8_t mark) {
    // The count must be even, since each turn reads two characters; the mark goes before every
    // pair but the first.
    for (std::size_t i = 0; i < count; i += 2) {
        if (i > 0)
            *p++ = mark;
        *p++ = from[i];
        *p++ = from[i + 1];
    }
    return p;
}

inline std::uint8_t* PutHexByte(std::uint8_t* p, std::uint8_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    *p++ = static_cast<std::uint8_t>(Digits[value >> 4]);
    *p++ = static_cast<std::uint8_t>(Digits[value & 0x0F]);
    return p;
}

} // namespace

void ByteBuffer::Grow(std::size_t atLeast) {
    // Doubling keeps repeated appends cheap, while a large request wins over it: from 256 bytes, a
    // need of 300 gives 512 and a need of 1000 gives 1000.
    const std::size_t capacity = std::max({atLeast, capacity_ * 2, std::size_t{256}});
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void ByteBuffer::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    Commit(Put(Reserve(bytes.size()), bytes.data(), bytes.size()));
}

void WritePlainRecord(ByteBuffer& out, CallRecord record, Separator separator) {
    const std::uint8_t* r = record.bytes.data();
    // With no separator there is nothing to insert between fields, so the bytes go in as one block
    // and no line end is added here.
    if (separator.empty()) {
        out.Append(record.bytes);
        return;
    }
    std::uint8_t* p = out.Reserve(RecordSize + SeparatorCount * separator.size() + sizeof(LineEnd));
    for (std::size_t f = 0; f < FieldCount; ++f) {
        p = Put(p, r + Fields[f].offset, Fields[f].length);
        // Fourteen fields take thirteen separators; none follows the last field.
        if (f + 1 < FieldCount)
            p = PutSeparator(p, separator);
    }
    out.Commit(Put(p, LineEnd, sizeof(LineEnd)));
}

void WriteFormattedRecord(ByteBuffer& out, CallRecord record, Separator separator) {
    const std::uint8_t* r = record.bytes.data();
    // A record whose first byte is F yields no line at all; the test comes before Reserve, so the
    // buffer stays untouched.
    if (r[0] == LetterF)
        return;
    std::uint8_t* p = out.Reserve(FormattedBodyMax + SeparatorCount * separator.size());
    const auto field = [r](int number) { return r + Fields[number - 1].offset; };

    p = Put(p, field(1), 1);
    p = PutSeparator(p, separator);
    p = Put(p, field(2), 3);
    p = PutSeparator(p, separator);
    p = PutBlankingF(p, field(3), 8);
    p = PutSeparator(p, separator);
    p = PutBlankingF(p, field(4), 15);
    p = PutSeparator(p, separator);
    p = PutPairs(p, field(5), 4, '/');
    p = PutSeparator(p, separator);
    p = PutPairs(p, field(6), 6, ':');
    p = PutSeparator(p, separator);
    p = PutPairs(p, field(7), 6, ':');
    p = PutSeparator(p, separator);
    for (int number = 8; number <= 12; ++number) {
        p = Put(p, field(number), Fields[number - 1].length);
        p = PutSeparator(p, separator);
    }
    const std::uint8_t* binary = field(13);
    // The bytes 12 34 AB CD in hexadecimal become "1234HABCDH": four bytes grow to ten characters,
    // the six extra that FormattedBodyMax counts.
    p = PutHexByte(p, binary[0]);
    p = PutHexByte(p, binary[1]);
    *p++ = 'H';
    p = PutHexByte(p, binary[2]);
    p = PutHexByte(p, binary[3]);
    *p++ = 'H';
    p = PutSeparator(p, separator);
    p = Put(p, field(14), 1);
    out.Commit(Put(p, LineEnd, sizeof(LineEnd)));
}

} // namespace orvalo
