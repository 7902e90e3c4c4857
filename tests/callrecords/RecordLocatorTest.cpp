// Where an offset lies in a call-record file, the record and block steps, the fields of the
// formatted layout one by one, and the EBCDIC detection.

#include "RecordLocator.h"

#include "CallRecordGenerator.h"
#include "EbcdicDetection.h"
#include "RecordLines.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace orvalo;
using Kind = RecordPlace::Kind;

TEST(RecordLocatorTest, OffsetsToBlockRecordAndField) {
    constexpr std::int64_t Size = 3 * 2048 + 100; // three whole blocks and a trailing part
    struct Case {
        std::int64_t offset;
        std::int64_t size;
        RecordPlace place;
    };
    // Blocks and records count from 0 and fields from 1; -1 marks a part that does not apply, and
    // the last number is the count of whole blocks. Offset 2047 is 2039 past the header, so record
    // 33 with 59 left over, which is field 14. A trailing part belongs to no block and is Outside.
    const Case cases[] = {
        {0, Size, {Kind::Header, 0, -1, -1, -1, 3}},
        {7, Size, {Kind::Header, 0, -1, -1, -1, 3}},
        {8, Size, {Kind::Record, 0, 0, 1, 0, 3}},        // first record, field 1
        {8 + 27, Size, {Kind::Record, 0, 0, 5, 27, 3}},  // field 5 begins
        {8 + 58, Size, {Kind::Record, 0, 0, 13, 58, 3}}, // the binary field's last byte
        {8 + 59, Size, {Kind::Record, 0, 0, 14, 59, 3}},
        {2047, Size, {Kind::Record, 0, 33, 14, 59, 3}}, // last record of a block
        {2048, Size, {Kind::Header, 1, -1, -1, -1, 3}},
        {3 * 2048 - 1, Size, {Kind::Record, 2, 33, 14, 59, 3}}, // the last whole block
        {3 * 2048, Size, {Kind::Outside, -1, -1, -1, -1, 3}},   // the trailing part
        {0, 2047, {Kind::Outside, -1, -1, -1, -1, 0}},          // shorter than a block
        {0, 0, {Kind::Outside, -1, -1, -1, -1, 0}},             // an empty document
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocateRecord(c.offset, c.size), c.place) << c.offset << " of " << c.size;
}

TEST(RecordLocatorTest, StepsStopAtTheFirstAndLastWholeBlock) {
    constexpr std::int64_t Size = 2 * 2048 + 10;
    // This is 2048 + 8 + 33 * 60 = 4036. The ten bytes from 4096 on form no block, so no step may
    // lead into them.
    const std::int64_t lastRecord = RecordStart(1, 33);
    EXPECT_EQ(NextRecord(0, Size), 8) << "from a header: its first record";
    // Offset 38 lies in the first record, 8 to 67, so the next one starts at 68.
    EXPECT_EQ(NextRecord(8 + 30, Size), 68) << "from inside a record";
    EXPECT_EQ(NextRecord(RecordStart(0, 33), Size), RecordStart(1, 0)) << "over the header";
    EXPECT_EQ(NextRecord(lastRecord, Size), std::nullopt);
    EXPECT_EQ(NextRecord(2 * 2048 + 3, Size), std::nullopt);
    // A step back goes to the start of the record before, not to the start of the current one: 73
    // lies in the second record, so the answer is 8.
    EXPECT_EQ(PreviousRecord(68 + 5, Size), 8);
    EXPECT_EQ(PreviousRecord(8, Size), std::nullopt);
    EXPECT_EQ(PreviousRecord(2048 + 2, Size), RecordStart(0, 33)) << "from a header";
    EXPECT_EQ(PreviousRecord(2 * 2048 + 3, Size), lastRecord) << "from the trailing part";
    EXPECT_EQ(NextBlock(100, Size), 2048);
    // The following block would start at 4096, where only the trailing part lies.
    EXPECT_EQ(NextBlock(2048, Size), std::nullopt);
    EXPECT_EQ(PreviousBlock(2048 + 500, Size), 0);
    EXPECT_EQ(PreviousBlock(500, Size), std::nullopt);
    // From the trailing part, a step back reaches the last whole block, just as PreviousRecord
    // reaches the last record.
    EXPECT_EQ(PreviousBlock(2 * 2048 + 3, Size), 2048);
    for (const std::int64_t offset : {0, 5, 2000})
        EXPECT_EQ(NextRecord(offset, 2047), std::nullopt) << "no whole block";

    EXPECT_EQ(RecordNumberStart(1, Size), 8);
    // Record numbers start at 1 and run on across blocks. The first block holds 1 to 34, so 35 is
    // the first record of the second block. Here 68 is the last valid number, and 0 and 69 have no
    // start.
    EXPECT_EQ(RecordNumberStart(35, Size), 2048 + 8);
    EXPECT_EQ(RecordNumberStart(68, Size), lastRecord);
    EXPECT_EQ(RecordNumberStart(69, Size), std::nullopt);
    EXPECT_EQ(RecordNumberStart(0, Size), std::nullopt);
}

TEST(RecordLocatorTest, TheFormattedFieldsAreTheFormattedLineCut) {
    cdrgen::GeneratorOptions options;
    options.blocks = 2;
    options.ebcdic = false;
    testing_support::Bytes file = cdrgen::GenerateFile(options);
    int written = 0;
    for (std::size_t r = 0; r < 2 * RecordsPerBlock; ++r) {
        // Record 35 of the loop is the second record of the second block: 2048 + 8 + 60 = 2116.
        const CallRecord record{std::span<const std::uint8_t, RecordSize>(
            file.data() + (r / 34) * 2048 + 8 + (r % 34) * 60, RecordSize)};
        ByteBuffer line;
        const std::uint8_t star = '*';
        WriteFormattedRecord(line, record, {&star, 1});
        const auto fields = FormattedFields(record);
        // A left-out record writes no line, and FormattedFields must agree by returning no fields.
        // Otherwise the two functions would differ on which records exist.
        if (line.Size() == 0) {
            EXPECT_FALSE(fields) << "left out";
            continue;
        }
        ++written;
        ASSERT_TRUE(fields);
        std::string joined;
        // The star goes before each field but the first. Testing joined for emptiness works
        // because field 1 is one character long, so joined is non-empty from then on.
        for (const std::string& field : *fields)
            joined += (joined.empty() ? "" : "*") + field;
        EXPECT_EQ(joined + "\r\n", std::string(line.View().begin(), line.View().end()));
    }
    // The loop covers 68 records. This bound keeps the test from passing with few or no lines
    // really compared.
    EXPECT_GT(written, 50);
}

TEST(EbcdicDetectionTest, TheSamplesAndRandomBytes) {
    // The span only points into the vector. A temporary passed here lives until the end of the
    // full expression, which covers the detection call. The vector must hold at least one block.
    const auto first = [](const testing_support::Bytes& file) {
        return std::span<const std::uint8_t, BlockSize>(file.data(), BlockSize);
    };
    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    // The encoding option is left at its default here, and that output has to be recognised as
    // EBCDIC.
    EXPECT_TRUE(LooksLikeEbcdicRecords(first(cdrgen::GenerateFile(options))));
    options.ebcdic = false;
    EXPECT_FALSE(LooksLikeEbcdicRecords(first(cdrgen::GenerateFile(options))));
    EXPECT_FALSE(LooksLikeEbcdicRecords(first(testing_support::RandomBytes(BlockSize, 7))));
    // 0x40 is the space in EBCDIC but "@" in ASCII, so a block of nothing but spaces is still
    // enough to decide.
    EXPECT_TRUE(LooksLikeEbcdicRecords(first(testing_support::Bytes(BlockSize, 0x40))))
        << "all EBCDIC spaces";
    // The stored samples are judged by their first block alone, one in each encoding.
    EXPECT_TRUE(LooksLikeEbcdicRecords(
        first(testing_support::ReadFile(std::string(DATA_DIR) + "/../samples/s12-ebcdic.cdr"))));
    EXPECT_FALSE(LooksLikeEbcdicRecords(
        first(testing_support::ReadFile(std::string(DATA_DIR) + "/../samples/s12-ascii.cdr"))));
}
