/*
 * Checks the two text layouts of a record: the plain one, which keeps the field bytes, and the
 * formatted one, which rewrites dates, times, padding and the binary field. Both writers append to
 * a ByteBuffer, and the helpers turn its contents into strings for comparison. One worked example
 * serves as the base, and further tests vary the separator, the skip and blanking rules, and the
 * buffer's growth.
 */
#include "RecordLines.h"

#include <array>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

using Record = std::array<std::uint8_t, RecordSize>;

// The text leaves out field 13: its first 55 characters go to bytes 0 to 54 and its last to byte
// 59, with binary in between. The text must therefore be 56 characters long.
Record MakeRecord(const std::string& text, std::array<std::uint8_t, 4> binary) {
    Record record{};
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a Record.
    EXPECT_EQ(text.size(), RecordSize - 4);
    std::copy_n(text.begin(), BinaryFieldOffset, record.begin());
    std::copy(binary.begin(), binary.end(), record.begin() + BinaryFieldOffset);
    record[RecordSize - 1] = static_cast<std::uint8_t>(text.back());
    return record;
}

// The worked example: fields 1 to 12 and 14 in ASCII, field 13 the bytes 01 A0 00 FF.
Record Example() {
    return MakeRecord("1ABC1234FFFF5556677FFFFFFFF3112235959000130000042"
                      "0712AB"
                      "Z",
                      {0x01, 0xA0, 0x00, 0xFF});
}

std::string Plain(const Record& record, const std::string& separator) {
    ByteBuffer out;
    WritePlainRecord(
        out, CallRecord{record},
        Separator(reinterpret_cast<const std::uint8_t*>(separator.data()), separator.size()));
    return std::string(out.View().begin(), out.View().end());
}

std::string Formatted(const Record& record, const std::string& separator) {
    ByteBuffer out;
    WriteFormattedRecord(
        out, CallRecord{record},
        Separator(reinterpret_cast<const std::uint8_t*>(separator.data()), separator.size()));
    return std::string(out.View().begin(), out.View().end());
}

} // namespace

TEST(RecordLinesTest, WorkedExampleInBothLayouts) {
    using namespace std::string_literals;
    // Field 13 contains a zero byte. The s suffix keeps the literal's full length, where a plain C
    // string would end at that byte.
    EXPECT_EQ(Plain(Example(), "*"),
              "1*ABC*1234FFFF*5556677FFFFFFFF*3112*235959*000130*000042*07*12*A*B*"
              "\x01\xA0\x00\xFF*Z\r\n"s);
    EXPECT_EQ(Formatted(Example(), "*"),
              "1*ABC*1234    *5556677        *31/12*23:59:59*00:01:30*000042*07*12*A*B*"
              "01A0H00FFH*Z\r\n");
}

TEST(RecordLinesTest, SeparatorLengthsAndLineEnds) {
    struct Case {
        std::string separator;
        std::size_t plainLength;
        std::size_t formattedLength;
    };
    // Fourteen fields have 13 gaps, so " | " adds 39, and the line end adds 2. Formatting turns 60
    // bytes into 71: one slash in the date, two colons each in the time and the duration, and 10
    // characters in place of the 4 bytes of field 13.
    const Case cases[] = {
        {"", 60, 71 + 2}, // plain: the record itself; formatted still ends its line
        {"*", 60 + 13 + 2, 71 + 13 + 2},
        {"\t", 60 + 13 + 2, 71 + 13 + 2},
        {" | ", 60 + 39 + 2, 71 + 39 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("separator \"" + c.separator + "\"");
        const std::string plain = Plain(Example(), c.separator);
        const std::string formatted = Formatted(Example(), c.separator);
        EXPECT_EQ(plain.size(), c.plainLength);
        EXPECT_EQ(formatted.size(), c.formattedLength);
        EXPECT_TRUE(formatted.ends_with("Z\r\n")) << "field 14 is never followed by a separator";
        if (c.separator.empty()) {
            const Record example = Example();
            EXPECT_EQ(plain, std::string(example.begin(), example.end()));
            EXPECT_EQ(formatted, "1ABC1234    5556677        31/1223:59:5900:01:3000004207"
                                 "12AB01A0H00FFHZ\r\n");
        } else {
            EXPECT_TRUE(plain.ends_with(c.separator + "Z\r\n"));
        }
    }
}

TEST(RecordLinesTest, OnlyUpperCaseFInField1SkipsAndOnlyFields3And4BlankIt) {
    // Field 1 "F": nothing formatted, the whole plain line.
    const Record slot = MakeRecord(std::string(56, 'F'), {0x46, 0x46, 0x46, 0x46});
    EXPECT_EQ(Formatted(slot, "*"), "");
    // The plain layout does not skip the slot: 60 bytes, 13 separators and the line end make 75.
    EXPECT_EQ(Plain(slot, "*").size(), 75u);

    // Lower-case f stays; F in fields 2 and 8 stays; field 13 zeros.
    const Record mixed = MakeRecord("1FBCf234FFFF5f5F677FFFFFFFF3112235959000130F0004207"
                                    "12AB"
                                    "Z",
                                    {0, 0, 0, 0});
    EXPECT_EQ(Formatted(mixed, "*"),
              "1*FBC*f234    *5f5 677        *31/12*23:59:59*00:01:30*F00042*07*12*A*B*"
              "0000H0000H*Z\r\n");
    const std::string plain = Plain(mixed, "");
    // With an empty separator the plain line is the record itself, so field 13 sits at its own
    // offset and its zero bytes come through unchanged.
    EXPECT_EQ(plain.substr(55, 4), std::string(4, '\0'));
}

TEST(RecordLinesTest, BufferGrowsAcrossManyRecords) {
    // The starting size is below a single line, which is 71 + 2 = 73 bytes, so the buffer has to
    // grow early and repeatedly.
    ByteBuffer out(16);
    for (int i = 0; i < 1000; ++i)
        WriteFormattedRecord(out, CallRecord{Example()}, Separator{});
    ASSERT_EQ(out.Size(), 1000u * 73u);
    // The last line begins at 73 * 999. Comparing it shows that lines still land in the right
    // place after growth.
    EXPECT_EQ(std::string(out.View().begin() + 73 * 999, out.View().end()),
              Formatted(Example(), ""));
}

TEST(RecordLinesTest, FieldsThreeAndFourBlankExactlyTheUpperCaseF) {
    // Bytes next to "F" in value or in bit pattern, to catch a mask that spills between bytes.
    const std::uint8_t alphabet[] = {'F', 'f', 'E', 'G', 0x00, 0x80, 0xC6, 0xFF, 0x47, 0x45, ' '};
    // A fixed start makes each run produce the same records, so a failing round can be repeated.
    // The arithmetic is unsigned and wraps by definition.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        Record record = Example();
        // Bytes 4 to 26 are fields 3 and 4. Field 1 keeps its "1", so the record is not skipped.
        for (std::size_t i = 4; i < 27; ++i) {
            // The choice uses the upper half of seed, because the low bits of such a generator
            // repeat after a short period.
            seed = seed * 1664525u + 1013904223u;
            record[i] = alphabet[(seed >> 16) % std::size(alphabet)];
        }
        std::string expected;
        for (std::size_t i = 4; i < 27; ++i) {
            // Field 4 starts at byte 12, so the separator goes in before that byte.
            if (i == 12)
                expected += '*';
            expected += record[i] == 'F' ? ' ' : static_cast<char>(record[i]);
        }
        // Field 1, field 2 and their two separators take 6 characters. Fields 3 and 4 with the
        // separator between them take 8 + 1 + 15 = 24.
        ASSERT_EQ(Formatted(record, "*").substr(6, 24), expected) << "round " << round;
    }
}
