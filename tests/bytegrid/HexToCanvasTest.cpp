/*
 * Checks the text lines and pages that a renderer makes from the bytes of an editor bound to it.
 * Bytes go through a temporary file into the editor; a test then sets the renderer's public
 * fields, or takes them over with AssignFromEditor, and compares what FormatLine or DrawPage
 * returns. DrawPage gives the offset of the first line it did not draw, which is where the next
 * page starts, or a negative code when there is nothing to draw. QImage canvases stand in for
 * paper, and their pixel rows are counted to tell how much was drawn.
 */
#include "HexToCanvas.h"

#include "TestFiles.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A 300-byte file: bytes 16 to 31 are "ABCDEFGHIJKLMNOP", the last twelve "Hello, world".
Bytes ExampleFile() {
    // 300 bytes are 18 full lines of 16 and a last line of 12 that starts at 288 (0x120), so one
    // file gives both a full and a short line.
    Bytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 7);
    const std::string letters = "ABCDEFGHIJKLMNOP";
    std::copy(letters.begin(), letters.end(), bytes.begin() + 16);
    const std::string hello = "Hello, world";
    std::copy(hello.begin(), hello.end(), bytes.end() - 12);
    return bytes;
}

class HexToCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor_ = std::make_unique<TBytevisor>(nullptr, dir_.Path());
        editor_->CreateEmptyFile(QStringLiteral("Untitled"));
        renderer_.SetBytevisor(editor_.get());
    }
    void Load(const Bytes& bytes) {
        WriteFile(dir_ / "doc.bin", bytes);
        ASSERT_TRUE(editor_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    }

    // Members are destroyed from the last up: the renderer goes first, then the editor, and the
    // folder with the loaded file last.
    TempDir dir_;
    std::unique_ptr<TBytevisor> editor_;
    THexToCanvas renderer_;
};

// Counts the text rows drawn on an image: runs of rows holding any dark pixel.
int TextRows(const QImage& image) {
    int rows = 0;
    bool inRow = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        // Counts the step from a blank pixel row to an inked one: ink on rows 5 to 12 and 20 to 27
        // gives 2. Text lines whose pixel rows touch would count as one.
        rows += ink && !inRow;
        inRow = ink;
    }
    return rows;
}

} // namespace

TEST_F(HexToCanvasTest, TheThreeExampleLines) {
    Load(ExampleFile());
    EXPECT_EQ(renderer_.FormatLine(16, 299),
              "0x010:4142 4344 4546 4748 494A 4B4C 4D4E 4F50 ;ABCDEFGHIJKLMNOP");

    editor_->SetBytesPerColumn(1);
    // Brings the editor's new grouping into the renderer. The separator before the characters
    // changes with it, from ';' to a blank, so two blanks follow the last byte: its group's own
    // and the separator.
    renderer_.AssignFromEditor();
    EXPECT_EQ(renderer_.FormatLine(16, 299),
              "0x010:41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    // Four bytes are missing at three characters each. With the blank after 64 and the separator,
    // that makes 14 blanks before the text, which is itself padded to 16.
    EXPECT_EQ(renderer_.FormatLine(288, 299),
              "0x120:48 65 6C 6C 6F 2C 20 77 6F 72 6C 64              Hello, world    ");
    EXPECT_EQ(renderer_.MemFieldSeparator, ' ');

    editor_->SetOffsetDisplay(bytegrid::odDec);
    renderer_.AssignFromEditor();
    // Offsets and bytes have separate display styles; with both decimal, 0x41 is written as 065.
    renderer_.MemFieldDisplay = bytegrid::odDec;
    renderer_.MemFieldSeparator = ';';
    renderer_.BytesPerLine = 4;
    renderer_.BytesPerColumn = 2;
    EXPECT_EQ(renderer_.FormatLine(16, 299), "016:065066 067068 ;ABCD");
}

TEST_F(HexToCanvasTest, OffsetDigitsFollowTheSize) {
    struct Case {
        std::size_t size;
        TOffsetDisplayStyle style;
        const char* line16;
    };
    // The width comes from the size and not from the last offset: 256 bytes end at offset 0xFF,
    // yet get three digits because 256 is 0x100.
    const Case cases[] = {
        {300, bytegrid::odHex, "0x010:"},
        {256, bytegrid::odHex, "0x010:"},
        {255, bytegrid::odHex, "0x10:"},
        {1000, bytegrid::odDec, "0016:"},
    };
    for (const Case& c : cases) {
        Load(Bytes(c.size, 'x'));
        editor_->SetOffsetDisplay(c.style);
        renderer_.OffsetDisplay = c.style;
        // With the other fields off and a separator of 0, which writes nothing, the offset and its
        // colon are all that is left to compare.
        renderer_.MemFieldDisplay = bytegrid::odNone;
        renderer_.DisplayCharField = false;
        renderer_.MemFieldSeparator = 0;
        EXPECT_EQ(renderer_.FormatLine(16, static_cast<std::int64_t>(c.size) - 1), c.line16)
            << c.size;
    }
}

TEST_F(HexToCanvasTest, GroupsBlanksAndSwitchedOffFields) {
    Bytes bytes = {0x00, 0x1F, 'a', 'b', 'c', 'd', 'e'};
    Load(bytes);
    renderer_.BytesPerLine = 5;
    renderer_.BytesPerColumn = 2;
    // The fifth byte is half a group and gets no blank after it. 0x00 and 0x1F appear as dots.
    EXPECT_EQ(renderer_.FormatLine(0, 6), "0x0:001F 6162 63;..abc");
    EXPECT_EQ(renderer_.FormatLine(5, 6), "0x5:6465        ;de   ") << "blank cells keep the width";

    renderer_.OffsetDisplay = bytegrid::odNone;
    renderer_.MemFieldDisplay = bytegrid::odNone;
    // Switching a field off leaves its separator in place, hence the colon and the semicolon.
    EXPECT_EQ(renderer_.FormatLine(0, 6), ":;..abc");

    renderer_.MemFieldDisplay = bytegrid::odHex;
    renderer_.BytesPerColumn = 0; // no grouping rather than a division by zero
    EXPECT_EQ(renderer_.FormatLine(0, 6), ":001F616263;..abc");
}

TEST_F(HexToCanvasTest, ReturnValuesWithoutDrawing) {
    QImage image(400, 400, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; without the fill, TextRows could take leftovers for
    // ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer_.AreaRight = 400;
    renderer_.AreaBottom = 400;
    EXPECT_EQ(renderer_.DrawPage(painter, 0, 100, "Bytevis: x", "Страница 1"), -1)
        << "an empty file";
    Load(Bytes(100, 'x'));
    // The last offset is clamped from 1000 to 99, which puts the first, 100, behind it.
    EXPECT_EQ(renderer_.DrawPage(painter, 100, 1000, "h", "f"), -1)
        << "first past the clamped last";
    renderer_.BytesPerLine = 0;
    EXPECT_EQ(renderer_.DrawPage(painter, 0, 99, "h", "f"), -1);
    renderer_.BytesPerLine = 16;
    editor_.reset();
    EXPECT_EQ(renderer_.Bytevisor(), nullptr) << "the binding goes with the editor";
    EXPECT_EQ(renderer_.DrawPage(painter, 0, 99, "h", "f"), THexToCanvas::NoEditor);
    painter.end();
    EXPECT_EQ(TextRows(image), 0) << "nothing drawn in any of these cases";
}

TEST_F(HexToCanvasTest, PagesInARowFontRestoredAndFitting) {
    Load(Bytes(3000, 'x'));
    QImage first(600, 300, QImage::Format_RGB32);
    QImage second(600, 300, QImage::Format_RGB32);
    first.fill(Qt::white);
    second.fill(Qt::white);
    renderer_.AreaLeft = 10;
    renderer_.AreaTop = 5;
    renderer_.AreaRight = 590;
    renderer_.AreaBottom = 295;

    QPainter painter(&first);
    const QFont canvasFont(QStringLiteral("Liberation Sans"), 7);
    painter.setFont(canvasFont);
    const std::int64_t next = renderer_.DrawPage(
        painter, 0, 2999, QStringLiteral("Bytevis: doc.bin"), QStringLiteral("Страница 1"));
    EXPECT_EQ(painter.font(), canvasFont) << "the canvas font comes back";
    painter.end();
    ASSERT_GT(next, 0);
    // At most 93 lines are on the first page then, and more than 93 remain, so the second page is
    // full as well and the two can be compared.
    ASSERT_LT(next, 1500);
    EXPECT_EQ(next % 16, 0) << "the first line not drawn";
    EXPECT_EQ(renderer_.AreaBottom, 295) << "the footer's room is reserved for the page alone";
    EXPECT_EQ(renderer_.Font().pointSize(), 12) << "fitting changes the canvas's copy only";

    painter.begin(&second);
    const std::int64_t after = renderer_.DrawPage(
        painter, next, 2999, QStringLiteral("Bytevis: doc.bin"), QStringLiteral("Страница 2"));
    painter.end();
    const int lines = (next - 0) / 16;
    EXPECT_EQ((after - next) / 16, lines) << "the same number of lines on both pages";
    EXPECT_EQ(TextRows(first), lines + 2) << "header, lines, footer";

    // Both fits off: the renderer's own size, though the line is far wider than the area.
    renderer_.ShrinkToFit = false;
    renderer_.StretchToFit = false;
    renderer_.AreaRight = 20;
    QImage narrow(600, 300, QImage::Format_RGB32);
    painter.begin(&narrow);
    // Measured for the image, because the pixel height of a point size depends on the device's
    // resolution.
    const int height = QFontMetrics(renderer_.Font(), &narrow).height();
    // The line pitch is 1.2 font heights, rounded, but at least one pixel more than the height: 20
    // gives 24, while 2 rounds back to 2 and becomes 3.
    const int step =
        static_cast<int>(std::lround(height * 1.2)) + (std::lround(height * 1.2) == height ? 1 : 0);
    // Empty header and footer take no room, so all 290 pixels go to lines: a pitch of 24 gives 12
    // lines and the offset 192.
    EXPECT_EQ(renderer_.DrawPage(painter, 0, 2999, {}, {}), 16 * ((295 - 5) / step));
    painter.end();
}

TEST_F(HexToCanvasTest, NoLineFitsAndEmptyLinesDoNotHang) {
    Load(ExampleFile());
    QImage image(600, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer_.AreaRight = 600;
    renderer_.AreaTop = 0;
    renderer_.AreaBottom = 2; // not even one line
    // A page too low for one line returns the first offset itself and not -1, so a caller going
    // from page to page has to notice that the offset did not move.
    EXPECT_EQ(renderer_.DrawPage(painter, 32, 299, QStringLiteral("H"), QStringLiteral("F")), 32);

    // Every field off: the line is empty and stretching has nothing to measure.
    renderer_.OffsetDisplay = bytegrid::odNone;
    renderer_.MemFieldDisplay = bytegrid::odNone;
    renderer_.DisplayCharField = false;
    renderer_.OffsetSeparator = 0;
    renderer_.MemFieldSeparator = 0;
    renderer_.AreaBottom = 100;
    EXPECT_GE(renderer_.DrawPage(painter, 0, 299, {}, {}), 0);
    painter.end();
}
