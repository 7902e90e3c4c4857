/*
 * Tests numbers written in base 2, 8, 10 or 16: reading and writing 32-bit values, clamping to a
 * range, and deciding whether an edit is allowed. An edit is described by the text, the start of
 * the selection and its length, and is judged by the text it would leave.
 */
#include "RadixNumber.h"

#include <gtest/gtest.h>

using namespace radix;

TEST(RadixNumberTest, ReadingAndWriting) {
    struct Case {
        const char* text;
        TEditBase base;
        std::int32_t value;
    };
    // Values wrap at 32 bits: FFFFFFFF is -1, and 100000000 in hex keeps only its low 32 bits,
    // which are 0. The smallest value is written as a subtraction because 2147483648 does not fit
    // an int.
    const Case cases[] = {
        {"", ebHex, 0},
        {"007", ebDec, 7},
        {"FF", ebHex, 255},
        {"FFFFFFFF", ebHex, -1},
        {"80000000", ebHex, -2147483647 - 1},
        {"100000000", ebHex, 0},
        {"11111111", ebBin, 255},
        {"377", ebOct, 255},
        {"2147483648", ebDec, -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToValue(c.text, c.base), c.value) << c.text;
    EXPECT_EQ(ValueToText(0, ebHex), "0");
    EXPECT_EQ(ValueToText(255, ebDec), "255");
    EXPECT_EQ(ValueToText(255, ebBin), "11111111");
    EXPECT_EQ(ValueToText(255, ebOct), "377");
    EXPECT_EQ(ValueToText(2147483647, ebHex), "7FFFFFFF");
}

TEST(RadixNumberTest, ClampingWithAndWithoutTheRangeCheck) {
    RadixRules rules;
    // Negative values become 0 even while the range check is off.
    EXPECT_EQ(rules.ClampValue(-1), 0);
    EXPECT_EQ(rules.ClampValue(99), 99);
    rules.validate = true;
    rules.minValue = 10;
    rules.maxValue = 20;
    EXPECT_EQ(rules.ClampValue(3), 10);
    EXPECT_EQ(rules.ClampValue(30), 20);
    rules.minValue = 30; // above the maximum: the minimum is tested first
    EXPECT_EQ(rules.ClampValue(5), 30);
    EXPECT_EQ(rules.ClampValue(25), 30);
    // 40 passes the test against the minimum of 30 and is then cut to the maximum of 20.
    EXPECT_EQ(rules.ClampValue(40), 20);
    EXPECT_FALSE(rules.IsValidText("25"));
    EXPECT_FALSE(rules.IsValidText(""));
}

TEST(RadixNumberTest, KeysTestTheTextTheyWouldLeave) {
    RadixRules oct{ebOct, 0, 0, false};
    EXPECT_FALSE(oct.IsValidChar('8', {"1", 1, 0}));
    EXPECT_FALSE(oct.IsValidChar('9', {"1", 1, 0}));
    EXPECT_TRUE(oct.IsValidChar('7', {"1", 1, 0}));
    RadixRules bin{ebBin, 0, 0, false};
    EXPECT_FALSE(bin.IsValidChar('2', {"1", 1, 0}));
    RadixRules hex{ebHex, 0, 0, false};
    EXPECT_TRUE(hex.IsValidChar('A', {"1", 1, 0}));
    EXPECT_FALSE(hex.IsValidChar('G', {"1", 1, 0}));
    EXPECT_FALSE(hex.IsValidChar('a', {"1", 1, 0})) << "the edit upper-cases before asking";
    EXPECT_FALSE(hex.IsValidChar(13, {"1", 1, 0}));

    RadixRules range{ebDec, 10, 20, true};
    EXPECT_FALSE(range.IsValidChar('5', {"10", 2, 0})) << "105";
    // Character 8 is Backspace: it leaves "1", which is below the minimum of 10.
    EXPECT_FALSE(range.IsValidChar(8, {"10", 2, 0})) << "1";
    EXPECT_TRUE(range.IsValidChar('5', {"10", 1, 1})) << "15";
    EXPECT_TRUE(range.IsValidChar(8, {"15", 0, 0})) << "Backspace at the start removes nothing";

    // "1234" with "23" selected; the caret before "3" with nothing selected.
    RadixRules dec{ebDec, 0, 199, true};
    EXPECT_TRUE(dec.CanPaste({"1234", 1, 2}, std::string("9"))) << "194";
    EXPECT_TRUE(dec.CanCut({"1234", 1, 2})) << "14";
    EXPECT_TRUE(dec.CanDelete({"1234", 2, 0})) << "124";
    EXPECT_TRUE(dec.IsValidChar(8, {"1234", 2, 0})) << "134";
    // With the maximum at 100, the results 194 and 124, allowed above, are now too large.
    dec.maxValue = 100;
    EXPECT_FALSE(dec.CanPaste({"1234", 1, 2}, std::string("9")));
    EXPECT_FALSE(dec.CanDelete({"1234", 2, 0}));
    EXPECT_TRUE(dec.CanPaste({"1234", 1, 2}, std::nullopt)) << "nothing to paste";
    EXPECT_FALSE(dec.CanPaste({"1", 1, 0}, std::string("x")));
    EXPECT_TRUE(RadixRules::CanCopy());

    RadixRules upsideDown{ebDec, 20, 10, true};
    for (char key : {'0', '5', '9'})
        EXPECT_FALSE(upsideDown.IsValidChar(key, {"15", 2, 0}));
}
