/*
 * Arithmetic between byte offsets, grid cells and column widths, with the text of the offset
 * column. The geometry's fields are its only state, and bytesPerLine and nibblesPerGroup must be
 * above 0 because they divide. OffsetChars and OffsetText must agree on the prefix and separator,
 * or the text no longer fills its column.
 */
#include "GridGeometry.h"

#include <algorithm>
#include <cstdio>

namespace bytegrid {

// With 16 bytes per line, column 5 of row 2 gives 32 + 1 = 33. Column 0 counts as byte -1 of its
// row, so the clamp keeps row 0 from giving a negative offset.
CellOffset GridGeometry::CellToOffset(int col, RowIndex row) const {
    const bool inCharPane = col > SeparatorColumn();
    const std::int64_t inRow = inCharPane ? col - FirstCharColumn() : (col - 2) / 2;
    const std::int64_t offset = static_cast<std::int64_t>(row) * bytesPerLine + inRow;
    return {std::max<std::int64_t>(offset, 0), inCharPane};
}

// In the hex pane this is the byte's first digit: offset 33 gives column 4, row 2.
Cell GridGeometry::OffsetToCell(std::int64_t offset, bool inCharPane) const {
    const int inRow = static_cast<int>(offset % bytesPerLine);
    return {inCharPane ? inRow + FirstCharColumn() : 2 * inRow + 2, offset / bytesPerLine};
}

// With 16 bytes per line, column 5 has twin 36, whose twin is 4: the way back lands on the first
// digit.
int GridGeometry::TwinColumn(int col) const {
    if (col > SeparatorColumn())
        return 2 * (col - FirstCharColumn()) + 2;
    return (col - 2) / 2 + FirstCharColumn();
}

int GridGeometry::ColumnWidthChars(int col, int offsetChars) const {
    if (col == 0)
        return offsetChars;
    if (col == 1)
        return showMarkerColumn ? 1 : 0;
    // With groups of 4 the first covers columns 2 to 5, and 5 % 4 is 1.
    if (IsHexColumn(col) && col % nibblesPerGroup == 1)
        return 2; // the last digit of a group, so that groups stand one character apart
    return 1;
}

std::int64_t GridGeometry::RowCount(std::int64_t dataSize) const {
    return dataSize > 0 ? (dataSize + bytesPerLine - 1) / bytesPerLine : 1;
}

// A size of 256 gives 6 for odHex ("100" and 3 more) and 4 for odDec.
int OffsetChars(std::int64_t dataSize, TOffsetDisplayStyle style) {
    char digits[32];
    switch (style) {
    case odHex:
        return std::snprintf(digits, sizeof digits, "%llX",
                             static_cast<unsigned long long>(dataSize)) +
               3;
    case odDec:
        return std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(dataSize)) + 1;
    case odNone:
        break;
    }
    return 0;
}

std::string ZeroPad(std::string text, int length) {
    if (static_cast<int>(text.size()) < length)
        text.insert(0, static_cast<std::size_t>(length) - text.size(), '0');
    return text;
}

std::string OffsetText(std::int64_t rowStart, TOffsetDisplayStyle style, int offsetChars,
                       char separator) {
    char digits[32];
    switch (style) {
    case odHex:
        std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(rowStart));
        // Takes off the 3 that OffsetChars added: row 16 at width 6 gives "0x010" and the
        // separator.
        return "0x" + ZeroPad(digits, offsetChars - 3) + separator;
    case odDec:
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(rowStart));
        return ZeroPad(digits, offsetChars - 1) + separator;
    case odNone:
        break;
    }
    return " ";
}

} // namespace bytegrid
