/*
 * Tests the parts of the grid that work without a widget: the record of changed offsets, the
 * bounded undo list, the mapping between cells and offsets, the colour set and the code page
 * tables. Most checks compare with worked values. The change marks are also run against a plain
 * vector of flags, and the cell mapping and code pages are tested by going there and back. Several
 * cases use offsets or lengths beyond 32 bits.
 */
#include "ChangeMarks.h"
#include "CodePages.h"
#include "Colors.h"
#include "GridGeometry.h"
#include "UndoStore.h"

#include <gtest/gtest.h>
#include <random>

using namespace bytegrid;

TEST(ChangeMarksTest, GrowsOnSetAndForgetsOnCut) {
    ChangeMarks marks;
    EXPECT_FALSE(marks.IsSet(0));
    marks.Set(70);
    // The size is one past the highest offset set so far, not the number of marks.
    EXPECT_EQ(marks.Size(), 71);
    EXPECT_TRUE(marks.IsSet(70));
    EXPECT_FALSE(marks.IsSet(69));
    marks.Set(3);
    marks.CutTo(65);
    // A cut sets the size to the cut itself, even though the highest mark left is at 3.
    EXPECT_EQ(marks.Size(), 65);
    EXPECT_TRUE(marks.IsSet(3));
    EXPECT_FALSE(marks.IsSet(70));
    marks.Set(80); // regrowing: bits between the cut and the new bit start clear
    EXPECT_FALSE(marks.IsSet(70));
    EXPECT_TRUE(marks.IsSet(80));
    marks.CutTo(200); // a cut never grows the set
    EXPECT_EQ(marks.Size(), 81);
    marks.Clear();
    EXPECT_EQ(marks.Size(), 0);
    EXPECT_FALSE(marks.IsSet(3));
}

TEST(ChangeMarksTest, RunsJoinSplitAndComeBack) {
    ChangeMarks marks;
    for (const std::int64_t offset :
         {std::int64_t{10}, std::int64_t{12}, std::int64_t{11}, std::int64_t{5} << 32})
        marks.Set(offset);
    // Setting 11 last closes the gap between 10 and 12, so two runs must merge into one. The
    // distant offset, 20 GiB in, is the second run.
    EXPECT_EQ(marks.RunCount(), 2u) << "10, 11 and 12 are one run";
    EXPECT_TRUE(marks.IsSet(std::int64_t{5} << 32));
    EXPECT_EQ(marks.Size(), (std::int64_t{5} << 32) + 1);
    marks.Set(11, false);
    EXPECT_FALSE(marks.IsSet(11));
    EXPECT_TRUE(marks.IsSet(12));
    // Clearing the middle of a run splits it: 10, 12 and the distant offset are now separate.
    EXPECT_EQ(marks.RunCount(), 3u);

    // Runs are half-open, so the single offset 12 is the run from 12 to 13.
    const std::vector<ChangeMarks::Run> tail = marks.RunsFrom(12);
    EXPECT_EQ(tail, (std::vector<ChangeMarks::Run>{
                        {12, 13}, {std::int64_t{5} << 32, (std::int64_t{5} << 32) + 1}}));
    // The tail is saved before the cut and put back after it, which must bring back both the marks
    // and the size.
    marks.CutTo(11);
    EXPECT_FALSE(marks.IsSet(12));
    marks.Restore(12, tail);
    EXPECT_TRUE(marks.IsSet(10));
    EXPECT_TRUE(marks.IsSet(12));
    EXPECT_EQ(marks.Size(), (std::int64_t{5} << 32) + 1);
}

TEST(ChangeMarksTest, RangesSetAndClearAsEveryOffsetWould) {
    std::mt19937 random(7);
    ChangeMarks marks;
    std::vector<bool> model(64, false);
    for (int step = 0; step < 2000; ++step) {
        const int start = static_cast<int>(random() % 64);
        // The end is exclusive and reaches from start to 64, so empty ranges occur too, and they
        // must change nothing.
        const int end = start + static_cast<int>(random() % (65 - start));
        const bool value = random() % 2 == 0;
        marks.SetRange(start, end, value);
        for (int i = start; i < end; ++i)
            model[i] = value;
        const int from = static_cast<int>(random() % 64);
        const int to = from + static_cast<int>(random() % (65 - from));
        std::vector<bool> inside(64, false);
        // Runs that stick out of the asked range must come back clipped to it, and none may be
        // empty.
        for (const ChangeMarks::Run& run : marks.RunsIn(from, to)) {
            ASSERT_LT(run.start, run.end);
            ASSERT_GE(run.start, from);
            ASSERT_LE(run.end, to);
            for (std::int64_t i = run.start; i < run.end; ++i)
                inside[i] = true;
        }
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(marks.IsSet(i), model[i]) << "offset " << i << " at step " << step;
            ASSERT_EQ(inside[i], model[i] && i >= from && i < to) << "offset " << i;
        }
        // Starting again from an empty set every 100 steps repeats the growth from nothing, which
        // a long-filled set would no longer show.
        if (step % 100 == 99) {
            marks.Clear();
            model.assign(64, false);
        }
    }
    ChangeMarks empty;
    empty.SetRange(5, 9, false);
    EXPECT_EQ(empty.Size(), 0) << "clearing does not grow the set";
}

TEST(UndoStoreTest, The101stRecordDropsTheOldest) {
    UndoStore store;
    for (int i = 0; i < 101; ++i) {
        UndoRecord record;
        // Alternating kinds let the newest record be told apart: number 100 is even, so it is a
        // byte change.
        record.kind = i % 2 == 0 ? UndoKind::ByteChanged : UndoKind::BytesRemoved;
        record.position = i;
        // The removed bytes are described by a piece, a place in the file and a length, so a
        // record of 3 GiB needs no memory for them.
        record.removed = {{PieceSource::File, i, std::int64_t{3} << 30}};
        store.Push(record);
    }
    EXPECT_EQ(store.Count(), 100);
    EXPECT_EQ(store.NewestKind(), UndoKind::ByteChanged);
    EXPECT_EQ(PiecesLength(store.Newest().removed), std::int64_t{3} << 30);
    // Records come back newest first, from 100 down to 1. Record 0 is the one that was dropped.
    for (int i = 100; i >= 1; --i)
        EXPECT_EQ(store.Pop().position, i);
    EXPECT_TRUE(store.Empty());
    EXPECT_STREQ(UndoKindDescription(UndoKind::SelectionReplaced), "Replace selection");
}

TEST(GridGeometryTest, ColumnWidthsFollowTheGroups) {
    GridGeometry one{16, 2, true};
    // With two digits to a group, the second digit of each byte, in columns 3 and 5, takes an
    // extra character as the gap after its group.
    const int expectedOne[] = {1, 2, 1, 2, 1};
    for (int c = 2; c <= 6; ++c)
        EXPECT_EQ(one.ColumnWidthChars(c, 6), expectedOne[c - 2]) << c;

    GridGeometry two{16, 4, true};
    // Hex digits start at column 2, so groups of four end at columns 5, 9, 13 and so on. For
    // columns 2 to 4 the remainder is negative but never 0, so they stay narrow.
    for (int c = 2; c <= two.LastHexColumn(); ++c)
        EXPECT_EQ(two.ColumnWidthChars(c, 6), (c - 5) % 4 == 0 ? 2 : 1) << c;
    // The width of the offset column is not worked out here: it is the second argument.
    EXPECT_EQ(two.ColumnWidthChars(0, 6), 6);
    EXPECT_EQ(two.ColumnWidthChars(1, 6), 1);
    EXPECT_EQ(two.ColumnWidthChars(two.SeparatorColumn(), 6), 1);
    EXPECT_EQ(two.ColumnWidthChars(two.ColumnCount() - 1, 6), 1);
    two.showMarkerColumn = false;
    EXPECT_EQ(two.ColumnWidthChars(1, 6), 0);
    // Hiding the marker column takes its width but not its number. The count stays at 2 fixed
    // columns + 32 digits + 1 separator + 16 characters = 51, so column numbers held elsewhere
    // remain valid.
    EXPECT_EQ(two.ColumnCount(), 51);
}

TEST(GridGeometryTest, CellMapping) {
    const GridGeometry g{16, 4, true};
    // Characters start at column 35, so row 2 gives 2 * 16 + 0 = 32. The flag tells the character
    // pane from the hex pane.
    EXPECT_EQ(g.CellToOffset(35, 2), (CellOffset{32, true}));
    // Columns 4 and 5 are the two digits of one byte: (5 - 2) / 2 = 1, hence offset 33 for both.
    EXPECT_EQ(g.CellToOffset(5, 2), (CellOffset{33, false}));
    EXPECT_EQ(g.CellToOffset(4, 2), (CellOffset{33, false}));
    EXPECT_EQ(g.TwinColumn(5), 36);
    EXPECT_EQ(g.TwinColumn(4), 36);
    // The way back from a character leads to the first digit, so the twin of a twin need not be
    // the column started from.
    EXPECT_EQ(g.TwinColumn(36), 4);
    EXPECT_EQ(g.OffsetToCell(33, false), (Cell{4, 2}));
    EXPECT_EQ(g.OffsetToCell(33, true), (Cell{36, 2}));
    EXPECT_EQ(g.CellToOffset(1, 0).offset, 0) << "fixed columns map below 0, raised to 0";
    for (int offset = 0; offset < 100; ++offset) {
        for (bool chars : {false, true}) {
            const Cell cell = g.OffsetToCell(offset, chars);
            EXPECT_EQ(g.CellToOffset(cell.col, cell.row), (CellOffset{offset, chars}));
        }
    }
    // An empty document still has one row, which gives the caret a place.
    EXPECT_EQ(g.RowCount(0), 1);
    EXPECT_EQ(g.RowCount(16), 1);
    EXPECT_EQ(g.RowCount(17), 2);
    // One byte to a row at the largest 32-bit size: rounding the row count up must not overflow.
    EXPECT_EQ((GridGeometry{1, 4, true}.RowCount(2147483647)), 2147483647);
    const std::int64_t far = std::int64_t{1} << 40; // a terabyte in
    EXPECT_EQ(g.OffsetToCell(far + 1, false), (Cell{4, far / 16}));
    EXPECT_EQ(g.CellToOffset(4, far / 16), (CellOffset{far + 1, false}));
}

TEST(GridGeometryTest, OffsetColumn) {
    struct Case {
        std::int64_t size;
        TOffsetDisplayStyle style;
        int chars;
    };
    // The width is the digits of the size plus the prefix and the separator: 1000 is 0x3E8, so 2 +
    // 3 + 1 = 6, and in decimal 4 + 1 = 5. The size itself counts, not the last offset: 0x10000
    // needs five digits although 0xFFFF has four.
    const Case cases[] = {{0, odHex, 4},       {1000, odHex, 6},   {1000, odDec, 5},
                          {0x10000, odHex, 8}, {0xFFFF, odHex, 7}, {0, odDec, 2},
                          {1000, odNone, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OffsetChars(c.size, c.style), c.chars) << c.size << " style " << c.style;
    // Of the 6 characters, the prefix and separator take 3, which leaves 3 digits for 0x10, padded
    // to 010.
    EXPECT_EQ(OffsetText(16, odHex, 6, ':'), "0x010:");
    EXPECT_EQ(OffsetText(0, odHex, 4, ':'), "0x0:");
    EXPECT_EQ(OffsetText(16, odDec, 5, ':'), "0016:");
    EXPECT_EQ(OffsetText(16, odNone, 0, ':'), " ");
    EXPECT_EQ(ZeroPad("7", 3), "007");
    // Padding never cuts: a number wider than asked keeps all its digits.
    EXPECT_EQ(ZeroPad("1234", 3), "1234");
}

TEST(ColorsTest, DefaultsComplementsAndNotification) {
    struct Owner : ColorsOwner {
        int later = 0, now = 0;
        // The flag says whether the background changed, and the two counters keep both kinds of
        // notice apart.
        void ColorsChanged(bool background) override { background ? ++now : ++later; }
    } owner;
    TColors colors(&owner);
    // Colours hold blue in the high byte and red in the low one, so this is a pale yellow, not a
    // pale cyan.
    EXPECT_EQ(colors.GetChangedBackground(), 0xA8FFFFu);
    EXPECT_EQ(colors.GetOddColumn(), clBlue);
    EXPECT_EQ(colors.OddColumnComplement(), 0x00FFFFu);
    EXPECT_EQ(colors.EvenColumnComplement(), 0x7FFFFFu);
    EXPECT_EQ(colors.GetBackground(), clWindow);
    colors.SetOddColumn(clBlue);
    EXPECT_EQ(owner.later, 0) << "unchanged values do nothing";
    colors.SetEvenColumn(0x123456);
    // A complement flips all 24 bits: 0xFFFFFF - 0x123456 = 0xEDCBA9.
    EXPECT_EQ(colors.EvenColumnComplement(), 0xEDCBA9u);
    colors.SetBackground(clWhite);
    EXPECT_EQ(owner.later, 1);
    EXPECT_EQ(owner.now, 1);
}

TEST(CodePagesTest, RoundTripsAndConversions) {
    for (int b = 0; b < 256; ++b) {
        const char16_t u = platform::Cp1251ToUnicode(static_cast<std::uint8_t>(b));
        // Bytes without a character map to U+FFFD, which has no way back, so they are left out of
        // the round trip.
        if (u != 0xFFFD) {
            EXPECT_EQ(platform::UnicodeToCp1251(u), b) << b;
        }
    }
    EXPECT_EQ(platform::Cp1251ToUnicode(0xC0), u'А');
    EXPECT_EQ(platform::Cp866ToUnicode(0x80), u'А');
    // The same letter is 0x80 in code page 866 and 0xC0 in 1251, so the conversion goes by
    // character and not by value.
    EXPECT_EQ(platform::OemToAnsi(0x80), 0xC0); // А
    EXPECT_EQ(platform::OemToAnsi(0xF0), 0xA8); // Ё
    EXPECT_EQ(platform::AnsiToOem(0xE0), 0xA0); // а
    EXPECT_EQ(platform::OemToAnsi('.'), '.');
    EXPECT_EQ(platform::AnsiLower('Q'), 'q');
    EXPECT_EQ(platform::AnsiLower(0xC9), 0xE9); // Й → й
    EXPECT_EQ(platform::AnsiLower(0xA8), 0xB8); // Ё → ё
}
