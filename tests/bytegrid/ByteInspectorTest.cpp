// The inspector's rows against values worked out apart from it (Python's struct, numpy's
// shortest float texts, datetime), and typed values back to bytes.

#include "ByteInspector.h"

#include <gtest/gtest.h>

using namespace bytegrid;

namespace {

using Bytes = std::vector<std::uint8_t>;
// No tables are given, so bytes are read as Windows-1251: 0xC0 is the Cyrillic А in the character
// test below.
constexpr InspectorCharacters Ansi{};

// Gives a dash where the row has no value, so that tables of cases can hold plain text. Characters
// beyond ASCII turn into a question mark, so a test of such characters has to call Value itself.
std::string Shown(const ByteInspector& inspector, InspectorRow row, const Bytes& bytes) {
    const std::optional<std::u16string> value = inspector.Value(row, bytes);
    if (!value)
        return "—";
    std::string text;
    for (const char16_t c : *value)
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

// Widens the text one char at a time, which is right for ASCII only; other text goes to Encode
// directly as UTF-16. The default of 64 available bytes is more than the values typed here need,
// so PastEnd arises only where a test passes less.
InspectorEdit Typed(const ByteInspector& inspector, InspectorRow row, std::string_view text,
                    std::size_t available = 64) {
    return inspector.Encode(row, std::u16string(text.begin(), text.end()), available);
}

// An EBCDIC table pair for digits, letters and the blank, as the file's tables have them.
struct EbcdicTables {
    // Codes not set in the constructor stay 0 in both directions, so only digits, the blank and
    // the letter A can be used with these tables.
    std::array<std::uint8_t, 256> toAscii{};
    std::array<std::uint8_t, 256> fromAscii{};
    EbcdicTables() {
        // Digits map both ways, for example 0xF7 to '7' and '7' back to 0xF7.
        for (int i = 0; i < 10; ++i) {
            toAscii[0xF0 + i] = static_cast<std::uint8_t>('0' + i);
            fromAscii['0' + i] = static_cast<std::uint8_t>(0xF0 + i);
        }
        toAscii[0x40] = ' ';
        fromAscii[' '] = 0x40;
        toAscii[0xC1] = 'A';
        fromAscii['A'] = 0xC1;
    }
};

} // namespace

TEST(ByteInspectorTest, NumbersInBothByteOrders) {
    // The ninth byte lies beyond the widest row, so it must not affect any value. The first two
    // read as 0x82F1 in little-endian order, which is 33521 unsigned and 33521 - 65536 = -32015
    // signed; in big-endian order they are 0xF182, or 61826 and -3710.
    const Bytes bytes = {0xF1, 0x82, 0x33, 0xC4, 0x15, 0x6D, 0x7E, 0x40, 0x99};
    struct Case {
        InspectorRow row;
        const char* little;
        const char* big;
    };
    // Single-byte rows show the same in both orders. Unix32 is signed, so these bytes, negative as
    // Int32 either way, give dates before 1970.
    const Case cases[] = {
        {InspectorRow::Int8, "-15", "-15"},
        {InspectorRow::UInt8, "241", "241"},
        {InspectorRow::Int16, "-32015", "-3710"},
        {InspectorRow::UInt16, "33521", "61826"},
        {InspectorRow::Int32, "-1003257103", "-243125308"},
        {InspectorRow::UInt32, "3291710193", "4051841988"},
        {InspectorRow::Int64, "4647271805746381553", "-1044215246330429888"},
        {InspectorRow::UInt64, "4647271805746381553", "17402528827379121728"},
        {InspectorRow::Float32, "-718.04596", "-1.2894602e+30"},
        {InspectorRow::Float64, "486.81781406518627", "-5.926396679213948e+238"},
        {InspectorRow::Binary, "11110001", "11110001"},
        {InspectorRow::Octal, "361", "361"},
        {InspectorRow::Unix32, "1938-03-18 05:28:17", "1962-04-19 01:11:32"},
    };
    const ByteInspector little(false, Ansi), big(true, Ansi);
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(little, c.row, bytes), c.little) << static_cast<int>(c.row);
        EXPECT_EQ(Shown(big, c.row, bytes), c.big) << static_cast<int>(c.row);
        // What is shown, typed back, is the same bytes.
        for (const ByteInspector* inspector : {&little, &big}) {
            // The text must be the one for this inspector's order, since the other order's text
            // would encode to different bytes.
            const InspectorEdit edit =
                Typed(*inspector, c.row, inspector == &little ? c.little : c.big);
            ASSERT_EQ(edit.refusal, InspectorRefusal::None) << static_cast<int>(c.row);
            // Rows write between one and eight bytes, so only as much of the sample as the edit
            // covers is compared.
            EXPECT_EQ(edit.bytes, Bytes(bytes.begin(), bytes.begin() + edit.bytes.size()))
                << static_cast<int>(c.row);
        }
    }
    // Past the end of the document.
    EXPECT_EQ(Shown(little, InspectorRow::Int64, {1, 2, 3}), "—");
    // Exactly as many bytes as the row needs is enough.
    EXPECT_EQ(Shown(little, InspectorRow::UInt16, {7, 0}), "7");
    // The bytes are 0x00105E5F, or 1072735 seconds: 12 whole days and 35935 seconds, which is
    // 09:58:55 on 13 January.
    EXPECT_EQ(Shown(little, InspectorRow::Unix32, {0x5F, 0x5E, 0x10, 0}), "1970-01-13 09:58:55");
    EXPECT_EQ(Shown(little, InspectorRow::Unix64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
              "—")
        << "beyond year 9999";
}

TEST(ByteInspectorTest, MainframeNumbersDatesAndTimes) {
    const ByteInspector inspector(false, Ansi);
    struct Case {
        InspectorRow row;
        Bytes bytes;
        const char* shown;
    };
    // A zoned number runs until a byte whose high half is a sign, D for minus or C for plus, or
    // until a byte that is no digit: 0xD3 ends -123 and the 0xF4 after it is ignored. Zoned keeps
    // leading zeros, as in 079. A packed number holds a digit in each half byte and its sign in
    // the last one, so 0x12 0x34 0x5D is -12345, and its leading zeros are not shown.
    const Case cases[] = {
        {InspectorRow::Zoned, {0xF1, 0xF2, 0xD3, 0xF4}, "-123"},
        {InspectorRow::Zoned, {0xF0, 0xF7, 0xC9}, "079"},
        {InspectorRow::Zoned, {0xF4, 0xF2, 0x40}, "42"},
        {InspectorRow::Zoned, {0x40, 0xF1}, "—"},
        {InspectorRow::Packed, {0x12, 0x34, 0x5D}, "-12345"},
        {InspectorRow::Packed, {0x00, 0x7C}, "7"},
        {InspectorRow::Packed, {0x0F}, "—"},         // one byte: too short
        {InspectorRow::Packed, {0x1A, 0x2C}, "—"},   // no digit before the sign
        {InspectorRow::Packed, Bytes(9, 0x11), "—"}, // no sign within 8 bytes
        {InspectorRow::RecordDate, {'3', '1', '1', '2'}, "31/12"},
        {InspectorRow::RecordDate, {'3', '2', '1', '2'}, "—"},
        {InspectorRow::RecordTime, {'2', '3', '5', '9', '0', '0'}, "23:59:00"},
        {InspectorRow::RecordTime, {'2', '4', '0', '0', '0', '0'}, "—"},
        {InspectorRow::RecordTime, {'1', '2', '0', '0'}, "—"}, // past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(inspector, c.row, c.bytes), c.shown) << static_cast<int>(c.row);

    // The minus goes into the high half of the last digit, making 3 into 0xD3, so the sign takes
    // no byte of its own. Without a sign the last digit stays a plain 0xF5, as in the next check.
    EXPECT_EQ(Typed(inspector, InspectorRow::Zoned, "-123").bytes, (Bytes{0xF1, 0xF2, 0xD3}));
    EXPECT_EQ(Typed(inspector, InspectorRow::Zoned, "45").bytes, (Bytes{0xF4, 0xF5}));
    EXPECT_EQ(Typed(inspector, InspectorRow::Packed, "-12345").bytes, (Bytes{0x12, 0x34, 0x5D}));
    // One digit and the sign would fit in a single byte, but a lone byte is not shown as packed,
    // so a zero byte is put in front.
    EXPECT_EQ(Typed(inspector, InspectorRow::Packed, "+7").bytes, (Bytes{0x00, 0x7C}));
    // Eight bytes are sixteen half bytes and the sign takes one, which leaves room for fifteen
    // digits; this has sixteen.
    EXPECT_EQ(Typed(inspector, InspectorRow::Packed, "1234567890123456").refusal,
              InspectorRefusal::OutOfRange);
    // The separators belong to the shown text only and are not written to the record.
    EXPECT_EQ(Typed(inspector, InspectorRow::RecordDate, "05/11").bytes,
              (Bytes{'0', '5', '1', '1'}));
    EXPECT_EQ(Typed(inspector, InspectorRow::RecordTime, "07:08:09").bytes,
              (Bytes{'0', '7', '0', '8', '0', '9'}));
    EXPECT_EQ(Typed(inspector, InspectorRow::RecordTime, "07:60:09").refusal,
              InspectorRefusal::OutOfRange);
    // This moment is 2147483648 seconds, one more than a signed 32-bit count can hold, so the
    // 64-bit row takes it and the 32-bit row below refuses it.
    EXPECT_EQ(Typed(inspector, InspectorRow::Unix64, "2038-01-19 03:14:08").bytes,
              (Bytes{0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}));
    EXPECT_EQ(Typed(inspector, InspectorRow::Unix32, "2038-01-19 03:14:08").refusal,
              InspectorRefusal::OutOfRange);
    // 2023 is no leap year. A day that does not exist counts as malformed, while a real moment
    // that does not fit the row is out of range.
    EXPECT_EQ(Typed(inspector, InspectorRow::Unix32, "2023-02-29 00:00:00").refusal,
              InspectorRefusal::Malformed);
}

TEST(ByteInspectorTest, CharactersThroughTheCurrentTable) {
    const EbcdicTables tables;
    // The inspector is given the addresses of the tables, which are declared before it and so
    // outlive it.
    const ByteInspector ebcdic(false, {&tables.toAscii, &tables.fromAscii, false});
    EXPECT_EQ(Shown(ebcdic, InspectorRow::Character, {0xC1}), "A");
    EXPECT_EQ(Shown(ebcdic, InspectorRow::Text, {0xF1, 0x40, 0xC1}), "1 A");
    // Record dates pass through the table too: the four bytes become the digits 0102 before they
    // are read as day and month.
    EXPECT_EQ(Shown(ebcdic, InspectorRow::RecordDate, {0xF0, 0xF1, 0xF0, 0xF2}), "01/02");
    EXPECT_EQ(Typed(ebcdic, InspectorRow::Text, "A 1").bytes, (Bytes{0xC1, 0x40, 0xF1}));
    // Four digits without the slash are accepted as well.
    EXPECT_EQ(Typed(ebcdic, InspectorRow::RecordDate, "0102").bytes,
              (Bytes{0xF0, 0xF1, 0xF0, 0xF2}));

    const ByteInspector ansi(false, Ansi);
    // Value is called directly because Shown would turn the letter into a question mark.
    const std::optional<std::u16string> cyrillic = ansi.Value(InspectorRow::Character, Bytes{0xC0});
    ASSERT_TRUE(cyrillic);
    EXPECT_EQ(*cyrillic, u"А");
    // Two characters take two bytes, so exactly two available are enough.
    EXPECT_EQ(ansi.Encode(InspectorRow::Text, u"Яя", 2).bytes, (Bytes{0xDF, 0xFF}));
    // The text row stops at 16 characters, however many bytes follow.
    EXPECT_EQ(Shown(ansi, InspectorRow::Text, Bytes(20, 'x')), std::string(16, 'x'));
    // A control character is shown as a dot.
    EXPECT_EQ(Shown(ansi, InspectorRow::Character, {0x07}), ".");
}

TEST(ByteInspectorTest, ValuesThatCannotBeWrittenAreRefusedWithTheirReason) {
    const ByteInspector inspector(false, Ansi);
    struct Case {
        InspectorRow row;
        const char* typed;
        InspectorRefusal refusal;
    };
    // Most numeric cases lie just past a limit, such as 128 for Int8. Malformed is for text that
    // does not have the row's form, OutOfRange for a well-formed value that does not fit: nine
    // binary digits are malformed, but octal 400 is a proper number, 256, too large for a byte.
    // The date 1/2 is malformed because day and month need two digits each.
    const Case cases[] = {
        {InspectorRow::Int8, "128", InspectorRefusal::OutOfRange},
        {InspectorRow::Int8, "-129", InspectorRefusal::OutOfRange},
        {InspectorRow::UInt8, "-1", InspectorRefusal::OutOfRange},
        {InspectorRow::UInt16, "65536", InspectorRefusal::OutOfRange},
        {InspectorRow::Int64, "9223372036854775808", InspectorRefusal::OutOfRange},
        {InspectorRow::UInt64, "18446744073709551616", InspectorRefusal::OutOfRange},
        {InspectorRow::Int32, "12x", InspectorRefusal::Malformed},
        {InspectorRow::Int32, "", InspectorRefusal::Malformed},
        {InspectorRow::Float32, "1e39", InspectorRefusal::OutOfRange},
        {InspectorRow::Float64, "1e400", InspectorRefusal::OutOfRange},
        {InspectorRow::Float64, "1.5.2", InspectorRefusal::Malformed},
        {InspectorRow::Binary, "102", InspectorRefusal::Malformed},
        {InspectorRow::Binary, "111111111", InspectorRefusal::Malformed},
        {InspectorRow::Octal, "400", InspectorRefusal::OutOfRange},
        {InspectorRow::Character, "ab", InspectorRefusal::Malformed},
        {InspectorRow::Zoned, "1-2", InspectorRefusal::Malformed},
        {InspectorRow::RecordDate, "1/2", InspectorRefusal::Malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(inspector, c.row, c.typed).refusal, c.refusal)
            << static_cast<int>(c.row) << " " << c.typed;
    // The value itself is fine, but an Int32 needs four bytes and only three are left; the edit is
    // refused, not cut short.
    EXPECT_EQ(Typed(inspector, InspectorRow::Int32, "5", 3).refusal, InspectorRefusal::PastEnd);
    // Blanks around the number are ignored, and 258 is 0x0102, so the low byte 2 comes first.
    EXPECT_EQ(Typed(inspector, InspectorRow::Int16, " 258 ").bytes, (Bytes{2, 1}));
    EXPECT_EQ(Typed(inspector, InspectorRow::Float32, "1.5").bytes, (Bytes{0, 0, 0xC0, 0x3F}));
    // The row's own text of the largest float reads back as it.
    EXPECT_EQ(Typed(inspector, InspectorRow::Float32, "3.4028235e+38").bytes,
              (Bytes{0xFF, 0xFF, 0x7F, 0x7F}));
    // -2.25 is 0xC002000000000000 as a double, written here from its high byte down.
    EXPECT_EQ(Typed(ByteInspector(true, Ansi), InspectorRow::Float64, "-2.25").bytes,
              (Bytes{0xC0, 0x02, 0, 0, 0, 0, 0, 0}));
}
