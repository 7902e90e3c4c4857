// Documents past 2 and 4 GiB, made of sparse files: nothing of their gigabytes is written, and
// only the bytes a test looks at are read.

#include "Checksums.h"
#include "GridFixture.h"
#include "HexToCanvas.h"

#include <QScrollBar>
#include <fcntl.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The 64-bit type carries over into products such as 5 * GiB, which would overflow a 32-bit int.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

class LargeDocumentTest : public GridFixture {
protected:
    // A sparse file of `size` bytes with `runs` of text written at their offsets.
    void LoadSparse(std::int64_t size,
                    std::initializer_list<std::pair<std::int64_t, std::string_view>> runs) {
        const std::string path = dir_ / "large.bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Extending the empty file by truncation leaves a hole that reads as zeros, so the tests
        // can expect zero bytes wherever no run was written.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        for (const auto& [at, text] : runs)
            ASSERT_EQ(::pwrite(fd, text.data(), text.size(), at),
                      static_cast<ssize_t>(text.size()));
        ::close(fd);
        // A failed ASSERT returns from this helper alone, which is why it has to return void and
        // why a test goes on after it.
        ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(path)));
        grid_->SetReadOnly(false);
    }
    // The string is built from a pair of iterators, so zero bytes from the holes are kept and do
    // not end it.
    std::string Text(std::int64_t at, std::int64_t count) const {
        const Bytes bytes = grid_->BufferFromFile(at, count);
        return {bytes.begin(), bytes.end()};
    }
    std::int64_t Caret() const { return grid_->GetCursorPosition(); }

    // 5 GiB is a multiple of 16, so the last row holds 7 bytes and the last offset, 5 GiB + 6,
    // lies in its column 6.
    const std::int64_t size_ = 5 * GiB + 7;
    // "NEE" ends just below 4 GiB and "DLE!!" starts exactly there. The offset is 0xFFFFFFFD,
    // column 13 of its row, so a position cut to 32 bits would break in the middle of the word.
    const std::int64_t needle_ = 4 * GiB - 3; // "NEEDLE!!" across the 4 GiB mark
};

} // namespace

TEST_F(LargeDocumentTest, GoToTheLastByteAndBackByKeys) {
    LoadSparse(size_, {{needle_, "NEEDLE!!"}, {size_ - 3, "END"}});
    EXPECT_EQ(grid_->DataSize(), size_);
    ASSERT_TRUE(grid_->Seek(needle_, 0, true));
    EXPECT_EQ(Caret(), needle_);
    EXPECT_EQ(grid_->Row(), needle_ / 16);
    EXPECT_FALSE(grid_->CellRect(grid_->Col(), grid_->Row()).isEmpty()) << "scrolled into view";
    // The size itself is not a position the caret can take here, since the last valid offset is
    // size_ - 1.
    EXPECT_FALSE(grid_->Seek(size_, 0, true)) << "one past the end";
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Caret(), size_ - 1);
    EXPECT_EQ(grid_->ReadByte(Caret()), 'D');
    Key(Qt::Key_PageUp);
    Key(Qt::Key_Up);
    // Page Up goes back by the visible rows and Up by one more, at 16 bytes a row, so the caret
    // keeps its column 6.
    EXPECT_EQ(Caret(), size_ - 1 - 16 * (grid_->VisibleRowCount() + 1));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Caret(), 0);
}

TEST_F(LargeDocumentTest, ATerabyteScalesTheScrollBarYetReachesItsLastRow) {
    const std::int64_t terabyte = std::int64_t{1} << 40;
    LoadSparse(terabyte, {{terabyte - 1, "Z"}});
    QScrollBar* bar = grid_->verticalScrollBar();
    // At 16 bytes a row there are 2^36 rows. With a maximum of at most 2^30, one step of the bar
    // stands for 64 rows or more.
    EXPECT_LE(bar->maximum(), 1 << 30) << "the rows do not fit an int: scaled";
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Caret(), terabyte - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // At the bar's maximum the last row must be the bottom visible one. Scaling that rounded down
    // would leave the end of the document out of reach.
    EXPECT_EQ(grid_->TopRow() + grid_->VisibleRowCount() - 1, grid_->RowCount() - 1);
    bar->setValue(bar->maximum() / 2); // the thumb dragged half-way
    // The tolerance is 2^36 / 2^29 = 128 rows, two steps of a bar scaled to 2^30. The row counts
    // are far below 2^53, so the doubles hold them exactly.
    EXPECT_NEAR(static_cast<double>(grid_->TopRow()), static_cast<double>(grid_->RowCount()) / 2,
                static_cast<double>(grid_->RowCount()) / (1 << 29));
    bar->setValue(0);
    EXPECT_EQ(grid_->TopRow(), 0);
}

TEST_F(LargeDocumentTest, ASelectionAcrossTwoAndFourGiBIsDeletedAndUndone) {
    LoadSparse(size_, {{2 * GiB - 2, "ab"}, {needle_, "NEEDLE!!"}});
    grid_->SetSelStart(2 * GiB - 2);
    // Both ends of a selection are included. This one runs from 2 GiB - 2 to exactly 4 GiB, which
    // makes 2 GiB + 3 bytes, more than a signed 32-bit count can hold.
    grid_->SetSelEnd(needle_ + 3);
    EXPECT_EQ(grid_->SelCount(), needle_ + 3 - (2 * GiB - 2) + 1);
    EXPECT_TRUE(grid_->IsSelected(2 * GiB));
    EXPECT_TRUE(grid_->IsSelected(4 * GiB));
    grid_->DeleteSelection();
    EXPECT_EQ(grid_->DataSize(), size_ - (needle_ + 4 - (2 * GiB - 2)));
    // "NEED" was the end of the selection, so the rest of the word moves down to where "ab" stood.
    EXPECT_EQ(Text(2 * GiB - 2, 4), "LE!!");
    grid_->Undo();
    EXPECT_EQ(grid_->DataSize(), size_);
    EXPECT_EQ(Text(2 * GiB - 2, 2), "ab");
    EXPECT_EQ(Text(needle_, 8), "NEEDLE!!");
}

TEST_F(LargeDocumentTest, FindAMatchAcrossFourGiB) {
    LoadSparse(size_, {{needle_, "NEEDLE!!"}});
    std::uint8_t pattern[] = {'n', 'e', 'e', 'd', 'l', 'e'};
    // The lower-case pattern meets upper-case text, so the match depends on the fifth argument,
    // which makes the search ignore case. The range starts 299997 bytes before the match.
    EXPECT_EQ(grid_->Find(pattern, 6, 4 * GiB - 300000, size_ - 1, true, false), needle_);
    // Starting one byte into the word leaves no whole match in the range, and the answer is -1.
    EXPECT_EQ(grid_->Find(pattern, 6, needle_ + 1, needle_ + 1000, true, false), -1);
}

TEST_F(LargeDocumentTest, EditsBeyondFourGiBAreSavedAndPrinted) {
    LoadSparse(size_, {{needle_, "NEEDLE!!"}, {size_ - 3, "END"}});
    grid_->ChangeByte(grid_->ReadByte(needle_), 'n', needle_ / 16, needle_);
    EXPECT_TRUE(grid_->IsChanged(needle_));
    EXPECT_FALSE(grid_->IsChanged(needle_ + 1));

    THexToCanvas renderer;
    renderer.SetBytevisor(grid_.get());
    renderer.AssignFromEditor();
    // Rounding down to a multiple of 16 gives the offset of the row's first byte, 0xFFFFFFF0.
    const std::int64_t row = needle_ / 16 * 16;
    const std::string line = renderer.FormatLine(row, size_ - 1);
    // The last offset, 0x140000006, needs nine hex digits, so this eight-digit one gets a leading
    // zero.
    EXPECT_NE(line.find("0x0FFFFFFF0"), std::string::npos) << line;
    // Columns 12 to 15 of the row hold a zero byte, shown as a dot, then the changed "n" and "EE".
    // The rest of the word is on the next row.
    EXPECT_NE(line.find(".nEE"), std::string::npos) << line;

    // Keep the 16 bytes from 3 before the needle and the last 3, then save: pieces at 64-bit
    // offsets.
    grid_->SetSelStart(needle_ + 13);
    grid_->SetSelEnd(size_ - 4);
    grid_->DeleteSelection();
    // The front goes after the tail, because deleting it first would shift the offsets that the
    // tail's selection is computed from.
    grid_->SetSelStart(0);
    grid_->SetSelEnd(needle_ - 4);
    grid_->DeleteSelection();
    ASSERT_EQ(grid_->DataSize(), 16 + 3);
    ASSERT_TRUE(grid_->SaveToFile(QString::fromStdString(dir_ / "small.bin")));
    const std::string saved = ReadText(dir_ / "small.bin");
    // The 16 kept bytes are 3 zeros, the 8 of the word and 5 zeros, followed directly by the last
    // 3 of the document.
    EXPECT_EQ(saved, std::string(3, '\0') + "nEEDLE!!" + std::string(5, '\0') + "END");
    EXPECT_EQ(grid_->FileName().toStdString(), std::string(dir_ / "small.bin"));
    EXPECT_FALSE(grid_->Modified());
}

TEST_F(LargeDocumentTest, FillsSearchesAndChecksumsPastFourGibibytes) {
    LoadSparse(size_, {{needle_, "NEEDLE!!"}, {size_ - 3, "END"}});
    // Four and a half gibibytes filled: the working copy takes the pattern once, not the range.
    const std::int64_t from = GiB / 2;
    // The fill ends at size_ - 2, so the "D" of "END" survives and shows that the range was not
    // overrun.
    const std::int64_t count = size_ - 1 - from; // up to the last byte
    const Bytes pattern = {'a', 'b'};
    ASSERT_TRUE(grid_->FillBytes(from, count, pattern));
    EXPECT_LT(std::filesystem::file_size(grid_->WorkingFileName()), std::uintmax_t{2} << 20);
    // The length is given explicitly because the text starts with zero bytes, which would
    // otherwise end the literal at once.
    EXPECT_EQ(Text(from - 2, 4), std::string("\0\0ab", 4));
    // The pattern starts with "a" at an even offset, and needle_ is odd, so reading there starts
    // with "b". A fill that lost its phase past 4 GiB would give "abab".
    EXPECT_EQ(Text(needle_, 4), "baba");
    EXPECT_EQ(Text(size_ - 4, 4), "babD");
    EXPECT_TRUE(grid_->IsChanged(needle_));
    EXPECT_FALSE(grid_->IsChanged(size_ - 1));

    // The last 10 bytes start at the odd offset 5 GiB - 3, hence nine pattern bytes beginning with
    // "b" and then the "D". Bit 0 of the choice asks for the checksum that comes back at index 0.
    const bytegrid::ChecksumValues tail =
        bytegrid::ChecksumsOf([&](std::int64_t position,
                                  std::span<std::uint8_t> out) { grid_->ReadBytes(position, out); },
                              size_ - 10, 10, bytegrid::ChecksumChoice().set(0));
    EXPECT_EQ(tail[0], "dda12bd4"); // zlib.crc32(b"bababababD")

    grid_->Undo();
    EXPECT_EQ(Text(needle_, 8), "NEEDLE!!");
    EXPECT_FALSE(grid_->IsChanged(needle_));
    std::vector<std::int64_t> found;
    // The empty element matches any byte, so N?ED finds "NEED". Gathering the offsets in a vector
    // lets the comparison below also catch a surplus match.
    ASSERT_TRUE(grid_->FindEach({'N', std::nullopt, 'E', 'D'}, needle_ - 1000, needle_ + 1000,
                                false, false, [&](std::int64_t at) {
                                    found.push_back(at);
                                    return true;
                                }));
    EXPECT_EQ(found, std::vector<std::int64_t>{needle_});
}
