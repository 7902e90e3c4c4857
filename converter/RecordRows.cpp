/*
 * Writes call records as CSV rows or JSON lines, with text converted from Windows-1251 to UTF-8. A
 * record of plain bytes takes a short path in WriteCsvRecord, straight through the formatted line
 * writer with a comma as separator. Other records are split into fields first, then converted and
 * quoted in WriteCsvRow. A change to the columns has to be made on both paths.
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
        // An inner quote is doubled, so a"b is written as "a""b".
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
    for (const char c : bytes) {
        const char16_t u = platform::Cp1251ToUnicode(static_cast<std::uint8_t>(c));
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else if (u < 0x800) {
            // Byte 0xC0 is U+0410: 0xC0 | 0x10 gives 0xD0 and 0x80 | 0x10 gives 0x90.
            text += static_cast<char>(0xC0 | (u >> 6));
            text += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Byte 0x88 is U+20AC, which becomes E2 82 AC.
            text += static_cast<char>(0xE0 | (u >> 12));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return text;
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

void WriteCsvRecord(ByteBuffer& out, std::int64_t block, int record, CallRecord bytes) {
    const std::uint8_t* r = bytes.bytes.data();
    bool plain = true;
    for (std::size_t i = 0; i < RecordSize; ++i) {
        // The jump lands on the byte after the binary field, which is then tested like the others,
        // so the binary field must not be the last one.
        if (i == BinaryFieldOffset)
            i += BinaryFieldSize; // hexadecimal digits in the output
        const std::uint8_t b = r[i];
        plain &= b != ',' && b != '"' && b != '\r' && b != '\n' && b < 0x80;
    }
    if (!plain) {
        // A record for which FormattedFields returns nothing gets no row.
        if (const auto fields = FormattedFields(bytes))
            WriteCsvRow(out, block, record, *fields);
        return;
    }
    if (r[0] == 'F')
        return; // left out, as the formatted layout leaves it
    // The longest prefix is 20 characters for the block, 11 for the record and two commas, 33 in
    // all.
    char prefix[48];
    char* p = std::to_chars(prefix, prefix + 20, block).ptr;
    *p++ = ',';
    p = std::to_chars(p, p + 12, record).ptr;
    *p++ = ',';
    out.Append(
        {reinterpret_cast<const std::uint8_t*>(prefix), static_cast<std::size_t>(p - prefix)});
    const std::uint8_t comma = ',';
    WriteFormattedRecord(out, bytes, {&comma, 1});
}

void WriteJsonLine(ByteBuffer& out, std::int64_t block, int record, const FormattedRow& fields) {
    // The ordered type keeps keys as inserted; the default one sorts them and would put "f10"
    // before "f2".
    nlohmann::ordered_json row;
    row["block"] = block;
    row["record"] = record;
    for (std::size_t f = 0; f < FieldCount; ++f)
        row["f" + std::to_string(f + 1)] = Utf8FromCp1251(fields[f]);
    // dump() throws on invalid UTF-8, which is why each field is converted first.
    Append(out, row.dump());
    Append(out, "\n");
}

} // namespace orvalo
