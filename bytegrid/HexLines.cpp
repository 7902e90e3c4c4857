/*
 * Builds one dump line from left to right: offset, byte field, character field, each followed by
 * its separator unless that is 0. Positions past the end of `bytes` are filled with blanks, so a
 * short last line keeps the columns of a full one.
 */
#include "HexLines.h"

#include <algorithm>
#include <cstdio>

namespace bytegrid {

std::string FormatHexLine(const HexLineFormat& format, std::int64_t start,
                          std::span<const std::uint8_t> bytes,
                          const std::function<std::uint8_t(std::uint8_t)>& displayChar) {
    std::string line;
    char digits[32];
    switch (format.offsetDisplay) {
    case odHex:
        std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(start));
        // An offsetChars of 0 gives a length below 1 here, and the offset is then printed
        // unpadded; ZeroPad never cuts digits.
        line = "0x" + ZeroPad(digits, std::max(1, format.offsetChars - 3));
        break;
    case odDec:
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(start));
        line = ZeroPad(digits, format.offsetChars - 1);
        break;
    case odNone:
        break;
    }
    if (format.offsetSeparator != 0)
        line += format.offsetSeparator;

    const int count = std::max(format.bytesPerLine, 0);
    if (format.memFieldDisplay != odNone) {
        const bool hex = format.memFieldDisplay == odHex;
        // Counting from 1 puts the space after each full group, the last included: 16 bytes in hex
        // pairs take 32 digits and 8 spaces.
        for (int i = 1; i <= count; ++i) {
            if (static_cast<std::size_t>(i) <= bytes.size()) {
                const std::uint8_t b = bytes[static_cast<std::size_t>(i - 1)];
                std::snprintf(digits, sizeof digits, hex ? "%02X" : "%03u",
                              static_cast<unsigned>(b));
                line += digits;
            } else {
                // As wide as a printed byte, so the character field starts in the same place.
                line.append(hex ? 2 : 3, ' ');
            }
            if (format.bytesPerColumn >= 1 && i % format.bytesPerColumn == 0)
                line += ' ';
        }
    }
    if (format.memFieldSeparator != 0)
        line += format.memFieldSeparator;

    if (format.displayCharField) {
        for (int i = 1; i <= count; ++i)
            line += static_cast<std::size_t>(i) <= bytes.size()
                        ? static_cast<char>(displayChar(bytes[static_cast<std::size_t>(i - 1)]))
                        : ' ';
    }
    if (format.charFieldSeparator != 0)
        line += format.charFieldSeparator;
    return line;
}

} // namespace bytegrid
