/*
 * Runs block deletion, insertion, replacement, appending, searching, seeking and undo on the
 * fixture's grid. The expected contents are built apart from the grid with plain vector edits and
 * compared with Contents(), while caret, selection, change marks and undo texts are checked beside
 * them. Steps inside a test build on one another: offsets, undo counts and marks depend on the
 * calls before them, so a step moved or added shifts the numbers that follow.
 */
#include "GridFixture.h"

using namespace testing_support;

namespace {

class BlocksUndoTest : public GridFixture {};

// The range is half-open, while the grid's selection includes its last byte, so selecting 10 to 19
// matches Erase(..., 10, 20). The vector is taken by value, which lets calls be nested without
// changing their input.
Bytes Erase(Bytes bytes, std::size_t from, std::size_t to) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return bytes;
}

} // namespace

TEST_F(BlocksUndoTest, DeleteSelectionAndTheByteUnderTheCaret) {
    Load(Sequence(30));
    grid_->SetSelStart(10);
    grid_->SetSelEnd(19);
    grid_->DeleteSelection();
    EXPECT_EQ(Contents(), Erase(Sequence(30), 10, 20));
    EXPECT_EQ(CaretNow().offset, 10);
    EXPECT_EQ(grid_->SelCount(), 0);
    EXPECT_EQ(grid_->UndoDescription(), "Byte(s) removed");

    // With no selection left, the key removes the byte under the caret, which the block deletion
    // left at 10.
    Key(Qt::Key_Delete, Qt::ControlModifier); // byte 10 (originally 20)
    EXPECT_EQ(Contents(), Erase(Erase(Sequence(30), 10, 20), 10, 11));

    // 30 - 10 - 1 = 19 bytes remain, so 17 and 18 are the last two. Offset 17 no longer exists
    // after the deletion, and the caret has to step back to 16.
    grid_->SetSelStart(17);
    grid_->SetSelEnd(18);
    grid_->DeleteSelection();
    EXPECT_EQ(grid_->DataSize(), 17);
    EXPECT_EQ(CaretNow().offset, 16) << "the new last byte";

    grid_->SetSelStart(0);
    grid_->SetSelEnd(16);
    grid_->DeleteSelection();
    EXPECT_EQ(grid_->DataSize(), 0);
    // Nothing is left to delete, so no record is added: the four are the three block deletions and
    // the one made with the key.
    grid_->DeleteSelection();
    EXPECT_EQ(grid_->UndoCount(), 4) << "refused on an empty document";
}

TEST_F(BlocksUndoTest, PasteWithoutSelectionInsertsAndSelects) {
    Load(Sequence(20));
    // Marks bytes 5 to 11 as changed, so that the insertion at 7 falls in the middle of a marked
    // stretch.
    for (int i = 5; i < 12; ++i)
        grid_->ChangeByte(grid_->ReadByte(i), 0xEE, 0, i);
    // Setting only the start places the caret without selecting anything, which turns the
    // replacement into an insertion before byte 7.
    grid_->SetSelStart(7);
    const std::uint8_t data[] = {0xA1, 0xA2, 0xA3, 0xA4};
    grid_->ReplaceSelection(data, 4);
    Bytes expected = Sequence(20);
    std::fill(expected.begin() + 5, expected.begin() + 12, 0xEE);
    expected.insert(expected.begin() + 7, data, data + 4);
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(grid_->SelFirst(), 7);
    EXPECT_EQ(grid_->SelLast(), 10);
    EXPECT_EQ(grid_->SelAnchor(), 7);
    EXPECT_EQ(CaretNow().offset, 7);
    // Byte 6 lies before the insertion and keeps its mark. Byte 12 is the former byte 8 moved on
    // by four: it still holds 0xEE but has lost its mark.
    EXPECT_TRUE(grid_->IsChanged(6));
    EXPECT_FALSE(grid_->IsChanged(7));
    EXPECT_FALSE(grid_->IsChanged(12)) << "marks from the insertion on are gone";
    EXPECT_EQ(grid_->UndoDescription(), "Insert Buffer");

    grid_->Undo();
    // Undo takes out just the four inserted bytes; the 0xEE values typed earlier have their own
    // records and stay.
    expected.erase(expected.begin() + 7, expected.begin() + 11);
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(CaretNow().offset, 7);
    EXPECT_EQ(grid_->SelCount(), 0);
}

TEST_F(BlocksUndoTest, ReplacingASelectionThatReachesTheEnd) {
    Load(Sequence(20));
    grid_->SetSelStart(15);
    grid_->SetSelEnd(19);
    // Two bytes replace five, so the document shrinks from 20 to 17 and the new bytes stand at 15
    // and 16. Unlike a plain insertion, a replacement leaves nothing selected.
    const std::uint8_t data[] = {1, 2};
    grid_->ReplaceSelection(data, 2);
    Bytes expected = Erase(Sequence(20), 15, 20);
    expected.insert(expected.end(), data, data + 2);
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(CaretNow().offset, 14) << "the byte before the new ones";
    EXPECT_EQ(grid_->SelCount(), 0);
    EXPECT_EQ(grid_->UndoDescription(), "Replace selection");
}

TEST_F(BlocksUndoTest, AppendToANewDocumentAndUndoIt) {
    const std::uint8_t data[] = {9, 8, 7};
    grid_->AppendBuffer(data, 3);
    EXPECT_EQ(Contents(), (Bytes{9, 8, 7}));
    EXPECT_TRUE(std::filesystem::exists(grid_->WorkingFileName()));
    EXPECT_EQ(grid_->SelFirst(), 0);
    EXPECT_EQ(grid_->SelLast(), 2);
    EXPECT_EQ(CaretNow().offset, 0);
    // The second block starts at offset 3, the old size, and the caret goes to its first byte.
    // Each append is a record of its own, so two undos are needed to get back to an empty,
    // unmodified document.
    grid_->AppendBuffer(data, 2);
    EXPECT_EQ(CaretNow().offset, 3);
    grid_->Undo();
    EXPECT_EQ(Contents(), (Bytes{9, 8, 7}));
    grid_->Undo();
    EXPECT_EQ(grid_->DataSize(), 0);
    EXPECT_FALSE(grid_->CanUndo());
    EXPECT_FALSE(grid_->Modified());
}

TEST_F(BlocksUndoTest, FindAndSeek) {
    Bytes bytes = Sequence(100);
    // Once copied to 50, "Ab" stands at 51, "aB" at 54 and "AB" at 56. The exact search therefore
    // has to pass over two places that match when case is ignored.
    const Bytes text = {'x', 'A', 'b', 'y', 'a', 'B', 'A', 'B'};
    std::copy(text.begin(), text.end(), bytes.begin() + 50);
    Load(bytes);
    std::uint8_t pattern[] = {'A', 'B'};
    // The exact search must come first: the next call, which ignores case, rewrites the pattern to
    // "ab", and an exact search after it would no longer look for "AB".
    EXPECT_EQ(grid_->Find(pattern, 2, 0, 99, false, false), 56);
    EXPECT_EQ(grid_->Find(pattern, 2, 0, 99, true, false), 51);
    EXPECT_EQ(pattern[0], 'a') << "the pattern is lower-cased in place";
    EXPECT_EQ(grid_->Find(pattern, 2, 51, 99, true, false), 51) << "from a match: the same match";
    // The match at 54 takes up 54 and 55, so a last offset of 55 is just enough and 54 is one too
    // few.
    EXPECT_EQ(grid_->Find(pattern, 2, 52, 55, true, false), 54);
    EXPECT_EQ(grid_->Find(pattern, 2, 52, 54, true, false), -1) << "a match must end by last";
    EXPECT_EQ(grid_->Find(pattern, 0, 0, 99, true, false), -1);
    EXPECT_EQ(grid_->Find(pattern, 2, 99, 1000, true, false), -1);

    // The second argument picks the origin: 0 the start, 1 the caret, 2 the end. The end itself is
    // not a caret position, so the caret lands on the last byte, 99.
    EXPECT_TRUE(grid_->Seek(0, 2, false));
    EXPECT_EQ(CaretNow().offset, 99);
    grid_->SetSelStart(2);
    // 2 - 5 = -3 is clamped to 0 and still counts as success. With the last argument true, a
    // target outside the data is refused and the caret stays; with false it is clamped.
    EXPECT_TRUE(grid_->Seek(-5, 1, false));
    EXPECT_EQ(CaretNow().offset, 0);
    EXPECT_FALSE(grid_->Seek(100, 0, true));
    EXPECT_EQ(CaretNow().offset, 0);
    EXPECT_TRUE(grid_->Seek(100, 0, false));
    EXPECT_EQ(CaretNow().offset, 99);
}

TEST_F(BlocksUndoTest, UndoTypedDigitsStepByStep) {
    Load(Bytes(8, 0));
    // Each digit is recorded separately: '4' makes the byte 0x40 and '1' makes it 0x41. The first
    // undo thus returns to the half-typed byte, with the caret on its second digit and the mark
    // still set.
    Type('4');
    Type('1');
    ASSERT_EQ(grid_->ReadByte(0), 0x41);
    grid_->Undo();
    EXPECT_EQ(grid_->ReadByte(0), 0x40);
    EXPECT_EQ(CaretNow(), (Caret{0, false, 1}));
    EXPECT_TRUE(grid_->IsChanged(0));
    EXPECT_EQ(grid_->UndoDescription(), "Byte changed");
    grid_->Undo();
    EXPECT_EQ(grid_->ReadByte(0), 0);
    EXPECT_EQ(CaretNow(), (Caret{0, false, 0}));
    EXPECT_FALSE(grid_->IsChanged(0));
    EXPECT_FALSE(grid_->Modified());
    EXPECT_FALSE(grid_->CanUndo());
    EXPECT_EQ(grid_->UndoDescription(), "No Undo");
}

TEST_F(BlocksUndoTest, UndoDeletionReselectsAndUndoReplacementCutsMarksFromTheByteBefore) {
    Load(Sequence(40));
    // Selecting backwards puts the anchor at the higher offset. Undo must bring back the anchor at
    // 19 as well as the range.
    grid_->SetSelStart(19);
    grid_->SetSelEnd(10);
    grid_->DeleteSelection();
    grid_->Undo();
    EXPECT_EQ(Contents(), Sequence(40));
    EXPECT_EQ(grid_->SelFirst(), 10);
    EXPECT_EQ(grid_->SelLast(), 19);
    EXPECT_EQ(grid_->SelAnchor(), 19);

    // Marks 5 to 24, so both edges of the replaced range 10 to 19 have marked neighbours. After
    // the undo the values are back, but marks survive only on 5 to 8.
    for (int i = 5; i < 25; ++i)
        grid_->ChangeByte(grid_->ReadByte(i), 0xEE, 0, i);
    grid_->SetSelStart(10);
    grid_->SetSelEnd(19);
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    grid_->ReplaceSelection(data, 5);
    EXPECT_EQ(grid_->UndoDescription(), "Replace selection");
    grid_->Undo();
    Bytes expected = Sequence(40);
    std::fill(expected.begin() + 5, expected.begin() + 25, 0xEE);
    EXPECT_EQ(Contents(), expected);
    EXPECT_TRUE(grid_->IsChanged(8));
    EXPECT_FALSE(grid_->IsChanged(9)) << "cut from the byte before the restored ones";
    EXPECT_FALSE(grid_->IsChanged(10));
    EXPECT_EQ(grid_->UndoDescription(), "Byte changed");
}

TEST_F(BlocksUndoTest, HundredChangesAndHundredUndos) {
    Load(Bytes(200, 0));
    // The values 1 to 150 fit a byte and differ from the zeros they replace, so each call is a
    // real change. The history holds 100, which pushes out the records for bytes 0 to 49.
    for (int i = 0; i < 150; ++i)
        grid_->ChangeByte(grid_->ReadByte(i), static_cast<std::uint8_t>(i + 1), 0, i);
    EXPECT_EQ(grid_->UndoCount(), 100);
    for (int i = 0; i < 100; ++i)
        grid_->Undo();
    EXPECT_FALSE(grid_->CanUndo());
    EXPECT_EQ(grid_->UndoDescription(), "No Undo");
    Bytes expected(200, 0);
    for (int i = 0; i < 50; ++i)
        expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(Contents(), expected) << "the state before the oldest kept change";
    // The first 50 changes can no longer be taken back, so the document stays modified although
    // the history is empty.
    EXPECT_TRUE(grid_->Modified());
    grid_->Undo(); // nothing recorded: only resets
    EXPECT_EQ(Contents(), expected);
}
