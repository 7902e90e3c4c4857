/*
 * Edits a PieceDocument over real files and compares what it reads back with a plain vector or
 * with bytes worked out by hand. New bytes go through `Keep` into the WorkingCopy of the fixture,
 * and `Replace` puts the resulting pieces in the document. `Replace` also returns the pieces it
 * took out, and inserting those again undoes a removal without storing anything new. The files
 * range from a few thousand bytes to a sparse 5 GiB, and one is truncated while the document has
 * it open.
 */
#include "PieceDocument.h"

#include "TestFiles.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using bytegrid::Piece;
using bytegrid::PieceDocument;
using namespace testing_support;

namespace {

// Widened before the shift, so that products such as 5 * GiB are computed in 64 bits.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

platform::UniqueFd OpenFile(const std::string& path, int flags) {
    return platform::UniqueFd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
}

class PieceDocumentTest : public ::testing::Test {
protected:
    Bytes Read(PieceDocument& document, std::int64_t offset, std::size_t length) {
        Bytes bytes(length);
        // Shrinks the result to the count that `Read` returned, so a request that passes the end
        // of the document gives a shorter vector.
        bytes.resize(static_cast<std::size_t>(document.Read(offset, bytes)));
        return bytes;
    }
    std::int64_t Stored() const { return store_.Size(); }

    // Must stay above `store_`, which is built from its path and has to be destroyed first.
    TempDir dir_;
    bytegrid::WorkingCopy store_{dir_.Path()};
};

} // namespace

TEST_F(PieceDocumentTest, EditsReadBackAsAPlainVectorWould) {
    const Bytes file = RandomBytes(3000, 8);
    WriteFile(dir_ / "doc.bin", file);
    PieceDocument document(store_);
    document.Open(OpenFile(dir_ / "doc.bin", O_RDONLY));
    Bytes model = file;
    std::mt19937 random(8);
    for (int i = 0; i < 1500; ++i) {
        const auto size = static_cast<std::int64_t>(model.size());
        // The offset may equal the size, which makes an insertion an append and leaves a removal
        // nothing to take.
        const std::int64_t offset = static_cast<std::int64_t>(random() % (model.size() + 1));
        Bytes fresh = RandomBytes(random() % 30, static_cast<unsigned>(i));
        switch (random() % 3) {
        case 0:
            document.Replace(offset, 0, document.Keep(fresh));
            model.insert(model.begin() + offset, fresh.begin(), fresh.end());
            break;
        case 1: {
            const auto length = static_cast<std::int64_t>(random() % 40);
            // Limits the removal to what follows the offset: at 90 of 100 bytes, a length of 39
            // becomes 10.
            const std::int64_t cut = std::min(length, size - offset);
            const std::vector<Piece> removed = document.Replace(offset, cut, {});
            model.erase(model.begin() + offset, model.begin() + offset + cut);
            if (random() % 2 == 0) { // and undone
                document.Replace(offset, 0, removed);
                const Bytes back = Read(document, offset, static_cast<std::size_t>(cut));
                model.insert(model.begin() + offset, back.begin(), back.end());
            }
            break;
        }
        default: // overwrite, growing the document at its end
            // With 20 fresh bytes and 12 left after the offset, 12 are replaced and the other 8
            // lengthen the document; if all fit, the last insertion into the model adds nothing.
            const std::size_t kept = std::min(fresh.size(), model.size() - offset);
            document.Replace(offset, static_cast<std::int64_t>(kept), document.Keep(fresh));
            std::copy_n(fresh.begin(), kept, model.begin() + offset);
            model.insert(model.end(), fresh.begin() + static_cast<long>(kept), fresh.end());
        }
        ASSERT_EQ(document.Size(), static_cast<std::int64_t>(model.size())) << i;
    }
    EXPECT_EQ(Read(document, 0, model.size()), model);
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), file) << "the opened file is never written";
}

TEST_F(PieceDocumentTest, AFileOfAnySizeOpensAtOnceAndEditsAcrossFourGiB) {
    // 5 GiB of a sparse file, a mark either side of 4 GiB; no gigabyte is written.
    {
        const platform::UniqueFd big = OpenFile(dir_ / "big.bin", O_RDWR | O_CREAT);
        // Extending with ftruncate leaves a hole that reads as zeros.
        ASSERT_EQ(::ftruncate(big.Get(), 5 * GiB), 0);
        const Bytes marks{0x11, 0x22, 0x33, 0x44};
        ASSERT_TRUE(platform::WriteFullyAt(big.Get(), marks.data(), marks.size(), 4 * GiB - 2));
    }
    PieceDocument document(store_);
    document.Open(OpenFile(dir_ / "big.bin", O_RDONLY));
    EXPECT_EQ(document.Size(), 5 * GiB);
    EXPECT_EQ(Read(document, 4 * GiB - 3, 6), (Bytes{0, 0x11, 0x22, 0x33, 0x44, 0}));

    // Typed across the 4 GiB mark, removed across it, and the last byte written past.
    document.Replace(4 * GiB, 0, document.Keep(Bytes{0xA1, 0xA2}));
    EXPECT_EQ(Read(document, 4 * GiB - 2, 6), (Bytes{0x11, 0x22, 0xA1, 0xA2, 0x33, 0x44}));
    // Takes 0x22 from the file and both typed bytes, so the pieces returned come from two sources
    // and must go back in the same order.
    const std::vector<Piece> removed = document.Replace(4 * GiB - 1, 3, {});
    EXPECT_EQ(Read(document, 4 * GiB - 2, 3), (Bytes{0x11, 0x33, 0x44}));
    document.Replace(4 * GiB - 1, 0, removed);
    EXPECT_EQ(Read(document, 4 * GiB - 2, 6), (Bytes{0x11, 0x22, 0xA1, 0xA2, 0x33, 0x44}));
    // One byte out and two in, on top of the two typed earlier: 5 GiB + 2 - 1 + 2.
    document.Replace(document.Size() - 1, 1, document.Keep(Bytes{0xEE, 0xFF}));
    EXPECT_EQ(document.Size(), 5 * GiB + 3);
    EXPECT_EQ(Read(document, document.Size() - 3, 10), (Bytes{0, 0xEE, 0xFF}));
    // The store holds what was typed, not the file.
    EXPECT_EQ(Stored(), 4);
}

TEST_F(PieceDocumentTest, AFileCutShortByAnotherProgramReadsAsZerosPastItsNewEnd) {
    WriteFile(dir_ / "doc.bin", Bytes(200000, 0x5A));
    PieceDocument document(store_);
    document.Open(OpenFile(dir_ / "doc.bin", O_RDWR));
    ASSERT_EQ(::truncate((dir_ / "doc.bin").c_str(), 1000), 0);
    // Bytes 990 to 999 survive the truncation and 1000 to 1009 do not, yet all twenty are
    // returned: the document keeps the length it had when opened.
    Bytes edge(10, 0x5A);
    edge.resize(20, 0);
    EXPECT_EQ(Read(document, 990, 20), edge);
    EXPECT_EQ(Read(document, 150000, 4), Bytes(4, 0));
}
