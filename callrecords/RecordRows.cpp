/*
 * Writes call records as CSV rows or JSON lines into a ByteBuffer, and converts text between code
 * page 1251 and UTF-8. WriteCsvRow and WriteJsonLine take fields already cut from the formatted
 * layout. WriteCsvRecord takes the record itself and tests its bytes eight at a time: when nothing
 * needs quoting or re-encoding it lets WriteFormattedRecord write the line with commas, and
 * otherwise it falls back to WriteCsvRow. Both paths give the same bytes.
 */
#include "RecordRows.h"

#include "CodePages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace orvalo {

namespace {

void Append(ByteBuffer& out, std::string_view text) {
    out.Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A field quoted only when it must be: when it holds a comma, a quote or a line break.
void AppendCsvField(ByteBuffer& out, std::string_view field) {
    const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        Append(out, field);
        return;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        // A quote inside a quoted field is doubled: a"b is written as "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    Append(out, quoted);
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string Utf8FromCp1251(std::string_view bytes) {
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string text;
    for (const char c : bytes)
        AppendUtf8(text, platform::Cp1251ToUnicode(static_cast<std::uint8_t>(c)));
    return text;
}

std::string Cp1251FromUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xE0 && i + 2 < text.size()) {
            c = (b & 0x0F) << 12 | (static_cast<std::uint8_t>(text[i + 1]) & 0x3F) << 6 |
                (static_cast<std::uint8_t>(text[i + 2]) & 0x3F);
            n = b >= 0xF0 ? 4 : 3;
        } else if (b >= 0xC0 && i + 1 < text.size()) {
            // Five bits of the first byte and six of the second: 0xD0 0x90 gives 0x400 | 0x10 =
            // 0x410.
            c = (b & 0x1F) << 6 | (static_cast<std::uint8_t>(text[i + 1]) & 0x3F);
            n = 2;
        }
        const auto byte =
            c < 0x10000 ? platform::UnicodeToCp1251(static_cast<char16_t>(c)) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
        i += n;
    }
    return out;
}

void AppendUtf8(std::string& out, char16_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        // Two bytes hold 11 bits: 0x041F becomes 0xD0 0x9F.
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

void WriteCsvHeader(ByteBuffer& out) {
    Append(out, "block,record");
    for (std::size_t f = 1; f <= FieldCount; ++f)
        Append(out, ",f" + std::to_string(f));
    Append(out, "\r\n");
}

void WriteCsvRow(ByteBuffer& out, std::int64_t block, int record, const FormattedRow& fields) {
    Append(out, std::to_string(block));
    Append(out, ",");
    Append(out, std::to_string(record));
    for (const std::string& field : fields) {
        Append(out, ",");
        if (IsAscii(field))
            AppendCsvField(out, field);
        else
            AppendCsvField(out, Utf8FromCp1251(field));
    }
    Append(out, "\r\n");
}

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// Whether any of eight bytes is a comma, a quote, a line break, or above 0x7F.
std::uint64_t NeedsCare8(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // Sets a high bit somewhere exactly when some byte of `v` is zero. A borrow can mark further
    // bytes above a real zero, which does no harm because only zero or not zero is asked.
    const auto zeroByte = [](std::uint64_t v) {
        return (v - Ones) & ~v & Highs;
    };
    return zeroByte(x ^ (Ones * ',')) | zeroByte(x ^ (Ones * '"')) | zeroByte(x ^ (Ones * '\r')) |
           zeroByte(x ^ (Ones * '\n')) | (x & Highs);
}

} // namespace

bool WriteCsvRecord(ByteBuffer& out, std::int64_t block, int record, CallRecord bytes) {
    const std::uint8_t* r = bytes.bytes.data();
    // The character bytes 0 to 54 and 59; field 13 becomes hexadecimal digits.
    std::uint64_t care = 0;
    // Seven loads of eight bytes; the last starts at 47, overlapping the one before, so that it
    // ends at byte 54 and leaves out the binary bytes 55 to 58.
    for (const std::size_t at : {0, 8, 16, 24, 32, 40, 47})
        care |= NeedsCare8(r + at);
    const std::uint8_t last = r[RecordSize - 1];
    const bool plain =
        care == 0 && last != ',' && last != '"' && last != '\r' && last != '\n' && last < 0x80;
    if (!plain) {
        const auto fields = FormattedFields(bytes);
        if (fields)
            WriteCsvRow(out, block, record, *fields);
        return fields.has_value();
    }
    // Tested before the prefix is written: WriteFormattedRecord writes nothing for such a record,
    // and the block and record numbers would be left without a row.
    if (r[0] == 'F')
        return false; // left out, as the formatted layout leaves it
    // At most 20 characters for the block, 12 for the record and two commas, 34 in all.
    char prefix[48];
    char* p = std::to_chars(prefix, prefix + 20, block).ptr;
    *p++ = ',';
    p = std::to_chars(p, p + 12, record).ptr;
    *p++ = ',';
    out.Append(
        {reinterpret_cast<const std::uint8_t*>(prefix), static_cast<std::size_t>(p - prefix)});
    // The separator is a view of this variable, which must live until the call returns.
    const std::uint8_t comma = ',';
    WriteFormattedRecord(out, bytes, {&comma, 1});
    return true;
}

void WriteJsonLine(ByteBuffer& out, std::int64_t block, int record, const FormattedRow& fields) {
    nlohmann::ordered_json row;
    row["block"] = block;
    row["record"] = record;
    for (std::size_t f = 0; f < FieldCount; ++f)
        row["f" + std::to_string(f + 1)] = Utf8FromCp1251(fields[f]);
    // dump() throws on text that is not valid UTF-8, so the fields are converted above; the
    // ordered type keeps the keys in the order they were added.
    Append(out, row.dump());
    Append(out, "\n");
}

} // namespace orvalo
