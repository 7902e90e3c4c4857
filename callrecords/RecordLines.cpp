#include "RecordLines.h"

#include <algorithm>
#include <cstring>

namespace orvalo {

namespace {

constexpr const auto& Fields = RecordFields;

constexpr std::uint8_t LetterF = 'F';
constexpr std::size_t SeparatorCount = FieldCount - 1;
// Longest formatted line without separators: 60 bytes, plus 1 for the date, 2 + 2 for the two
// times, 6 for the hexadecimal field, plus the line end.
constexpr std::size_t FormattedBodyMax = RecordSize + 1 + 4 + 6 + sizeof(LineEnd);

inline std::uint8_t* Put(std::uint8_t* p, const std::uint8_t* from, std::size_t count) {
    std::memcpy(p, from, count);
    return p + count;
}

// Separator writers: one byte is a single store, the rest a copy of any length.
struct OneByteSeparator {
    std::uint8_t byte;
    std::uint8_t* operator()(std::uint8_t* p) const {
        *p = byte;
        return p + 1;
    }
};

struct AnySeparator {
    Separator bytes;
    std::uint8_t* operator()(std::uint8_t* p) const {
        if (!bytes.empty())
            std::memcpy(p, bytes.data(), bytes.size());
        return p + bytes.size();
    }
};

// Eight bytes with every "F" turned into a space, all at once: a byte of `x ^ "FFFFFFFF"` is zero
// exactly where x holds "F", and the mask below marks those bytes without carries between them.
inline std::uint64_t BlankF(std::uint64_t x) {
    constexpr std::uint64_t Fs = 0x4646464646464646ULL;
    constexpr std::uint64_t Spaces = 0x2020202020202020ULL;
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = x ^ Fs;
    const std::uint64_t isF = ~(((t & Low7) + Low7) | t | Low7); // 0x80 in each "F" byte
    const std::uint64_t mask = (isF >> 7) * 0xFF;
    return (x & ~mask) | (Spaces & mask);
}

inline std::uint8_t* PutBlankingF8(std::uint8_t* p, const std::uint8_t* from, std::size_t at = 0) {
    std::uint64_t x;
    std::memcpy(&x, from + at, 8);
    x = BlankF(x);
    std::memcpy(p + at, &x, 8);
    return p + at + 8;
}

// Field 3 (8 bytes) and field 4 (15 bytes, as two overlapping runs of eight).
inline std::uint8_t* PutField3(std::uint8_t* p, const std::uint8_t* from) {
    return PutBlankingF8(p, from);
}
inline std::uint8_t* PutField4(std::uint8_t* p, const std::uint8_t* from) {
    PutBlankingF8(p, from);
    return PutBlankingF8(p, from, 7);
}

// Pairs of characters joined by `mark`: "3112" → "31/12", "235959" → "23:59:59".
template <std::size_t Count>
inline std::uint8_t* PutPairs(std::uint8_t* p, const std::uint8_t* from, std::uint8_t mark) {
    for (std::size_t i = 0; i < Count; i += 2) {
        if (i > 0)
            *p++ = mark;
        *p++ = from[i];
        *p++ = from[i + 1];
    }
    return p;
}

inline std::uint8_t* PutHexByte(std::uint8_t* p, std::uint8_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    p[0] = static_cast<std::uint8_t>(Digits[value >> 4]);
    p[1] = static_cast<std::uint8_t>(Digits[value & 0x0F]);
    return p + 2;
}

template <typename PutSeparator>
std::uint8_t* FormatRecord(std::uint8_t* p, const std::uint8_t* r, PutSeparator separator) {
    p = Put(p, r + 0, 1);
    p = separator(p);
    p = Put(p, r + 1, 3);
    p = separator(p);
    p = PutField3(p, r + 4);
    p = separator(p);
    p = PutField4(p, r + 12);
    p = separator(p);
    p = PutPairs<4>(p, r + 27, '/');
    p = separator(p);
    p = PutPairs<6>(p, r + 31, ':');
    p = separator(p);
    p = PutPairs<6>(p, r + 37, ':');
    p = separator(p);
    p = Put(p, r + 43, 6); // fields 8 to 12 as they stand
    p = separator(p);
    p = Put(p, r + 49, 2);
    p = separator(p);
    p = Put(p, r + 51, 2);
    p = separator(p);
    p = Put(p, r + 53, 1);
    p = separator(p);
    p = Put(p, r + 54, 1);
    p = separator(p);
    p = PutHexByte(p, r[55]);
    p = PutHexByte(p, r[56]);
    *p++ = 'H';
    p = PutHexByte(p, r[57]);
    p = PutHexByte(p, r[58]);
    *p++ = 'H';
    p = separator(p);
    *p++ = r[59];
    return Put(p, LineEnd, sizeof(LineEnd));
}

// Fields F to 14, each copied with a length known when compiling, so each copy is a few moves.
template <std::size_t F, typename PutSeparator>
inline std::uint8_t* PlainFields(std::uint8_t* p, const std::uint8_t* r, PutSeparator separator) {
    constexpr RecordField field = Fields[F - 1];
    std::memcpy(p, r + field.offset, field.length);
    p += field.length;
    if constexpr (F < FieldCount)
        return PlainFields<F + 1>(separator(p), r, separator);
    else
        return p;
}

template <typename PutSeparator>
std::uint8_t* PlainRecord(std::uint8_t* p, const std::uint8_t* r, PutSeparator separator) {
    return Put(PlainFields<1>(p, r, separator), LineEnd, sizeof(LineEnd));
}

} // namespace

void ByteBuffer::Grow(std::size_t atLeast) {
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
    if (separator.empty()) {
        out.Append(record.bytes);
        return;
    }
    std::uint8_t* p = out.Reserve(RecordSize + SeparatorCount * separator.size() + sizeof(LineEnd));
    out.Commit(separator.size() == 1 ? PlainRecord(p, r, OneByteSeparator{separator[0]})
                                     : PlainRecord(p, r, AnySeparator{separator}));
}

void WriteFormattedRecord(ByteBuffer& out, CallRecord record, Separator separator) {
    const std::uint8_t* r = record.bytes.data();
    if (r[0] == LetterF)
        return;
    std::uint8_t* p = out.Reserve(FormattedBodyMax + SeparatorCount * separator.size());
    out.Commit(separator.size() == 1 ? FormatRecord(p, r, OneByteSeparator{separator[0]})
                                     : FormatRecord(p, r, AnySeparator{separator}));
}

std::optional<std::array<std::string, FieldCount>> FormattedFields(CallRecord record) {
    ByteBuffer line;
    WriteFormattedRecord(line, record, {});
    if (line.Size() == 0)
        return std::nullopt;
    std::array<std::string, FieldCount> fields;
    const std::uint8_t* p = line.View().data();
    for (std::size_t f = 0; f < FieldCount; ++f) {
        fields[f].assign(reinterpret_cast<const char*>(p), FormattedFieldWidths[f]);
        p += FormattedFieldWidths[f];
    }
    return fields;
}

} // namespace orvalo
