/*
 * Checks the rules that tell a sound record from a damaged one, and a used slot from an empty or
 * left-out one. The cases start from one sound record and overwrite a few bytes at a known offset,
 * so that a reported problem can be traced to that change. CheckRecord returns problems as field
 * number and message, while ClassifySlot judges the slot separately.
 */
#include "RecordChecks.h"

#include <gtest/gtest.h>

using namespace orvalo;

namespace {

using Record = std::array<std::uint8_t, RecordSize>;

// A sound record in ASCII: fields 1 to 12 and 14 as text, field 13 binary.
Record Sound() {
    // The text fills bytes 0 to 54. Bytes 55 to 58 are field 13 and byte 59 is field 14.
    const std::string text = "1ABC1234FFFF5556677FFFFFFFF3112235959000130000042"
                             "0712AB";
    Record record{};
    std::copy(text.begin(), text.end(), record.begin());
    // These values would be unprintable in a text field, so the sound case also proves that field
    // 13 is exempt from that check.
    record[55] = 0x00;
    record[56] = 0xFF;
    record[57] = 0x0A;
    record[58] = 0x0D;
    record[59] = 'Z';
    return record;
}

// The view's length decides how many bytes are replaced. A plain literal ends at its first zero
// byte, so bytes that include zero need an explicit length.
Record With(std::size_t offset, std::string_view bytes) {
    Record record = Sound();
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    return record;
}

} // namespace

TEST(RecordChecksTest, OneRecordPerRule) {
    struct Case {
        Record record;
        std::vector<RecordProblem> problems;
    };
    // Dates start at offset 27, times at 31 and durations at 37. "3212" is day 32; "31 2" breaks
    // the digit rule and gets that one message, with no range message. Literals such as "\x01" "C"
    // are split because a hex escape would otherwise swallow the C.
    const Case cases[] = {
        {Sound(), {}},
        {With(27, "3212"), {{5, "день вне 01–31"}}},
        {With(27, "0013"), {{5, "день вне 01–31"}}},
        {With(27, "3113"), {{5, "месяц вне 01–12"}}},
        {With(27, "31 2"), {{5, "не дата: нужны четыре цифры ДДММ"}}},
        {With(31, "245959"), {{6, "часы вне 00–23"}}},
        {With(31, "236059"), {{6, "минуты вне 00–59"}}},
        {With(31, "235960"), {{6, "секунды вне 00–59"}}},
        {With(31, "23:5:9"), {{6, "не время: нужны шесть цифр ЧЧММСС"}}},
        {With(37, "990000"), {}}, // a duration may run past a day
        {With(37, "006100"), {{7, "минуты вне 00–59"}}},
        {With(37, "00000A"), {{7, "не длительность: нужны шесть цифр ЧЧММСС"}}},
        {With(4, "12 4"), {{3, "допустимы только цифры и F"}}},
        {With(12, "55A"), {{4, "допустимы только цифры и F"}}},
        {With(1, "A\x01"
                 "C"),
         {{2, "непечатаемый байт 0x01"}}},
        {With(59, "\x7F"), {{14, "непечатаемый байт 0x7F"}}},
        {With(27, "\x80"
                  "112"),
         {{5, "непечатаемый байт 0x80"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRecord(c.record), c.problems)
            << std::string(c.record.begin(), c.record.begin() + 55);
        // A damaged record is still a Record: the kind of slot does not depend on whether its
        // fields pass.
        EXPECT_EQ(ClassifySlot(c.record, c.record), SlotKind::Record);
    }
    // Field 13 is binary: any bytes are sound.
    EXPECT_TRUE(CheckRecord(With(55, std::string_view("\x00\x01\x02\x03", 4))).empty());
}

TEST(RecordChecksTest, SlotsLeftOutEmptyAndHeaders) {
    Record zero{};
    EXPECT_EQ(ClassifySlot(zero, zero), SlotKind::Empty);
    Record spaces;
    spaces.fill(' ');
    EXPECT_EQ(ClassifySlot(spaces, spaces), SlotKind::Empty);
    // The "F" in field 1 alone marks the slot as left out; the rest of the record is still sound.
    const Record leftOut = With(0, "F");
    EXPECT_EQ(ClassifySlot(leftOut, leftOut), SlotKind::LeftOut);

    const std::array<std::uint8_t, 8> header{'H', 'D', 'R', '0', '0', '0', '0', '1'};
    EXPECT_FALSE(CheckHeader(header));
    std::array<std::uint8_t, 8> damaged = header;
    damaged[3] = 0x00;
    // Field number 0 stands for the header, since record fields count from 1.
    EXPECT_EQ(CheckHeader(damaged), (RecordProblem{0, "заголовок: непечатаемый байт 0x00"}));

    EXPECT_EQ(RecordDate(Sound()), "31/12");
    EXPECT_EQ(RecordHour(Sound()), 23);
    // Hour 24 is outside 00 to 23, so there is no hour to return.
    EXPECT_EQ(RecordHour(With(31, "245959")), std::nullopt);
}
