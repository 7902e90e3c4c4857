#pragma once

// Records as rows for spreadsheets and scripts: CSV (RFC 4180, UTF-8, CRLF) and JSON Lines,
// one row per record that the formatted layout writes, with its block and record numbers
// (counted from 1) and the 14 fields as that layout shows them. Bytes above 0x7F are taken as
// code page 1251, as the viewer shows them.

#include "RecordLines.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalo {

enum class RecordFormat { Lines, Csv, JsonLines };

using FormattedRow = std::array<std::string, FieldCount>;

// "block,record,f1,…,f14" and a line end.
void WriteCsvHeader(ByteBuffer& out);
void WriteCsvRow(ByteBuffer& out, std::int64_t block, int record, const FormattedRow& fields);
// The same straight from the (translated) record: nothing for a record the formatted layout
// leaves out, and false then. Writes the formatted line itself when no field needs quoting or
// re-encoding.
bool WriteCsvRecord(ByteBuffer& out, std::int64_t block, int record, CallRecord bytes);
void WriteJsonLine(ByteBuffer& out, std::int64_t block, int record, const FormattedRow& fields);

// Code page 1251 bytes as UTF-8, and back (what the page lacks as "?").
[[nodiscard]] std::string Utf8FromCp1251(std::string_view bytes);
[[nodiscard]] std::string Cp1251FromUtf8(std::string_view text);
// One character of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char16_t u);

} // namespace orvalo
