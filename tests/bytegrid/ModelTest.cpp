#include "ChangeMarks.h"
#include "CodePages.h"
#include "Colors.h"
#include "GridGeometry.h"
#include "UndoStore.h"

#include <gtest/gtest.h>

using namespace bytegrid;

TEST(ChangeMarksTest, GrowsOnSetAndForgetsOnCut) {
    ChangeMarks marks;
    EXPECT_FALSE(marks.IsSet(0));
    marks.Set(70);
    EXPECT_EQ(marks.Size(), 71);
    EXPECT_TRUE(marks.IsSet(70));
    EXPECT_FALSE(marks.IsSet(69));
    marks.Set(3);
    marks.CutTo(65);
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

namespace {

UndoRecord Sample(UndoKind kind) {
    UndoRecord record;
    record.kind = kind;
    record.modifiedBefore = true;
    record.caretOffset = 0x01020304;
    record.caretNibble = 1;
    record.selFirst = -1;
    record.selLast = 5;
    record.selAnchor = 300;
    record.position = 7;
    switch (kind) {
    case UndoKind::ByteChanged:
        record.markBefore = true;
        record.count = 1;
        record.payload = {0xAB};
        break;
    case UndoKind::BytesRemoved:
        record.count = 3;
        record.payload = {1, 2, 3};
        break;
    case UndoKind::SelectionReplaced:
        record.count = 9;
        record.oldCount = 2;
        record.payload = {0xEE, 0xFF};
        break;
    case UndoKind::BufferInserted:
    case UndoKind::BufferAppended:
        record.count = 4;
        record.payload = {0};
        break;
    }
    return record;
}

} // namespace

TEST(UndoStoreTest, RecordBytesOfEveryKind) {
    struct Case {
        UndoKind kind;
        std::vector<std::uint8_t>
            tail; // from offset 21: position, count, old count, payload, trailer
    };
    const Case cases[] = {
        {UndoKind::ByteChanged, {7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAB, 38, 0, 0, 0}},
        {UndoKind::BytesRemoved, {7, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 40, 0, 0, 0}},
        {UndoKind::BufferInserted, {7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 0}},
        {UndoKind::SelectionReplaced,
         {7, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xFF, 39, 0, 0, 0}},
        {UndoKind::BufferAppended, {7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        EncodeUndoRecord(Sample(c.kind), bytes);
        std::vector<std::uint8_t> expected = {
            static_cast<std::uint8_t>(c.kind),
            c.kind == UndoKind::ByteChanged ? std::uint8_t{1} : std::uint8_t{0},
            1,
            4,
            3,
            2,
            1, // caret offset
            1,
            0, // nibble, not in the character pane
            0xFF,
            0xFF,
            0xFF,
            0xFF, // SelFirst -1
            5,
            0,
            0,
            0, // SelLast
            0x2C,
            1,
            0,
            0, // SelAnchor 300
        };
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(bytes, expected) << "kind " << static_cast<int>(c.kind);

        UndoStore store;
        store.Push(Sample(c.kind));
        EXPECT_EQ(store.NewestKind(), c.kind);
        EXPECT_EQ(store.Pop(), Sample(c.kind)) << "decoding gives back what was encoded";
        EXPECT_TRUE(store.Empty());
    }
}

TEST(UndoStoreTest, The101stRecordDropsTheOldest) {
    UndoStore store;
    for (int i = 0; i < 101; ++i) {
        UndoRecord record = Sample(i % 2 == 0 ? UndoKind::ByteChanged : UndoKind::BytesRemoved);
        record.position = i;
        store.Push(record);
    }
    EXPECT_EQ(store.Count(), 100);
    // Records 1 to 100 remain, byte for byte: the store is exactly their encodings in order.
    std::vector<std::uint8_t> expected;
    for (int i = 1; i < 101; ++i) {
        UndoRecord record = Sample(i % 2 == 0 ? UndoKind::ByteChanged : UndoKind::BytesRemoved);
        record.position = i;
        EncodeUndoRecord(record, expected);
    }
    EXPECT_TRUE(
        std::equal(store.Bytes().begin(), store.Bytes().end(), expected.begin(), expected.end()));
    for (int i = 100; i >= 1; --i)
        EXPECT_EQ(store.Pop().position, i);
    EXPECT_TRUE(store.Empty());
    EXPECT_STREQ(UndoKindDescription(UndoKind::SelectionReplaced), "Replace selection");
}

TEST(GridGeometryTest, ColumnWidthsFollowTheGroups) {
    GridGeometry one{16, 2, true};
    const int expectedOne[] = {1, 2, 1, 2, 1};
    for (int c = 2; c <= 6; ++c)
        EXPECT_EQ(one.ColumnWidthChars(c, 6), expectedOne[c - 2]) << c;

    GridGeometry two{16, 4, true};
    for (int c = 2; c <= two.LastHexColumn(); ++c)
        EXPECT_EQ(two.ColumnWidthChars(c, 6), (c - 5) % 4 == 0 ? 2 : 1) << c;
    EXPECT_EQ(two.ColumnWidthChars(0, 6), 6);
    EXPECT_EQ(two.ColumnWidthChars(1, 6), 1);
    EXPECT_EQ(two.ColumnWidthChars(two.SeparatorColumn(), 6), 1);
    EXPECT_EQ(two.ColumnWidthChars(two.ColumnCount() - 1, 6), 1);
    two.showMarkerColumn = false;
    EXPECT_EQ(two.ColumnWidthChars(1, 6), 0);
    EXPECT_EQ(two.ColumnCount(), 51);
}

TEST(GridGeometryTest, CellMapping) {
    const GridGeometry g{16, 4, true};
    EXPECT_EQ(g.CellToOffset(35, 2), (CellOffset{32, true}));
    EXPECT_EQ(g.CellToOffset(5, 2), (CellOffset{33, false}));
    EXPECT_EQ(g.CellToOffset(4, 2), (CellOffset{33, false}));
    EXPECT_EQ(g.TwinColumn(5), 36);
    EXPECT_EQ(g.TwinColumn(4), 36);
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
    EXPECT_EQ(g.RowCount(0), 1);
    EXPECT_EQ(g.RowCount(16), 1);
    EXPECT_EQ(g.RowCount(17), 2);
    EXPECT_EQ((GridGeometry{1, 4, true}.RowCount(2147483647)), 2147483647);
}

TEST(GridGeometryTest, OffsetColumn) {
    struct Case {
        std::int64_t size;
        TOffsetDisplayStyle style;
        int chars;
    };
    const Case cases[] = {{0, odHex, 4},       {1000, odHex, 6},   {1000, odDec, 5},
                          {0x10000, odHex, 8}, {0xFFFF, odHex, 7}, {0, odDec, 2},
                          {1000, odNone, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OffsetChars(c.size, c.style), c.chars) << c.size << " style " << c.style;
    EXPECT_EQ(OffsetText(16, odHex, 6, ':'), "0x010:");
    EXPECT_EQ(OffsetText(0, odHex, 4, ':'), "0x0:");
    EXPECT_EQ(OffsetText(16, odDec, 5, ':'), "0016:");
    EXPECT_EQ(OffsetText(16, odNone, 0, ':'), " ");
    EXPECT_EQ(ZeroPad("7", 3), "007");
    EXPECT_EQ(ZeroPad("1234", 3), "1234");
}

TEST(ColorsTest, DefaultsComplementsAndNotification) {
    struct Owner : ColorsOwner {
        int later = 0, now = 0;
        void ColorsChanged(bool background) override { background ? ++now : ++later; }
    } owner;
    TColors colors(&owner);
    EXPECT_EQ(colors.GetChangedBackground(), 0xA8FFFFu);
    EXPECT_EQ(colors.GetOddColumn(), clBlue);
    EXPECT_EQ(colors.OddColumnComplement(), 0x00FFFFu);
    EXPECT_EQ(colors.EvenColumnComplement(), 0x7FFFFFu);
    EXPECT_EQ(colors.GetBackground(), clWindow);
    colors.SetOddColumn(clBlue);
    EXPECT_EQ(owner.later, 0) << "unchanged values do nothing";
    colors.SetEvenColumn(0x123456);
    EXPECT_EQ(colors.EvenColumnComplement(), 0xEDCBA9u);
    colors.SetBackground(clWhite);
    EXPECT_EQ(owner.later, 1);
    EXPECT_EQ(owner.now, 1);
}

TEST(CodePagesTest, RoundTripsAndConversions) {
    for (int b = 0; b < 256; ++b) {
        const char16_t u = platform::Cp1251ToUnicode(static_cast<std::uint8_t>(b));
        if (u != 0xFFFD) {
            EXPECT_EQ(platform::UnicodeToCp1251(u), b) << b;
        }
    }
    EXPECT_EQ(platform::Cp1251ToUnicode(0xC0), u'А');
    EXPECT_EQ(platform::Cp866ToUnicode(0x80), u'А');
    EXPECT_EQ(platform::OemToAnsi(0x80), 0xC0); // А
    EXPECT_EQ(platform::OemToAnsi(0xF0), 0xA8); // Ё
    EXPECT_EQ(platform::AnsiToOem(0xE0), 0xA0); // а
    EXPECT_EQ(platform::OemToAnsi('.'), '.');
    EXPECT_EQ(platform::AnsiLower('Q'), 'q');
    EXPECT_EQ(platform::AnsiLower(0xC9), 0xE9); // Й → й
    EXPECT_EQ(platform::AnsiLower(0xA8), 0xB8); // Ё → ё
}
