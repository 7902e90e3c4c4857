#pragma once

// The bytes at a position read as numbers, dates and text, one row a form, and a value typed in
// one of those forms turned back into bytes. Plain C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bytegrid {

enum class InspectorRow {
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float32,
    Float64,
    Binary,
    Octal,
    Character,
    Text,
    Zoned,      // EBCDIC zoned decimal: F0–F9 digits, the last one's zone the sign (C, D or F)
    Packed,     // packed decimal of 2 to 8 bytes, the last nibble the sign
    RecordDate, // "DDMM" as a call record writes it, shown DD/MM
    RecordTime, // "HHMMSS", shown HH:MM:SS
    Unix32,
    Unix64,
};
inline constexpr std::size_t InspectorRowCount = static_cast<std::size_t>(InspectorRow::Unix64) + 1;

// How bytes stand for characters: code page 1251, 866 (`oem`), or EBCDIC through the file's
// tables, then 1251.
struct InspectorCharacters {
    const std::array<std::uint8_t, 256>* toAscii = nullptr; // EBCDIC
    const std::array<std::uint8_t, 256>* fromAscii = nullptr;
    bool oem = false;
};

enum class InspectorRefusal { None, Malformed, OutOfRange, PastEnd };

struct InspectorEdit {
    std::vector<std::uint8_t> bytes; // to write at the position
    InspectorRefusal refusal = InspectorRefusal::None;
};

class ByteInspector {
public:
    // The most bytes a row reads: the text's 16 characters, the zoned number's 18 digits.
    static constexpr std::size_t Span = 18;
    static constexpr std::size_t TextLength = 16;

    ByteInspector(bool bigEndian, InspectorCharacters characters)
        : bigEndian_(bigEndian)
        , characters_(characters) {}

    // The value of `row` for `bytes`, those from the position as far as the document holds
    // them (up to Span); nothing when the row reads past them or they are not valid in its form.
    [[nodiscard]] std::optional<std::u16string> Value(InspectorRow row,
                                                      std::span<const std::uint8_t> bytes) const;
    // The bytes that `text` stands for in the form of `row`, when no more than `available` bytes
    // lie from the position to the end; the reason otherwise.
    [[nodiscard]] InspectorEdit Encode(InspectorRow row, std::u16string_view text,
                                       std::size_t available) const;

private:
    // The bytes of a typed value by the row's form, however many bytes it takes.
    [[nodiscard]] InspectorEdit EncodeText(InspectorRow row, std::u16string_view typed) const;
    [[nodiscard]] InspectorEdit EncodeInteger(InspectorRow row, const std::string& text) const;
    [[nodiscard]] InspectorEdit EncodeFloat(InspectorRow row, const std::string& text) const;
    [[nodiscard]] InspectorEdit EncodeByte(InspectorRow row, const std::string& text) const;
    [[nodiscard]] InspectorEdit EncodeDecimal(InspectorRow row, const std::string& text) const;
    [[nodiscard]] InspectorEdit EncodeRecordTime(InspectorRow row, const std::string& text) const;
    [[nodiscard]] InspectorEdit EncodeUnixTime(InspectorRow row, const std::string& text) const;
    [[nodiscard]] std::uint64_t Unsigned(std::span<const std::uint8_t> bytes) const;
    [[nodiscard]] std::vector<std::uint8_t> BytesOf(std::uint64_t value, std::size_t size) const;
    [[nodiscard]] char16_t CharacterOf(std::uint8_t byte) const;
    [[nodiscard]] std::optional<std::uint8_t> ByteOf(char16_t character) const;
    // The characters of `bytes` as digits, when they all are.
    [[nodiscard]] std::optional<std::string> Digits(std::span<const std::uint8_t> bytes) const;

    bool bigEndian_;
    InspectorCharacters characters_;
};

} // namespace bytegrid
