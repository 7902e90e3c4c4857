// Caret, selection and input of TBytevisor.

#include "Bytevisor.h"
#include "CodePages.h"
#include "LiveInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

namespace {

// The digit of a main-row digit key, also when Shift turned it into a symbol; -1 otherwise.
int MainRowDigit(const QKeyEvent* event) {
    // The keypad bit is tested first, so a keypad digit gives -1 whatever its key or scan code.
    if (event->modifiers() & Qt::KeypadModifier)
        return -1;
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    // X11 key codes 10 to 19 are the main row's 1 … 9, 0 in every layout.
    const quint32 scanCode = event->nativeScanCode();
    // Code 10 gives 1, code 18 gives 9, and code 19 gives 10 % 10 = 0.
    if (scanCode >= 10 && scanCode <= 19)
        return static_cast<int>((scanCode - 9) % 10);
    // Indexed by digit, so the order matters: Key_Exclam at index 1 gives 1. The table serves when
    // the scan code has not settled the digit, and follows the US layout.
    static constexpr int Shifted[10] = {Qt::Key_ParenRight,  Qt::Key_Exclam,    Qt::Key_At,
                                        Qt::Key_NumberSign,  Qt::Key_Dollar,    Qt::Key_Percent,
                                        Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                                        Qt::Key_ParenLeft};
    for (int digit = 0; digit < 10; ++digit) {
        if (Shifted[digit] == key)
            return digit;
    }
    return -1;
}

constexpr Qt::KeyboardModifiers Modifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

} // namespace

// Decides whether the caret may go to the cell and does the work due before it leaves: Col() and
// Row() still name the old cell here. A false result refuses the move, though the caret may have
// been sent to another cell instead.
bool TBytevisor::CanMoveTo(int col, RowIndex row) {
    if (DataSize() == 0)
        return false;
    // While the guard is down, a call reached from the moves made in this block skips the block,
    // so the corrections cannot recurse. Restore raises the guard again on both early returns as
    // well as at the end of the block.
    if (MoveGuard) {
        MoveGuard = false;
        struct Restore {
            ~Restore() { MoveGuard = true; }
        } restore;
        const platform::LiveInputState live = platform::ReadLiveInput();
        if (!live.shift && !live.leftButton)
            ClearSelection(true);
        // A cell past the data is swapped for the last byte, in the pane the caret is in. With 20
        // bytes, a click on the cell of offset 25 leads to byte 19.
        if (CellToOffset(col, row).offset >= DataSize()) {
            MoveTo(OffsetToCell(DataSize() - 1, CaretInCharPane()));
            return false;
        }
        // The separator holds no byte; a drag onto it stops at the column before, but not left of
        // the first hex column, 2.
        if (col == Geometry.SeparatorColumn()) {
            if (live.leftButton)
                MoveCurrent(std::max(2, col - 1), row);
            return false;
        }
    }
    // DrawCell frames the twin of the caret's cell in the other pane, so the old twin and the new
    // one both need repainting.
    InvalidateCell(TwinColumn(Col()), Row());
    InvalidateCell(TwinColumn(col), row);
    // A selection begun with the Shift key drops the previous one at the first move, not at the
    // key press. Selecting is set again because the extension below depends on it after the
    // clearing.
    if (Selecting && SelectionRestarts_) {
        ClearSelection(true);
        Selecting = true;
    }
    if (Selecting)
        ExtendSelection({Col(), Row()}, {col, row});
    else
        ClearSelection(true);
    return true;
}

// Returns true when the key is used up; on false keyPressEvent goes on to the standard navigation
// and to typing.
bool TBytevisor::HandleKey(Qt::KeyboardModifiers shift, int key) {
    // Dropping the other modifier bits, such as the keypad's, lets the comparisons below test for
    // exact combinations.
    shift &= Modifiers;
    const bool ctrl = shift & Qt::ControlModifier;
    if (key != Qt::Key_Shift && shift == Qt::NoModifier)
        ClearSelection(true);
    const int bytesPerLine = Geometry.bytesPerLine;
    const bool chars = CaretInCharPane();
    const std::int64_t offset = CaretOffset();
    const int paneStart = chars ? Geometry.FirstCharColumn() : 2;
    switch (key) {
    case Qt::Key_Home:
        MoveCurrent(paneStart, ctrl ? 0 : Row());
        return true;
    case Qt::Key_End:
        if (ctrl)
            MoveTo(OffsetToCell(DataSize() - 1, chars));
        else
            MoveTo(OffsetToCell(std::min((Row() + 1) * bytesPerLine - 1, DataSize() - 1), chars));
        return true;
    case Qt::Key_Left:
        if (ctrl)
            return false;
        // In the hex pane the caret steps by digit: from the low digit to the high one of the same
        // byte, from the high digit to the low one of the byte before. From offset 16 at column 2
        // it goes to the second digit of byte 15, in row 15 / 16 = 0.
        if (chars)
            MoveTo(OffsetToCell(std::max<std::int64_t>(offset - 1, 0), true));
        else if ((Col() - 2) % 2 == 1)
            MoveCurrent(Col() - 1, Row());
        else if (offset > 0)
            MoveCurrent(OffsetToCell(offset - 1, false).col + 1, (offset - 1) / bytesPerLine);
        return true;
    case Qt::Key_Right:
        if (ctrl)
            return false;
        if (chars)
            MoveTo(OffsetToCell(std::min(offset + 1, DataSize() - 1), true));
        else if ((Col() - 2) % 2 == 0)
            MoveCurrent(Col() + 1, Row());
        else if (offset + 1 < DataSize())
            MoveTo(OffsetToCell(offset + 1, false));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (shift != Qt::NoModifier && shift != Qt::ShiftModifier)
            return false;
        if (DataSize() > 0)
            MoveCurrent(TwinColumn(Col()), Row());
        return true;
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6:
    case Qt::Key_7:
    case Qt::Key_8:
    case Qt::Key_9: {
        // Ctrl+Shift+digit stores the row and Ctrl+digit jumps to it. A negative marker is unset,
        // and the jump then goes to the start of the current row.
        RowIndex& marker = Markers_[static_cast<std::size_t>(key - Qt::Key_0)];
        if (shift == (Qt::ControlModifier | Qt::ShiftModifier)) {
            marker = Row();
            InvalidateGrid();
            return true;
        }
        if (shift != Qt::ControlModifier)
            return false;
        ClearSelection(true);
        const RowIndex row = marker >= 0 ? marker : Row();
        if (row < RowCount()) {
            MoveCurrent(2, row);
        } else {
            // The data has shrunk below the marked row, so the marker is dropped instead of
            // followed.
            marker = -1;
            InvalidateGrid();
        }
        return true;
    }
    case Qt::Key_Shift:
        if (shift != Qt::ShiftModifier)
            return false;
        // A selection already in progress is kept, so a repeated Shift press does not restart it.
        if (!Selecting) {
            Selecting = true;
            SelectionRestarts_ = true;
        }
        return true;
    default:
        return false;
    }
}

void TBytevisor::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers shift = event->modifiers() & Modifiers;
    if (event->key() == Qt::Key_Delete && shift == Qt::ControlModifier)
        DeleteSelection();

    // Digits count by their place on the main row, whatever Shift made of them; keypad digits
    // are not digits here.
    const int digit = MainRowDigit(event);
    int key = event->key();
    // HandleKey thus sees Key_1 even where Shift made it Key_Exclam. A keypad digit matches no
    // case there, but its text can still be typed below.
    if (digit >= 0)
        key = Qt::Key_0 + digit;
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        key = Qt::Key_unknown;
    if (HandleKey(event->modifiers(), key)) {
        event->accept();
        return;
    }
    NavigateByKey(event); // the grid's standard navigation, Backspace as Left
    const QString text = event->text();
    if (!(shift & (Qt::ControlModifier | Qt::AltModifier)) && text.size() == 1 &&
        text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
        TypeCharacter(text[0]);
        event->accept();
    }
}

// Overwrites the byte at the caret, or half of it in the hex pane, and steps on; the data never
// grows here.
void TBytevisor::TypeCharacter(QChar character) {
    const std::int64_t offset = CaretOffset();
    if (offset >= DataSize())
        return;
    const int col = Col();
    const RowIndex row = Row();
    if (Geometry.IsHexColumn(col)) {
        static constexpr char Digits[] = "0123456789abcdef";
        // Without the range test the cast would cut U+0161 down to 0x61 and take it for "a".
        // strchr also finds the terminating zero, hence the second check below.
        const char* found = character.unicode() < 0x80
                                ? std::strchr(Digits, static_cast<char>(character.unicode()))
                                : nullptr;
        if (found == nullptr || *found == '\0')
            return;
        const int d = static_cast<int>(found - Digits);
        ClearSelection(true);
        const std::uint8_t old = ReadByte(offset);
        // The other digit is kept: typing 7 over 0x3C gives 7 * 16 + 12 = 0x7C on the high digit
        // and 60 - 12 + 7 = 0x37 on the low one.
        const bool high = (col - 2) % 2 == 0;
        const auto value = static_cast<std::uint8_t>(high ? d * 16 + old % 16 : old - old % 16 + d);
        ChangeByte(old, value, row, offset);
        int nextCol = col + 1;
        RowIndex nextRow = row;
        if (nextCol > Geometry.LastHexColumn()) {
            nextCol = 2;
            ++nextRow;
        }
        // After the last byte there is no next cell, so the caret stays where it is.
        if (CellToOffset(nextCol, nextRow).offset < DataSize())
            MoveCurrent(nextCol, nextRow);
        return;
    }
    if (!Geometry.IsCharColumn(col))
        return;
    const std::optional<std::uint8_t> ansi = platform::UnicodeToCp1251(character.unicode());
    if (!ansi || *ansi < 0x20)
        return;
    ClearSelection(true);
    // Goes the opposite way to GetDisplayChar and must test the translations in the same order,
    // EBCDIC before OEM, for the typed character to be the one shown.
    const std::uint8_t value = EbcdicTranslate_ ? AsciiToEbcdic_[*ansi]
                               : OEMTranslate_  ? platform::AnsiToOem(*ansi)
                                                : *ansi;
    ChangeByte(ReadByte(offset), value, row, offset);
    int nextCol = col + 1;
    RowIndex nextRow = row;
    if (nextCol >= ColCount()) {
        nextCol = Geometry.FirstCharColumn();
        ++nextRow;
    }
    if (CellToOffset(nextCol, nextRow).offset < DataSize())
        MoveCurrent(nextCol, nextRow);
}

void TBytevisor::CellPressed(QMouseEvent* event) {
    ClearSelection(true);
    // Set after the clearing, so that the moves of a drag extend a fresh selection; a double click
    // starts none.
    if (event->type() != QEvent::MouseButtonDblClick)
        Selecting = true;
}
