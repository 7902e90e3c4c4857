// Cell text, colours and painting of TBytevisor.

#include "Bytevisor.h"
#include "CodePages.h"
#include "Fonts.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <cmath>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Rounds half to even, as the font size of a marker digit is rounded.
int RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode, by default half to even: 7.5 gives 8 and 6.5
    // gives 6.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

// Gives the code that CellText turns into Unicode through code page 1251. EBCDIC is translated
// before the control test, since its codes are ordered differently; otherwise the raw byte is
// tested and the dot takes the OEM path too.
std::uint8_t TBytevisor::GetDisplayChar(std::uint8_t b) const {
    if (EbcdicTranslate_) {
        const std::uint8_t ascii = EbcdicToAscii_[b];
        return ascii < 0x20 ? std::uint8_t{'.'} : ascii;
    }
    const std::uint8_t shown = b < 0x20 ? std::uint8_t{'.'} : b;
    return OEMTranslate_ ? platform::OemToAnsi(shown) : shown;
}

// Also tells the offset behind the cell. Column 0, the marker column and the separator report the
// start of their row, so DrawCell must not take that offset for a byte of theirs.
QString TBytevisor::CellText(int col, RowIndex row, std::int64_t& offset) {
    const std::int64_t rowStart = row * Geometry.bytesPerLine;
    if (col == 0) {
        offset = rowStart;
        return QString::fromStdString(
            bytegrid::OffsetText(rowStart, OffsetDisplay_, OffsetChars_, OffsetSeparator_));
    }
    if (col == 1 || col == Geometry.SeparatorColumn()) {
        offset = rowStart;
        return QStringLiteral(" ");
    }
    // The window must cover this row before WindowByte reads from it.
    FillWindow(rowStart);
    const bytegrid::CellOffset cell = CellToOffset(col, row);
    offset = cell.offset;
    // Cells after the end in a short last row are blank, yet `offset` keeps its value past the
    // data for the caller to test.
    if (offset >= DataSize())
        return QStringLiteral(" ");
    const std::uint8_t b = WindowByte(offset);
    if (cell.inCharPane)
        return QString(QChar(platform::Cp1251ToUnicode(GetDisplayChar(b))));
    // Columns at an even distance from 2 show the high digit: 0xA7 gives A in column 2 and 7 in
    // column 3.
    return QString(QLatin1Char(HexDigits[(col - 2) % 2 == 0 ? b >> 4 : b & 0x0F]));
}

QColor TBytevisor::ToQColor(TColor color) const {
    // With the system flag set, the low byte picks a palette role, and a number not listed falls
    // back to the window colour. Otherwise the lowest byte is red, then green, then blue: 0x0000FF
    // is pure red.
    if (color & bytegrid::clSystemColor) {
        switch (color & 0xFF) {
        case 5:
            return QGuiApplication::palette().color(QPalette::Base);
        case 8:
            return QGuiApplication::palette().color(QPalette::Text);
        default:
            return QGuiApplication::palette().color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

void TBytevisor::DrawGlyph(QPainter& painter, const QRect& rect, QChar character,
                           const QColor& color) {
    if (character == QLatin1Char(' '))
        return;
    // The key holds the character and colour but neither the font nor the cell size, so glyphs_
    // has to be emptied when either of those changes.
    const quint64 key = static_cast<quint64>(character.unicode()) << 32 | color.rgb();
    auto found = glyphs_.constFind(key);
    if (found == glyphs_.constEnd()) {
        // One character cell: whatever the glyph draws past it is cut here, once.
        QImage glyph(std::max(CharWidth_, 1), std::max(RowHeight_, 1),
                     QImage::Format_ARGB32_Premultiplied);
        // The transparent ground lets the fill that DrawCell painted beforehand show through the
        // cached glyph.
        glyph.fill(Qt::transparent);
        QPainter draw(&glyph);
        draw.setFont(font());
        draw.setPen(color);
        draw.drawText(0, QFontMetrics(font()).ascent(), QString(character));
        draw.end();
        found = glyphs_.insert(key, glyph);
    }
    // A smaller rectangle gets only the top left part of the glyph, so nothing spills into the
    // next cell.
    if (rect.width() >= found->width() && rect.height() >= found->height()) {
        painter.drawImage(rect.topLeft(), *found);
        return;
    }
    painter.drawImage(rect.topLeft(), *found, QRect(QPoint(0, 0), rect.size()));
}

void TBytevisor::DrawText(QPainter& painter, const QRect& rect, const QString& text,
                          const QColor& color) {
    // Single characters, the bulk of the grid, come from the glyph cache; longer text such as the
    // offsets is drawn directly, with a clip that must not outlive the call.
    if (text.size() == 1) {
        DrawGlyph(painter, rect, text[0], color);
        return;
    }
    painter.save();
    painter.setFont(font());
    painter.setClipRect(rect);
    painter.setPen(color);
    painter.drawText(rect.left(), rect.top() + painter.fontMetrics().ascent(), text);
    painter.restore();
}

// Settles the colours in layers, where a later one overrides an earlier: changed byte, difference
// from the compared document, hex group, selection. The order of the blocks is therefore the order
// of precedence.
void TBytevisor::DrawCell(QPainter& painter, int col, RowIndex row, const QRect& rect) {
    TColor brush = Colors_.GetBackground();
    TColor text = FontColor_;
    const bool focused = hasFocus();

    // Without data only the first offset is shown, and the caret waits at column 2, the first hex
    // column.
    if (DataSize() == 0) {
        std::int64_t ignored = 0;
        const QString shown = col == 0 ? CellText(0, 0, ignored) : QStringLiteral("  ");
        if (col == 2 && focused)
            SetCaretPos(rect.topLeft());
        painter.fillRect(rect, ToQColor(brush));
        DrawText(painter, rect, shown, ToQColor(Colors_.GetOffset()));
        return;
    }

    std::int64_t offset = 0;
    QString shown = CellText(col, row, offset);
    if (col == 0) {
        painter.fillRect(rect, ToQColor(brush));
        DrawText(painter, rect, shown, ToQColor(Colors_.GetOffset()));
        return;
    }
    if (col > 1 && IsChanged(offset)) {
        text = Colors_.GetChangedText();
        brush = Colors_.GetChangedBackground();
    }
    // While long work reads the other document, its bytes are not read here.
    bool compared = false;
    if (col > 1 && ComparedWith_ != nullptr && !ComparedWith_->Busy() && offset >= 0 &&
        offset < DataSize()) {
        // The size is tested first, so the other document is not read past its end. With 20 bytes
        // here and 16 there, offsets 16 to 19 count as different and take BeyondComparedColor.
        compared = offset >= ComparedWith_->DataSize() ||
                   ComparedWith_->ReadByte(offset) != ReadByte(offset);
        if (compared)
            brush = offset >= ComparedWith_->DataSize() ? bytegrid::BeyondComparedColor
                                                        : bytegrid::DiffersColor;
    }
    // Only column 1 shows markers. The digit replaces the whole cell, so this branch returns
    // before the byte colours apply.
    const int marker = col == 1 ? MarkerOfRow(row) : -1;
    if (marker >= 0) {
        painter.fillRect(rect, ToQColor(Colors_.GetPositionBackground()));
        // Three quarters of the grid's font size: 10 points give 7.5, rounded to 8.
        QFont digitFont = platform::NamedFont(QStringLiteral("Arial"),
                                              RoundHalfEven(font().pointSizeF() * 3 / 4));
        painter.save();
        painter.setFont(digitFont);
        painter.setClipRect(rect);
        painter.setPen(ToQColor(Colors_.GetPositionText()));
        painter.drawText(rect.left(), rect.top() + QFontMetrics(digitFont).ascent(),
                         QString::number(marker));
        painter.restore();
        return;
    }
    const bool hexPane = Geometry.IsHexColumn(col);
    const bool oddGroup = hexPane && Geometry.GroupOf(col) % 2 == 0;
    // This replaces the changed text colour, so in the hex pane a changed byte is told by its
    // background alone.
    if (hexPane)
        text = oddGroup ? Colors_.GetOddColumn() : Colors_.GetEvenColumn();
    if (compared)
        text = bytegrid::clNavy; // the light digits would not read on pink or grey
    // Selection inverts the cell: the digit colour becomes the fill, and hex digits take the
    // complement of their group's colour to stay readable on it.
    if (IsSelected(offset)) {
        std::swap(brush, text);
        if (hexPane)
            text = oddGroup ? Colors_.OddColumnComplement() : Colors_.EvenColumnComplement();
    }
    // These two columns carry the offset of the row's first byte and may have picked up its
    // colours above, so they are set back to plain here.
    if (col == 1 || col == Geometry.SeparatorColumn()) {
        brush = Colors_.GetBackground();
        text = FontColor_;
        shown = QStringLiteral(" ");
    }
    painter.fillRect(rect, ToQColor(brush));
    DrawText(painter, rect, shown, ToQColor(text));
    // A bookmark's bytes are underlined, apart from every fill colour the cells take.
    if (Bookmarks_ != nullptr && col > 1 && col != Geometry.SeparatorColumn() &&
        offset < DataSize() && Bookmarks_->Holds(offset))
        painter.fillRect(rect.left(), rect.bottom() - 1, rect.width(), 2,
                         ToQColor(bytegrid::BookmarkColor));

    // The caret is placed while its cell is painted, so a moved caret relies on that cell being
    // repainted.
    if (row == Row() && focused) {
        if (col == Col()) {
            SetCaretPos(rect.topLeft());
        } else if (col == TwinColumn(Col())) {
            const QRect box(rect.left(), rect.top(), CharWidth_, rect.height());
            if (FocusFrame_) {
                QStyleOptionFocusRect option;
                option.initFrom(this);
                option.rect = box;
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
            } else {
                painter.save();
                painter.setPen(ToQColor(Colors_.GetCursorFrame()));
                painter.setBrush(Qt::NoBrush);
                // A one-pixel outline reaches one pixel past the rectangle's width and height, so
                // it is shrunk to stay inside the box.
                painter.drawRect(box.adjusted(0, 0, -1, -1));
                painter.restore();
            }
        }
    }
}

void TBytevisor::CreateCaretShape() {
    DestroyCaret();
    // The lower bound of 1 keeps the image valid even before the font has given the cell a size.
    QImage shape(std::max(CharWidth_, 1), std::max(RowHeight_ - 2, 1), QImage::Format_RGB32);
    shape.fill(Qt::black);
    // Flipping the 24 colour bits gives the complement: 0x0000FF becomes 0xFFFF00.
    const QColor caret = ToQColor(Colors_.GetCursorFrame() ^ 0xFFFFFF);
    QPainter painter(&shape);
    switch (CaretStyle_) {
    case csFull:
        painter.fillRect(shape.rect(), caret);
        break;
    case csLeftLine:
        painter.fillRect(0, 0, 2, shape.height(), caret);
        break;
    case csBottomLine:
        painter.fillRect(0, shape.height() - 2, shape.width(), 2, caret);
        break;
    }
    // Painting has to end before the image is handed on.
    painter.end();
    CreateCaret(shape);
}
