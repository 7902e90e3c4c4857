/*
 * Checks the rules behind the window's commands without opening a window: reading numbers, search
 * and fill input, clipboard text, program arguments and the wording of failed saves. Most tests
 * walk a table whose rows pair an input with the expected result, and print the input when a row
 * fails. Input that must be refused is expected as an empty optional, so a refusal cannot be
 * mistaken for a zero. Search input takes two steps: the typed text is first marked as code or
 * text, and the marked string is then parsed into bytes.
 */
#include "CommandRules.h"

#include "ProgramArguments.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

// Blanks may lead a decimal number or a $ number but not a 0x one, and nothing may follow the
// digits. Hexadecimal input fills 32 bits and is then read as signed, so $FFFFFFFF gives -1, while
// a ninth digit is refused.
TEST(ReadNumberTest, DecimalHexadecimalAndWhatIsRefused) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 alone does not fit a
    // 32-bit int.
    const Case cases[] = {
        {"26", 26},
        {"$1A", 26},
        {"$1a", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"  26", 26},
        {"  $1A", 26},
        {"+16", 16},
        {"-16", -16},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"$7fffffff", 2147483647},
        {"1A", std::nullopt},
        {" 0x1A", std::nullopt},
        {"26 ", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$", std::nullopt},
        {"$123456789", std::nullopt},
        {"$ 1A", std::nullopt},
        {"$0x1A", std::nullopt},
        {"-$1A", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadNumber(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(SearchInputTest, CodeAndTextInputsGiveTheirBytes) {
    struct Case {
        const char* input;
        bool code;
        bool caseSensitive;
        std::optional<Bytes> bytes;
        bool ignoreCase;
    };
    // In code mode characters that are not hex digits are dropped, and an odd number of digits
    // gets a leading 0. So "0x41 0x42" leaves 041042, which pairs up as 04 10 42, and "0x41"
    // leaves 041, which becomes 00 41.
    const Case cases[] = {
        {"41 42", true, false, Bytes{0x41, 0x42}, false},
        {"4142", true, false, Bytes{0x41, 0x42}, false},
        {"41,42", true, false, Bytes{0x41, 0x42}, false},
        {"41-42", true, true, Bytes{0x41, 0x42}, false},
        {"0x41", true, false, Bytes{0x00, 0x41}, false},
        {"0x41 0x42", true, false, Bytes{0x04, 0x10, 0x42}, false},
        {"abc", true, false, Bytes{0x0A, 0xBC}, false},
        {"A", true, false, Bytes{0x0A}, false},
        {"zz", true, false, std::nullopt, false},
        {"", true, false, std::nullopt, false},
        {"t41", true, false, Bytes{0x34, 0x31}, false},
        {"T41", true, false, Bytes{0x34, 0x31}, true},
        {"abc", false, false, Bytes{'a', 'b', 'c'}, true},
        {"abc", false, true, Bytes{'a', 'b', 'c'}, false},
        {"", false, true, std::nullopt, false},
        {"Да", false, true, Bytes{0xC4, 0xE0}, false},
    };
    for (const Case& c : cases) {
        const QString marked = MarkSearchText(QString::fromUtf8(c.input), c.code, c.caseSensitive);
        const std::optional<SearchRequest> request = ParseSearchText(marked);
        // Stops the test on a mismatch, because c.bytes is dereferenced below and must hold a
        // value whenever the request does.
        ASSERT_EQ(request.has_value(), c.bytes.has_value()) << c.input;
        if (!request)
            continue;
        EXPECT_EQ(request->bytes, *c.bytes) << c.input;
        EXPECT_EQ(request->ignoreCase, c.ignoreCase) << c.input;
        // A leading t or T marks a text search even when typed in code mode: t respects case, T
        // ignores it.
        EXPECT_EQ(request->text, !c.code || c.input[0] == 't' || c.input[0] == 'T') << c.input;
    }
}

TEST(SearchRulesTest, CodesWithBytesLeftOpenAndFillPatterns) {
    using Pattern = std::vector<std::optional<std::uint8_t>>;
    const std::optional<SearchRequest> wild = ParseSearchText(QStringLiteral("4D ?? ?? 23"));
    ASSERT_TRUE(wild);
    EXPECT_EQ(wild->Pattern(), (Pattern{0x4D, std::nullopt, std::nullopt, 0x23}));
    const std::optional<SearchRequest> plain = ParseSearchText(QStringLiteral("4D 23"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->any.empty()) << "without \"??\" the search is the one it always was";
    EXPECT_FALSE(ParseSearchText(QStringLiteral("???")))
        << "an odd count is led by 0: 0? ?? would leave half a byte";
    EXPECT_FALSE(ParseSearchText(QStringLiteral("4? 23"))) << "half a byte cannot be left open";
    EXPECT_EQ(ParseSearchText(QStringLiteral("t4D??"))->bytes, (Bytes{'4', 'D', '?', '?'}))
        << "a text search takes \"?\" as itself";

    EXPECT_EQ(ParseFillPattern(QStringLiteral("de AD 0f"), true), (Bytes{0xDE, 0xAD, 0x0F}));
    EXPECT_EQ(ParseFillPattern(QStringLiteral("Да"), false), (Bytes{0xC4, 0xE0}));
    // Fill codes are stricter than search codes: digits must come in whole pairs, so "d" and
    // "0x10" are refused here although a search would pad or skip.
    for (const char* invalid : {"", "d", "dea", "d e", "0x10", "zz"})
        EXPECT_FALSE(ParseFillPattern(QString::fromLatin1(invalid), true)) << invalid;
    EXPECT_FALSE(ParseFillPattern(QString(), false));
}

TEST(ClipboardRulesTest, PlainTextStopsAtZeroAndUsesCodePage1251) {
    EXPECT_EQ(ClipboardText(Bytes{0x41, 0x00, 0x42}), "A");
    EXPECT_EQ(ClipboardText(Bytes{0xC4, 0xE0}), QStringLiteral("Да"));
    EXPECT_EQ(BytesOfClipboardText(QStringLiteral("Да") + QChar(0) + QStringLiteral("x")),
              (Bytes{0xC4, 0xE0}));
    // The euro sign is 0x88 in code page 1251; the Chinese character has no code there and becomes
    // a question mark.
    EXPECT_EQ(BytesOfClipboardText(QStringLiteral("A€中")), (Bytes{0x41, 0x88, '?'}));
    // Every byte value must survive the trip to text and back, except zero, which ends the text.
    // The counter is an int because an 8-bit one would never reach 256.
    for (int b = 0; b < 256; ++b) {
        const Bytes one{static_cast<std::uint8_t>(b)};
        if (b != 0) {
            EXPECT_EQ(BytesOfClipboardText(ClipboardText(one)), one) << b;
        }
    }
}

TEST(ProgramArgumentsTest, OnlyHelpAndVersionAreOptions) {
    using Request = ProgramArguments::Request;
    struct Case {
        std::vector<std::string> arguments;
        Request request;
        std::optional<std::string> file;
    };
    // After "--" the next argument is a file even if it looks like an option, and the first file
    // wins. The byte E9 is not valid UTF-8 on its own, so that row shows that names pass through
    // as raw bytes.
    const Case cases[] = {
        {{}, Request::Open, std::nullopt},
        {{"--help"}, Request::Help, std::nullopt},
        {{"--version"}, Request::Version, std::nullopt},
        {{"-h"}, Request::Open, "-h"},
        {{"--bogus"}, Request::Open, "--bogus"},
        {{"--", "--help"}, Request::Open, "--help"},
        {{"--"}, Request::Open, std::nullopt},
        {{"a.bin", "b.bin"}, Request::Open, "a.bin"},
        {{"lat\xE9.bin"}, Request::Open, "lat\xE9.bin"},
    };
    for (const Case& c : cases) {
        const ProgramArguments parsed = ParseProgramArguments(c.arguments);
        EXPECT_EQ(parsed.request, c.request) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.file, c.file) << ::testing::PrintToString(c.arguments);
    }
}

TEST(WriteFailureReasonTest, OurWordsForTheCausesOfFailedSavesTheSystemsForTheRest) {
    // EPROTO stands for the causes without wording of their own, which fall back to the system's
    // message; 0 means no error and gives an empty string.
    const std::pair<int, QString> cases[] = {
        {ENOSPC, QStringLiteral("Нет места на устройстве")},
        {EROFS, QStringLiteral("Файловая система только для чтения")},
        {EACCES, QStringLiteral("Нет прав на запись")},
        {EPERM, QStringLiteral("Нет прав на запись")},
        {EDQUOT, QStringLiteral("Превышена квота")},
        {EIO, QStringLiteral("Ошибка ввода-вывода")},
        {EFBIG, QStringLiteral("Файл слишком велик")},
        {EEXIST, QStringLiteral("Файл с таким именем уже есть")},
        {EISDIR, QStringLiteral("Это папка")},
        {EPROTO, QString::fromLocal8Bit(std::strerror(EPROTO))},
        {0, QString()},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(WriteFailureReason(error), text) << error;
}
