// Checksums against Python's zlib and hashlib over the same bytes.

#include "Checksums.h"

#include <gtest/gtest.h>
#include <vector>

using namespace bytegrid;

namespace {

// Since 251 is prime, the values repeat every 251 bytes and not at a power of two: byte 36 is 252
// % 251 = 1. A block read from the wrong mebibyte therefore holds different bytes and changes the
// sums.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return bytes;
}

} // namespace

TEST(ChecksumsTest, AllFourAsPythonGivesThem) {
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    Checksums sums(ChecksumChoice().set());
    sums.Add({reinterpret_cast<const std::uint8_t*>(fox.data()), 10});
    // The text is split after "The quick ", 10 bytes and then 33, so the sums must carry their
    // state from one Add to the next.
    sums.Add({reinterpret_cast<const std::uint8_t*>(fox.data()) + 10, fox.size() - 10});
    // The order is CRC-32, MD5, SHA-1, SHA-256, in lower-case hex of 8, 32, 40 and 64 digits.
    EXPECT_EQ(sums.Finish(), (ChecksumValues{"414fa339", "9e107d9d372bb6826bd81d3542a419d6",
                                             "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
                                             "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d"
                                             "02d0bf37c9e592"}));
    Checksums none(ChecksumChoice().set(static_cast<std::size_t>(ChecksumKind::Md5)));
    EXPECT_EQ(none.Finish(), (ChecksumValues{"", "d41d8cd98f00b204e9800998ecf8427e", "", ""}))
        << "of nothing, and only what was asked for";
}

TEST(ChecksumsTest, ARangeReadAMebibyteAtATime) {
    // 2.5 MiB and 3 bytes, 2,621,443 in all: two full reads of 1,048,576 and a last one of
    // 524,291, hence the three reads expected below.
    const std::vector<std::uint8_t> bytes = Pattern((5 << 19) + 3);
    int reads = 0;
    const auto read = [&](std::int64_t position, std::span<std::uint8_t> out) {
        ++reads;
        std::copy_n(bytes.begin() + position, out.size(), out.begin());
    };
    const ChecksumValues whole =
        ChecksumsOf(read, 0, static_cast<std::int64_t>(bytes.size()), ChecksumChoice().set());
    EXPECT_EQ(whole, (ChecksumValues{"65292dde", "1b59f23fb63efd2217ab10702b412fcf",
                                     "9f4f5559685573a380f5013a17ff2321cc624d8f",
                                     "6a0d0494a7c78fe65a0b0b905a9664429b076045f505ef0b63288f53787a"
                                     "593b"}));
    EXPECT_EQ(reads, 3);
    // A start other than 0 shows that the reader is given positions in the source, not positions
    // counted from the start of the range.
    const ChecksumValues part = ChecksumsOf(
        read, 1000, (1 << 20) + 17,
        ChecksumChoice()
            .set(static_cast<std::size_t>(ChecksumKind::Crc32))
            .set(static_cast<std::size_t>(ChecksumKind::Sha256)));
    EXPECT_EQ(part[0], "361b069b");
    EXPECT_EQ(part[3], "b78fcd274975e0908bfe2f8a66edb794e35ee212b4b92b6e24e454e93b925296");
}
