/*
 * Drives the grid with key and mouse events and checks where the caret, the selection, the bytes
 * and the markers end up. Rows hold 16 bytes; the hex digits start at column 2 with two columns a
 * byte, and the character pane follows after a separator column. Most checks read the caret
 * through CaretNow, which turns column and row back into offset, pane and digit. Events sent
 * without the fixture's helpers need live_ set by hand around them, so that the live button state
 * agrees with the event.
 */
#include "GridFixture.h"

#include <QPainter>

using namespace testing_support;

namespace {

class InputTest : public GridFixture {};

} // namespace

TEST_F(InputTest, DownIntoAMissingByteGoesToTheLastByte) {
    Load(Sequence(40)); // rows 0, 1 and a last row of 8 bytes
    const int chars = grid_->Layout().FirstCharColumn();
    // The cell below would be offset 44, past the last byte 39, so the caret goes back to 39 and
    // from the low digit to the high one.
    ASSERT_TRUE(grid_->MoveCurrent(2 + 2 * 12 + 1, 1)); // low digit of byte 28
    Key(Qt::Key_Down);
    EXPECT_EQ(CaretNow(), (Caret{39, false, 0})) << "the last byte, on its high digit";
    ASSERT_TRUE(grid_->MoveCurrent(chars + 14, 1));
    Key(Qt::Key_Down);
    EXPECT_EQ(CaretNow(), (Caret{39, true, 0}));
}

TEST_F(InputTest, SeparatorClicks) {
    Load(Sequence(40));
    const int separator = grid_->Layout().SeparatorColumn();
    Click(separator, 0);
    EXPECT_EQ(grid_->Col(), separator - 1) << "the row's last digit";
    EXPECT_EQ(grid_->Row(), 0);
    // The pane is set beforehand because a click on the separator keeps it. Row 2 has just 8
    // bytes, so no digit stands directly left of the separator.
    ASSERT_TRUE(grid_->MoveCurrent(grid_->Layout().FirstCharColumn(), 2));
    Click(separator, 2);
    EXPECT_EQ(CaretNow(), (Caret{39, true, 0})) << "in the last row: the last byte, same pane";
}

TEST_F(InputTest, TypingDigitsAndCharacters) {
    Load(Bytes(20, 0));
    // The first digit fills the high half and moves the caret one digit on; the second completes
    // 0x41 and moves it to the next byte.
    Type('4');
    EXPECT_EQ(CaretNow(), (Caret{0, false, 1}));
    Type('1');
    EXPECT_EQ(grid_->ReadByte(0), 0x41);
    EXPECT_EQ(CaretNow(), (Caret{1, false, 0}));
    Type('A');
    EXPECT_EQ(grid_->ReadByte(1), 0) << "upper-case hex digits are ignored";
    // Each digit is an undo step of its own, and the ignored 'A' adds none.
    EXPECT_EQ(grid_->UndoCount(), 2);

    grid_->SetSelStart(19);
    // Onto the low digit of the last byte. 'f' makes it 0x0F, the caret has nowhere to go, and 'e'
    // overwrites the same digit to give 0x0E.
    Key(Qt::Key_Right);
    Type('f');
    Type('e');
    EXPECT_EQ(grid_->ReadByte(19), 0x0E);
    EXPECT_EQ(grid_->DataSize(), 20) << "typing never adds a byte";
    EXPECT_EQ(CaretNow(), (Caret{19, false, 1}));

    Key(Qt::Key_Tab);
    EXPECT_EQ(CaretNow(), (Caret{19, true, 0}));
    // Moving the caret by offset keeps the character pane, so the 'Z' is stored as a character.
    grid_->SetSelStart(3);
    Type('Z');
    EXPECT_EQ(grid_->ReadByte(3), 'Z');
    EXPECT_EQ(CaretNow(), (Caret{4, true, 0}));
    // keyClick takes a plain char, so the Cyrillic letter comes as an event that carries its text.
    // The first sending moves the caret from 4 to 5, where the second one lands.
    QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Ж"));
    QApplication::sendEvent(grid_.get(), &cyrillic);
    EXPECT_EQ(grid_->ReadByte(4), 0xC6) << "through code page 1251";
    grid_->SetOEMTranslate(true);
    QApplication::sendEvent(grid_.get(), &cyrillic);
    EXPECT_EQ(grid_->ReadByte(5), 0x86) << "and on to 866";
}

TEST_F(InputTest, ShiftArrowsSelectFromTheAnchor) {
    Load(Sequence(40));
    // In the character pane one arrow key is a whole byte; in the hex pane it would be one digit.
    Key(Qt::Key_Tab);
    grid_->SetSelStart(5);
    ShiftDown();
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid_->SelFirst(), 5);
    EXPECT_EQ(grid_->SelLast(), 8);
    EXPECT_EQ(grid_->SelAnchor(), 5);
    EXPECT_EQ(grid_->GetSelStart(), 5);
    EXPECT_EQ(grid_->GetSelEnd(), 8);
    // Four steps back from 8 reach 4 and cross the anchor at 5. SelFirst and SelLast stay in
    // order, while the start and end keep the direction, 5 to 4.
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Left, Qt::ShiftModifier);
    ShiftUp();
    EXPECT_EQ(grid_->SelFirst(), 4);
    EXPECT_EQ(grid_->SelLast(), 5);
    EXPECT_EQ(grid_->GetSelEnd(), 4);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid_->SelCount(), 0) << "a key without modifier drops the selection";
}

TEST_F(InputTest, ShiftAloneKeepsASelectionTheKeyboardDidNotMake) {
    Load(Sequence(40));
    grid_->SetSelStart(9); // as Find and Go to select
    grid_->SetSelEnd(4);
    ShiftDown();
    EXPECT_EQ(grid_->SelCount(), 6) << "still there for Shift+Del and Shift+Ins";
    // The old selection, 4 to 9, is dropped. The new one runs from the caret at 9 one row down to
    // 9 + 16 = 25.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    ShiftUp();
    EXPECT_EQ(grid_->SelAnchor(), 9) << "a Shift+movement starts anew from the caret";
    EXPECT_EQ(grid_->SelFirst(), 9);
    EXPECT_EQ(grid_->SelLast(), 25);

    // A mouse selection, then Shift: kept the same way.
    const int chars = grid_->Layout().FirstCharColumn();
    Click(chars + 2, 0);
    // Click presses and releases on one cell, so a drag needs the live button set around its own
    // events. Characters 2 to 6 make five bytes.
    live_.leftButton = true;
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {},
                      grid_->CellRect(chars + 2, 0).center());
    QTest::mouseMove(grid_->viewport(), grid_->CellRect(chars + 6, 0).center());
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {},
                        grid_->CellRect(chars + 6, 0).center());
    live_.leftButton = false;
    ASSERT_EQ(grid_->SelCount(), 5);
    ShiftDown();
    EXPECT_EQ(grid_->SelCount(), 5);
    ShiftUp();
}

TEST_F(InputTest, ProgrammaticSelection) {
    Load(Sequence(40));
    grid_->SetSelStart(9);
    grid_->SetSelEnd(4);
    // The range is put in order, but the caret and GetSelStart stay at 9, the end that was set
    // first.
    EXPECT_EQ(grid_->SelFirst(), 4);
    EXPECT_EQ(grid_->SelLast(), 9);
    EXPECT_EQ(CaretNow().offset, 9);
    EXPECT_EQ(grid_->GetSelStart(), 9);
    EXPECT_EQ(grid_->GetSelEnd(), 4);
    EXPECT_EQ(grid_->SelCount(), 6);
    EXPECT_THROW(grid_->SetSelStart(40), std::invalid_argument);
    EXPECT_THROW(grid_->SetSelEnd(-1), std::invalid_argument);
    try {
        grid_->SetSelEnd(40);
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid SelEnd");
    }
    EXPECT_EQ(grid_->SelCount(), 6) << "nothing changes before the error";
}

TEST_F(InputTest, MouseDragSelects) {
    Load(Sequence(64));
    // Column 4 is the high digit of byte 1, and column 6 in row 1 that of byte 16 + 2 = 18, hence
    // the selection 1 to 18.
    const QRect from = grid_->CellRect(4, 0);
    const QRect to = grid_->CellRect(6, 1);
    live_.leftButton = true;
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, from.center());
    // NoButton says that no button changed with this move; the LeftButton after it is the one
    // still held, which makes the move a drag.
    QMouseEvent move(QEvent::MouseMove, to.center(), grid_->viewport()->mapToGlobal(to.center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid_->viewport(), &move);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, to.center());
    live_.leftButton = false;
    EXPECT_EQ(grid_->SelAnchor(), 1);
    EXPECT_EQ(grid_->SelFirst(), 1);
    EXPECT_EQ(grid_->SelLast(), 18);
}

TEST_F(InputTest, MarkersAndTheirDigit) {
    Load(Sequence(200)); // 13 rows
    grid_->SetSelStart(7 * 16 + 3);
    // Ctrl+Shift+digit sets a marker on the caret's row, and Ctrl+digit goes there. Only the row
    // is kept: byte 3 of it has its digits at columns 8 and 9, but the jump ends at column 2.
    Key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid_->Markers()[3], 7);
    EXPECT_EQ(grid_->MarkerOfRow(7), 3);
    grid_->SetSelStart(0);
    Key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(grid_->Col(), 2);
    EXPECT_EQ(grid_->Row(), 7);

    grid_->SetSelStart(50);
    Key(Qt::Key_5, Qt::ControlModifier); // unset: column 2 of the caret's own row
    EXPECT_EQ(grid_->Col(), 2);
    EXPECT_EQ(grid_->Row(), 3);

    // The digit in the marker column, white on maroon.
    QImage image(grid_->viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    grid_->Render(painter);
    painter.end();
    const QRect cell = grid_->CellRect(1, 7);
    // A corner of the cell shows the background, clear of the digit in the middle.
    EXPECT_EQ(image.pixelColor(cell.left(), cell.bottom()), QColor(0x80, 0, 0));
    bool white = false;
    // The whole cell is searched, as the digit's exact pixels depend on the font.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            white = white || image.pixelColor(x, y) == Qt::white;
    EXPECT_TRUE(white);

    Load(Sequence(100)); // 7 rows: marker 3 (row 7) no longer fits
    EXPECT_EQ(grid_->Markers()[3], 7) << "markers stay across loads";
    // The marker is dropped when it is used and its row turns out to be missing, not when the
    // shorter file is loaded.
    Key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(grid_->Markers()[3], -1);
}

TEST_F(InputTest, HomeEndAndTabOnAnEmptyDocument) {
    // Without bytes there is no character cell to go to, so Tab leaves the caret at the first hex
    // column.
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid_->Col(), 2);
    Load(Sequence(40));
    grid_->SetSelStart(20);
    // Byte 20 is in row 1, bytes 16 to 31. End stops on the high digit of 31, not on the row's
    // last column.
    Key(Qt::Key_End);
    EXPECT_EQ(CaretNow(), (Caret{31, false, 0}));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(CaretNow(), (Caret{39, false, 0}));
    Key(Qt::Key_Home);
    EXPECT_EQ(CaretNow(), (Caret{32, false, 0}));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(CaretNow(), (Caret{0, false, 0}));
    Key(Qt::Key_Left);
    EXPECT_EQ(CaretNow(), (Caret{0, false, 0})) << "nowhere left of the first byte";
    Key(Qt::Key_Backspace);
    EXPECT_EQ(CaretNow(), (Caret{0, false, 0}));
    grid_->SetSelStart(5);
    Key(Qt::Key_Backspace); // the grid's Left: one column
    // From column 12, the high digit of byte 5, one column left is 11, the low digit of byte 4.
    EXPECT_EQ(CaretNow(), (Caret{4, false, 1}));
}

TEST_F(InputTest, TheGridsStandardNavigation) {
    Load(Sequence(16 * 200));
    const int visible = grid_->VisibleRowCount();
    ASSERT_GT(visible, 3);
    grid_->SetSelStart(16 * 5);
    // The caret moves by a full view, from row 5 to 5 + visible. That is below the first screen,
    // so the view has to follow.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(grid_->Row(), 5 + visible);
    EXPECT_GT(grid_->TopRow(), 0) << "the view scrolls with the caret";
    Key(Qt::Key_PageUp);
    EXPECT_EQ(grid_->Row(), 5);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(grid_->Row(), grid_->TopRow() + visible - 1) << "the last fully visible row";
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(grid_->Row(), grid_->TopRow());
    grid_->SetSelStart(16 * 50);
    const int row = grid_->Row();
    const int top = grid_->TopRow();
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid_->TopRow(), top + 1) << "Ctrl+Down scrolls";
    EXPECT_EQ(grid_->Row(), row) << "without moving the caret";
    // A plain Up counts from the caret's own row, which shows that scrolling had not moved it.
    Key(Qt::Key_Up);
    EXPECT_EQ(grid_->Row(), row - 1);
    grid_->SetSelStart(16 * 200 - 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid_->Row(), 199) << "never past the last row";
}
