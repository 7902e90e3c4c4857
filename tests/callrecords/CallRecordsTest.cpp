/*
 * Checks how call-record files are measured, how the two translation tables are loaded, and how a
 * block is translated in place. FileFacts turns a length into whole blocks and record slots. The
 * loader fills two process-wide tables, and TranslateBlock then reads one of them, so tests of
 * either run in a fixture that clears and restores that shared state. The last test joins these
 * steps: it loads the delivered tables, translates a generated file and compares it with the same
 * file generated in ASCII.
 */
#include "CallRecords.h"

#include "CallRecordGenerator.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvalo;
using namespace testing_support;

namespace {

// Restores both process-wide tables after a test that loads them.
class TablesTest : public ::testing::Test {
protected:
    // Both tables start at zero, so an entry that a load leaves alone reads as 0 whatever an
    // earlier test put there.
    void SetUp() override {
        savedEbcdic_ = EbcdicToAscii;
        savedAscii_ = AsciiToEbcdic;
        EbcdicToAscii.fill(0);
        AsciiToEbcdic.fill(0);
    }
    void TearDown() override {
        EbcdicToAscii = savedEbcdic_;
        AsciiToEbcdic = savedAscii_;
    }
    TempDir dir_;

private:
    TranslationTable savedEbcdic_{};
    TranslationTable savedAscii_{};
};

// Identity and Reversed differ at every index, since i = 255 - i has no whole solution. A load
// that mixed up the two files would therefore fail the comparisons.
Bytes Identity() {
    Bytes bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

Bytes Reversed() {
    Bytes bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(255 - i);
    return bytes;
}

} // namespace

TEST(FileFactsTest, CountsWholeBlocksAndRecordSlots) {
    struct Case {
        std::int64_t size, blocks, records;
    };
    // A block is 2048 bytes: a header of 8 and 34 records of 60. Size 4100 holds two whole blocks,
    // so 2 * 34 = 68 slots; the 4 bytes left over count for nothing.
    const Case cases[] = {
        {0, 0, 0},
        {2047, 0, 0},
        {2048, 1, 34},
        {4100, 2, 68},
        {5000, 2, 68},
        {10 * 2048, 10, 340},
        // Past 2 GiB the figures stay true: no wrap into negative numbers.
        {3LL << 30, 1572864, 53477376},
        {(1LL << 31) + 2047, 1048576, 35651584},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FileFacts::FromSize(c.size), (FileFacts{c.size, c.blocks, c.records}));
    }
}

TEST(FileFactsTest, ReadsTheLengthOfARealFileBeyond2GiB) {
    TempDir dir;
    const std::string path = dir / "big.dat";
    WriteFile(path, Bytes{});
    // The length, 3221225472, does not fit a signed 32-bit integer, so a narrow type anywhere on
    // the way from the file system would show here.
    ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0); // sparse: takes no disk space
    const FileFacts facts = ReadFileFacts(path);
    EXPECT_EQ(facts.size, 3LL << 30);
    EXPECT_EQ(facts.blockCount, 1572864);
}

TEST(FileFactsTest, MissingFileIsAnErrorNamingTheFile) {
    TempDir dir;
    try {
        (void)ReadFileFacts(dir / "absent.dat");
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("absent.dat"), std::string::npos) << error.what();
    }
}

TEST_F(TablesTest, LoadsBothTablesFromTheirFiles) {
    WriteFile(dir_ / "ebcdic-ascii", Identity());
    WriteFile(dir_ / "ascii-ebcdic", Reversed());
    LoadTranslationTables(dir_.Path());
    EXPECT_EQ(Bytes(EbcdicToAscii.begin(), EbcdicToAscii.end()), Identity());
    EXPECT_EQ(Bytes(AsciiToEbcdic.begin(), AsciiToEbcdic.end()), Reversed());
}

TEST_F(TablesTest, ReadsFromTheCurrentDirectoryByDefault) {
    WriteFile(dir_ / "ebcdic-ascii", Reversed());
    WriteFile(dir_ / "ascii-ebcdic", Identity());
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    LoadTranslationTables();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before dir_ is destroyed.
    std::filesystem::current_path(previous);
    EXPECT_EQ(EbcdicToAscii[0], 255);
    EXPECT_EQ(AsciiToEbcdic[7], 7);
}

TEST_F(TablesTest, ShortFileFillsLeadingEntriesAndLongFileGivesFirst256) {
    WriteFile(dir_ / "ebcdic-ascii", Bytes(100, 0x41));
    // Reversed supplies the first 256 bytes; the 50 bytes of 0x99 after them must not reach the
    // table.
    Bytes longer = Reversed();
    longer.insert(longer.end(), 50, 0x99);
    WriteFile(dir_ / "ascii-ebcdic", longer);
    LoadTranslationTables(dir_.Path());
    EXPECT_EQ(EbcdicToAscii[99], 0x41);
    // The file ends after entry 99, so entries 100 to 255 are expected to hold 0, the value SetUp
    // gave them.
    EXPECT_EQ(EbcdicToAscii[100], 0);
    EXPECT_EQ(EbcdicToAscii[255], 0);
    EXPECT_EQ(Bytes(AsciiToEbcdic.begin(), AsciiToEbcdic.end()), Reversed());
}

TEST_F(TablesTest, MissingFirstFileStopsLoadingAndNamesTheFile) {
    WriteFile(dir_ / "ascii-ebcdic", Reversed());
    try {
        LoadTranslationTables(dir_.Path());
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("ebcdic-ascii"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(AsciiToEbcdic, TranslationTable{}) << "the second table must not be read";
}

TEST_F(TablesTest, TranslateBlockMapsEveryByteButField13) {
    EbcdicToAscii = {};
    AsciiToEbcdic = {};
    // Neither table maps a byte to itself, and the two differ at every index. A byte left
    // untranslated, or sent through the wrong table, cannot pass by chance.
    for (int i = 0; i < 256; ++i) {
        EbcdicToAscii[i] = static_cast<std::uint8_t>(i ^ 0x5A);
        AsciiToEbcdic[i] = static_cast<std::uint8_t>(255 - i);
    }
    Bytes input(BlockSize);
    // Because 7 is odd, each run of 256 bytes takes every byte value once.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i * 7 + 3);

    struct Case {
        ConversionMode mode;
        const TranslationTable* table;
    };
    // Modes 0 and 1 use the EBCDIC-to-ASCII table and mode 11 the opposite one. A null table means
    // the block must come out unchanged.
    const Case cases[] = {{0, &EbcdicToAscii}, {1, &EbcdicToAscii}, {11, &AsciiToEbcdic},
                          {10, nullptr},       {2, nullptr},        {20, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bytes block = input;
        TranslateBlock(CallRecordBlock{std::span<std::uint8_t, BlockSize>(block.data(), BlockSize)},
                       c.mode);
        for (std::size_t i = 0; i < BlockSize; ++i) {
            // The header test has to come first: i is unsigned, so i - BlockHeaderSize would wrap
            // for the first eight bytes. Byte 63 is 8 + 55, the first byte of field 13 in the
            // first record.
            const bool inField13 =
                i >= BlockHeaderSize && (i - BlockHeaderSize) % RecordSize >= BinaryFieldOffset &&
                (i - BlockHeaderSize) % RecordSize < BinaryFieldOffset + BinaryFieldSize;
            const std::uint8_t expected =
                (c.table == nullptr || inField13) ? input[i] : (*c.table)[input[i]];
            ASSERT_EQ(block[i], expected) << "byte " << i;
        }
    }
}

TEST_F(TablesTest, GeneratedEbcdicFileReadsAsTheAsciiFileThroughTheDeliveredTable) {
    LoadTranslationTables(DATA_DIR);
    cdrgen::GeneratorOptions options;
    options.blocks = 3;
    options.seed = 42;
    Bytes ebcdic = cdrgen::GenerateFile(options);
    // Only the encoding changes between the two runs; blocks and seed stay, so the files are
    // comparable byte for byte.
    options.ebcdic = false;
    const Bytes ascii = cdrgen::GenerateFile(options);
    for (std::size_t b = 0; b < 3; ++b)
        TranslateBlock(CallRecordBlock{std::span<std::uint8_t, BlockSize>(
                           ebcdic.data() + b * BlockSize, BlockSize)},
                       1);
    EXPECT_EQ(ebcdic, ascii);
}
