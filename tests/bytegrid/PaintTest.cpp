/*
 * Renders the grid into an image and samples pixels inside cells to check which colours were used.
 * A test loads a small file, changes or selects bytes, renders and then asks the grid for cell
 * rectangles, so the checks follow the font's size. Backgrounds are read at a corner of a cell,
 * while glyphs are recognised by finding their colour anywhere in it. The caret is compared pixel
 * by pixel with a second rendering that lacks it.
 */
#include "Bytevisor.h"
#include "TestFiles.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The component rendered offscreen, sampled at cell centres.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The grid gets no parent, so the unique_ptr is its sole owner.
        grid_ = std::make_unique<TBytevisor>(nullptr, dir_.Path());
        grid_->resize(900, 300);
        grid_->CreateEmptyFile(QStringLiteral("Untitled"));
        grid_->show();
    }

    QImage Render() {
        QImage image(grid_->viewport()->size(), QImage::Format_RGB32);
        // Magenta is in none of the expected colours, so a spot left unpainted cannot pass for a
        // background.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        grid_->Render(painter);
        return image;
    }

    // The colour at a cell's background: its bottom-left corner, clear of the glyph.
    static QColor Background(const QImage& image, const QRect& cell) {
        return image.pixelColor(cell.left() + 1, cell.bottom() - 1);
    }
    // Whether any pixel in the cell has `color` (the glyph's colour).
    static bool Contains(const QImage& image, const QRect& cell, const QColor& color) {
        // The bottom and right of a QRect are its last pixels inside, hence the inclusive bounds.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    }

    // Declared before the grid so that it is destroyed after it, and the folder outlives the grid
    // using it.
    TempDir dir_;
    std::unique_ptr<TBytevisor> grid_;
};

// Given as red, green, blue, the reverse of the order in TColors, where the same colour is
// 0xA8FFFF.
const QColor PaleYellow(0xFF, 0xFF, 0xA8);
const QColor Maroon(0x80, 0, 0);
const QColor Blue(0, 0, 0xFF);
const QColor Navy(0, 0, 0x80);

} // namespace

TEST_F(PaintTest, EmptyDocumentShowsOneRowWithTheOffset) {
    const QImage image = Render();
    const QRect offset = grid_->CellRect(0, 0);
    EXPECT_TRUE(Contains(image, offset, Qt::black)) << "0x0: in black";
    EXPECT_TRUE(grid_->CellRect(0, 1).isEmpty());
    EXPECT_EQ(Background(image, grid_->CellRect(2, 0)), grid_->palette().color(QPalette::Base));
}

TEST_F(PaintTest, ChangedByteInBothPanes) {
    WriteFile(dir_ / "doc.bin", Bytes(64, 0x41));
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    // Offset 1 is shown by the digits in columns 4 and 5 and by the second character column.
    grid_->ChangeByte(0x41, 0x42, 0, 1);
    const QImage image = Render();
    const int chars = grid_->Layout().FirstCharColumn();
    EXPECT_EQ(Background(image, grid_->CellRect(4, 0)), PaleYellow);
    EXPECT_EQ(Background(image, grid_->CellRect(5, 0)), PaleYellow);
    EXPECT_TRUE(Contains(image, grid_->CellRect(4, 0), Blue))
        << "hex digits keep their group colour";
    EXPECT_EQ(Background(image, grid_->CellRect(chars + 1, 0)), PaleYellow);
    EXPECT_TRUE(Contains(image, grid_->CellRect(chars + 1, 0), Maroon))
        << "the character in ChangedText";
    EXPECT_NE(Background(image, grid_->CellRect(2, 0)), PaleYellow);
    // Digits are grouped by four, so column 6 starts the second group, which has the other colour.
    EXPECT_TRUE(Contains(image, grid_->CellRect(6, 0), Navy)) << "the second group in EvenColumn";
}

TEST_F(PaintTest, SelectionInvertsAndMarkerDigitShows) {
    WriteFile(dir_ / "doc.bin", Bytes(64, 0x41));
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    // Offset 3 is both changed and selected, while offset 2 is just selected, so one picture shows
    // both cases.
    grid_->ChangeByte(0x41, 0x43, 0, 3);
    grid_->SetSelStart(2);
    grid_->SetSelEnd(3);
    const QImage image = Render();
    const int chars = grid_->Layout().FirstCharColumn();
    EXPECT_EQ(Background(image, grid_->CellRect(6, 0)), Navy)
        << "selected digit on its group colour";
    // Navy is 00 00 80, and flipping all its bits gives FF FF 7F.
    EXPECT_TRUE(Contains(image, grid_->CellRect(6, 0), QColor(0xFF, 0xFF, 0x7F)))
        << "in the complement";
    EXPECT_EQ(Background(image, grid_->CellRect(chars + 2, 0)),
              grid_->palette().color(QPalette::Text));
    // For a changed character the two colours trade places: maroon becomes the background, and the
    // glyph takes the pale yellow.
    EXPECT_EQ(Background(image, grid_->CellRect(chars + 3, 0)), Maroon)
        << "selected changed character: ChangedText behind";
    EXPECT_TRUE(Contains(image, grid_->CellRect(chars + 3, 0), PaleYellow));
    EXPECT_NE(Background(image, grid_->CellRect(2, 0)), Navy);
}

TEST_F(PaintTest, CaretIsDrawnByXorInItsShape) {
    WriteFile(dir_ / "doc.bin", Bytes(64, 0x20));
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    grid_->activateWindow();
    grid_->setFocus();
    // The focus depends on the window being active, which the window system grants later, so the
    // test waits before relying on the caret.
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid_.get()));
    ASSERT_TRUE(grid_->hasFocus());
    const QRect cell = grid_->CellRect(2, 0);
    const QRgb caret = 0xFFFF7F; // CursorFrame (navy) XOR white, as red, green, blue

    // Each caret shape against the same cell painted with the caret hidden.
    for (const TCaretStyle style : {csFull, csBottomLine, csLeftLine}) {
        // HideCaret() ended the previous round, so the caret has to be showing again after the
        // style is set.
        grid_->SetCaretStyle(style);
        const QImage with = Render();
        grid_->HideCaret();
        const QImage without = Render();
        // The comparison stops two pixels above the bottom of the row and at one character's
        // width, the area the full caret fills.
        for (int y = cell.top(); y < cell.top() + grid_->RowHeight() - 2; ++y) {
            for (int x = cell.left(); x < cell.left() + grid_->CharWidth(); ++x) {
                const int dy = y - cell.top();
                const int dx = x - cell.left();
                // The left line is two pixels wide. The bottom line covers the last two pixel rows
                // compared, RowHeight() - 4 and RowHeight() - 3.
                const bool inShape = style == csFull || (style == csLeftLine && dx < 2) ||
                                     (style == csBottomLine && dy >= grid_->RowHeight() - 4);
                // On a white pixel the caret gives 0xFFFFFF XOR 0xFFFF7F = 0x000080, navy. The
                // mask drops the top byte, which holds no colour.
                const QRgb expected = (without.pixel(x, y) ^ (inShape ? caret : 0)) & 0xFFFFFF;
                ASSERT_EQ(with.pixel(x, y) & 0xFFFFFF, expected)
                    << "style " << style << " at " << dx << "," << dy;
            }
        }
    }
}

TEST_F(PaintTest, BeyondTheLastRowAndColumnShowsTheBackground) {
    WriteFile(dir_ / "doc.bin", Bytes(20, 0x41)); // two rows
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    grid_->Colors().SetBackground(bytegrid::clNavy);
    // Grabbing the viewport goes through the widget's own painting, unlike the direct call in
    // Render(), so the area outside the cells is drawn as on screen.
    const QImage shown = grid_->viewport()->grab().toImage();
    // Row 1 is the last, since 20 bytes fill one row of 16 and part of a second.
    const QRect lastCell = grid_->CellRect(grid_->ColCount() - 1, 1);
    EXPECT_EQ(shown.pixelColor(10, lastCell.bottom() + 20), Navy) << "below the last row";
    EXPECT_EQ(shown.pixelColor(lastCell.right() + 20, 2), Navy) << "right of the last column";
}
