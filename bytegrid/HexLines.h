#pragma once

// The text of one hexadecimal-dump line for printing: offset, byte field and character field,
// each with its separator. Plain C++: the characters are bytes of code page 1251.

#include "GridGeometry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace bytegrid {

struct HexLineFormat {
    int bytesPerLine = 16;
    // Bytes per group; a space follows each full group. Below 1: no grouping.
    int bytesPerColumn = 2;
    TOffsetDisplayStyle offsetDisplay = odHex;
    // odHex: two hexadecimal digits per byte; odDec: three decimal digits; odNone: no byte field.
    TOffsetDisplayStyle memFieldDisplay = odHex;
    bool displayCharField = true;
    char offsetSeparator = ':'; // 0: none
    char memFieldSeparator = ';';
    char charFieldSeparator = 0;
    // The editor's offset column width in characters, which sets the offset's digits.
    int offsetChars = 0;
};

// The line for the bytes from `start`: `bytes` holds those that exist (up to bytesPerLine); the
// cells after them are blank. `displayChar` gives a byte's character.
[[nodiscard]] std::string
FormatHexLine(const HexLineFormat& format, std::int64_t start, std::span<const std::uint8_t> bytes,
              const std::function<std::uint8_t(std::uint8_t)>& displayChar);

} // namespace bytegrid
