#pragma once

// Columns, widths and the offset ↔ cell mapping of the byte grid, for B bytes per row:
//   0           offset of the row's first byte (fixed)
//   1           marker digit (fixed)
//   2 … 2B+1    hexadecimal digits, one column per nibble
//   2B+2        blank separator
//   2B+3 … 3B+2 characters
// Plain C++: tested without any window.

#include <cstdint>
#include <string>

namespace bytegrid {

enum TOffsetDisplayStyle { odHex, odDec, odNone };

// Rows are counted in 64 bits, as offsets are.
using RowIndex = std::int64_t;

struct Cell {
    int col = 0;
    RowIndex row = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellOffset {
    std::int64_t offset = 0;
    bool inCharPane = false;
    friend bool operator==(const CellOffset&, const CellOffset&) = default;
};

struct GridGeometry {
    int bytesPerLine = 16;
    int nibblesPerGroup = 4;
    bool showMarkerColumn = true;

    [[nodiscard]] int ColumnCount() const { return 3 * bytesPerLine + 3; }
    [[nodiscard]] int LastHexColumn() const { return 2 * bytesPerLine + 1; }
    [[nodiscard]] int SeparatorColumn() const { return 2 * bytesPerLine + 2; }
    [[nodiscard]] int FirstCharColumn() const { return 2 * bytesPerLine + 3; }
    [[nodiscard]] bool IsHexColumn(int col) const { return col >= 2 && col <= LastHexColumn(); }
    [[nodiscard]] bool IsCharColumn(int col) const { return col >= FirstCharColumn(); }

    [[nodiscard]] CellOffset CellToOffset(int col, RowIndex row) const;
    [[nodiscard]] Cell OffsetToCell(std::int64_t offset, bool inCharPane) const;
    [[nodiscard]] int TwinColumn(int col) const;

    // A column's width in characters, given the offset column's width.
    [[nodiscard]] int ColumnWidthChars(int col, int offsetChars) const;
    // Group number of a hex column, counting from 0; even groups take the odd-column colour.
    [[nodiscard]] int GroupOf(int col) const { return (col - 2) / nibblesPerGroup; }

    // Rows for a document: ⌈size / B⌉, at least 1.
    [[nodiscard]] std::int64_t RowCount(std::int64_t dataSize) const;
};

// Width of the offset column in characters: digits of the size itself (hex at least 1) plus
// "0x" and the separator for odHex, plus the separator for odDec, 0 for odNone.
[[nodiscard]] int OffsetChars(std::int64_t dataSize, TOffsetDisplayStyle style);

// Left-pads with "0" up to `length`.
[[nodiscard]] std::string ZeroPad(std::string text, int length);

// The offset column's text for a row starting at `rowStart`.
[[nodiscard]] std::string OffsetText(std::int64_t rowStart, TOffsetDisplayStyle style,
                                     int offsetChars, char separator);

} // namespace bytegrid
