/*
 * Turns the bytes at one position into the text of an inspector row, and typed text back into
 * bytes for that row. Value goes from bytes to text: it gathers up to eight bytes into one integer
 * in the chosen byte order, then formats it, while the character and record rows read the raw
 * bytes instead. Encode goes the other way: it picks an encoder by row, which yields either bytes
 * or a reason for refusal, and then checks that the bytes fit in the space available. Both
 * directions share the byte order flag and the character tables, so a typed value is laid out
 * under the same settings by which it is shown. Nothing here writes to a document; the caller
 * receives the bytes.
 */
#include "ByteInspector.h"

#include "CivilDays.h"
#include "CodePages.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace bytegrid {

namespace {

// The width of a row in bytes, used both to demand enough input and to size the output. Text,
// Zoned and Packed fall to the default of 8, but their length varies, so Value exempts them from
// the minimum and their encoders do not ask for it.
std::size_t SizeOf(InspectorRow row) {
    switch (row) {
    case InspectorRow::Int8:
    case InspectorRow::UInt8:
    case InspectorRow::Binary:
    case InspectorRow::Octal:
    case InspectorRow::Character:
        return 1;
    case InspectorRow::Int16:
    case InspectorRow::UInt16:
        return 2;
    case InspectorRow::Int32:
    case InspectorRow::UInt32:
    case InspectorRow::Float32:
    case InspectorRow::Unix32:
    case InspectorRow::RecordDate:
        return 4;
    case InspectorRow::RecordTime:
        return 6;
    default:
        return 8;
    }
}

// Widens char by char, which is right only for ASCII; the callers pass digits, signs, separators
// and number text.
std::u16string Widened(std::string_view text) {
    return {text.begin(), text.end()};
}

// `text` as ASCII without the blanks around it; nothing when it holds other characters.
std::optional<std::string> Narrowed(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    std::string ascii;
    for (const char16_t c : text) {
        // The test must come before the cast, which would otherwise cut a wide character down to
        // some unrelated char.
        if (c >= 0x80)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    // Blanks alone give an empty string rather than nothing, so Encode tests for both.
    return ascii;
}

// Parses the whole of `text` or gives nothing: leftover characters, as in "12a", and values that
// overflow T both fail. The plus sign is taken off first because std::from_chars does not accept
// one. Callers that must tell overflow from bad syntax have to look at the text again, as
// EncodeInteger does with SplitSign.
template <typename T>
std::optional<T> Parsed(std::string_view text, int base = 10) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// False for empty text, so that a lone sign or an empty field does not pass as a number.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

constexpr std::int64_t SecondsPerDay = 86400;
// Unix times shown as dates: years 1 to 9999.
constexpr std::int64_t FirstShown = -62135596800;
constexpr std::int64_t LastShown = 253402300799;

// Checking the range first keeps the year within four digits, which is the form UnixTimeOf reads
// back.
std::optional<std::u16string> UnixTimeText(std::int64_t seconds) {
    if (seconds < FirstShown || seconds > LastShown)
        return std::nullopt;
    std::int64_t days = seconds / SecondsPerDay;
    std::int64_t rest = seconds % SecondsPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest that has to be
    // borrowed from the day before. For -1, days is 0 and rest is -1; they become -1 and 86399,
    // which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += SecondsPerDay;
        --days;
    }
    const platform::CivilDate date = platform::CivilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return Widened(text);
}

// "YYYY-MM-DD HH:MM:SS" (UTC) as seconds since 1970.
std::optional<std::int64_t> UnixTimeOf(std::string_view text) {
    // The exact length and the separators are settled first, so the fixed positions read below lie
    // inside the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // AllDigits comes before Parsed because Parsed alone would let a plus sign through, as in "+5"
    // for a month.
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
        const std::string_view digits = text.substr(at, length);
        return AllDigits(digits) ? Parsed<unsigned>(digits) : std::nullopt;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hours = number(11, 2), minutes = number(14, 2), seconds = number(17, 2);
    // The order matters: the fields are tested for presence before they are dereferenced, and the
    // month is known to be 1 to 12 before DaysInMonth is asked about it. A date that does not
    // exist, such as 2023-02-29, gives nothing.
    if (!year || !month || !day || !hours || !minutes || !seconds || *year < 1 || *month < 1 ||
        *month > 12 || *day < 1 || *day > platform::DaysInMonth(*year, *month) || *hours > 23 ||
        *minutes > 59 || *seconds > 59)
        return std::nullopt;
    return platform::DaysFromCivil(*year, *month, *day) * SecondsPerDay + *hours * 3600 +
           *minutes * 60 + *seconds;
}

// A refusal carries no bytes, so a caller has nothing to write by mistake.
InspectorEdit Refused(InspectorRefusal why) {
    return {{}, why};
}

// A decimal number kept as text, so leading zeros survive and its length is not bound by an
// integer type.
struct SignedDigits {
    char sign = 0; // '+', '-' or none
    std::string digits;
};

// Splits "-12" into '-' and "12"; a sign without digits gives nothing. Whether a sign was typed is
// kept, because the decimal rows store "+5" and "5" differently.
std::optional<SignedDigits> SplitSign(std::string_view text) {
    SignedDigits number;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.sign = text.front();
        text.remove_prefix(1);
    }
    if (!AllDigits(text))
        return std::nullopt;
    number.digits = text;
    return number;
}

} // namespace

// Takes the most significant byte first, from whichever end the byte order puts it. Bytes 01 02
// give 258 in big-endian order and 513 in little-endian order. More than eight bytes would push
// the first ones out, so Value passes at most eight.
std::uint64_t ByteInspector::Unsigned(std::span<const std::uint8_t> bytes) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bigEndian_ ? bytes[i] : bytes[bytes.size() - 1 - i];
        value = value << 8 | byte;
    }
    return value;
}

// The inverse of Unsigned: byte i of the value, counted from the lowest, goes to the end that the
// byte order calls for. Higher bytes of `value` are dropped silently, so the encoders check the
// range beforehand. A negative number sign-extended to 64 bits still comes out right: -1 in two
// bytes is FF FF.
std::vector<std::uint8_t> ByteInspector::BytesOf(std::uint64_t value, std::size_t size) const {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[bigEndian_ ? size - 1 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// When a translation table is set, the byte goes through it first, so the control test and the
// code page see the translated byte. Control codes show as a dot, which keeps one character for
// one byte.
char16_t ByteInspector::CharacterOf(std::uint8_t byte) const {
    if (characters_.toAscii != nullptr)
        byte = (*characters_.toAscii)[byte];
    if (byte < 0x20)
        return u'.';
    return characters_.oem ? platform::Cp866ToUnicode(byte) : platform::Cp1251ToUnicode(byte);
}

// Goes through code page 1251 whatever the target, then on to the table or the OEM page. A
// character without a byte there, or a control character, gives nothing, and EncodeText then
// refuses the whole text.
std::optional<std::uint8_t> ByteInspector::ByteOf(char16_t character) const {
    std::optional<std::uint8_t> byte = platform::UnicodeToCp1251(character);
    if (!byte || *byte < 0x20)
        return std::nullopt;
    if (characters_.fromAscii != nullptr)
        return (*characters_.fromAscii)[*byte];
    if (characters_.oem)
        return platform::AnsiToOem(*byte);
    return byte;
}

// The bytes as ASCII digits, after translation when a table is set; one byte that is not a digit
// rejects them all. Callers can therefore use std::stoi on the pieces without it throwing.
std::optional<std::string> ByteInspector::Digits(std::span<const std::uint8_t> bytes) const {
    std::string digits;
    for (std::uint8_t byte : bytes) {
        if (characters_.toAscii != nullptr)
            byte = (*characters_.toAscii)[byte];
        if (byte < '0' || byte > '9')
            return std::nullopt;
        digits.push_back(static_cast<char>(byte));
    }
    return digits;
}

std::optional<std::u16string> ByteInspector::Value(InspectorRow row,
                                                   std::span<const std::uint8_t> bytes) const {
    const std::size_t size = SizeOf(row);
    // Rows of fixed width need their full size, while the three of varying length make do with
    // what is left before the end of the data.
    if (bytes.empty() || (bytes.size() < size && row != InspectorRow::Text &&
                          row != InspectorRow::Zoned && row != InspectorRow::Packed))
        return std::nullopt;
    // The min keeps first() within the span for the varying rows when fewer than eight bytes
    // remain.
    const std::uint64_t value = Unsigned(bytes.first(std::min(size, bytes.size())));
    const auto number = [](auto n) {
        return Widened(std::to_string(n));
    };
    switch (row) {
    case InspectorRow::Int8:
        // The cast to the narrow signed type brings the sign back: byte FF is 255 as unsigned and
        // -1 here. to_string then prints a number, as the 8-bit value is promoted to int.
        return number(static_cast<std::int8_t>(value));
    case InspectorRow::Int16:
        return number(static_cast<std::int16_t>(value));
    case InspectorRow::Int32:
        return number(static_cast<std::int32_t>(value));
    case InspectorRow::Int64:
        return number(static_cast<std::int64_t>(value));
    case InspectorRow::UInt8:
    case InspectorRow::UInt16:
    case InspectorRow::UInt32:
    case InspectorRow::UInt64:
        return number(value);
    case InspectorRow::Float32:
    case InspectorRow::Float64: {
        char text[64];
        std::to_chars_result written{};
        if (row == InspectorRow::Float32) {
            float f;
            const auto bits = static_cast<std::uint32_t>(value);
            // Copying the bits reinterprets them without breaking the aliasing rules. Without a
            // precision, to_chars writes the shortest text that reads back as the same value of
            // that type, which is why float and double are formatted separately.
            std::memcpy(&f, &bits, sizeof f);
            written = std::to_chars(text, text + sizeof text, f);
        } else {
            double d;
            std::memcpy(&d, &value, sizeof d);
            written = std::to_chars(text, text + sizeof text, d);
        }
        return Widened({text, written.ptr});
    }
    case InspectorRow::Binary: {
        std::u16string bits;
        // Highest bit first, so 5 shows as 00000101.
        for (int bit = 7; bit >= 0; --bit)
            bits.push_back((value >> bit) & 1 ? u'1' : u'0');
        return bits;
    }
    case InspectorRow::Octal: {
        char text[8];
        std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(value));
        return Widened(text);
    }
    case InspectorRow::Character:
        return std::u16string(1, CharacterOf(bytes[0]));
    case InspectorRow::Text: {
        std::u16string text;
        for (std::size_t i = 0; i < std::min(bytes.size(), TextLength); ++i)
            text.push_back(CharacterOf(bytes[i]));
        return text;
    }
    // One digit per byte: the low half holds the digit and the high half the zone. F carries on, C
    // or D holds the last digit and the sign, and anything else ends the number before that byte.
    // F1 F2 D3 reads as -123, and F1 F2 40 as 12.
    case InspectorRow::Zoned: {
        std::string digits;
        bool negative = false;
        for (std::size_t i = 0; i < std::min(bytes.size(), Span); ++i) {
            const int zone = bytes[i] >> 4;
            const int digit = bytes[i] & 15;
            if (digit > 9)
                break;
            if (zone == 0xF) {
                digits.push_back(static_cast<char>('0' + digit));
                continue;
            }
            if (zone == 0xC || zone == 0xD) {
                digits.push_back(static_cast<char>('0' + digit));
                negative = zone == 0xD;
            }
            break;
        }
        // The number may end without a sign byte, but it needs at least one digit.
        if (digits.empty())
            return std::nullopt;
        return Widened((negative ? "-" : "") + digits);
    }
    // Two digits per byte until a low half above 9, which is the sign. 12 3D gives the digits 1,
    // 2, 3 and then D, so -123. Without a sign in the first eight bytes there is no value, since
    // nothing marks where the number ends.
    case InspectorRow::Packed: {
        std::string digits;
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 8); ++i) {
            const int high = bytes[i] >> 4;
            const int low = bytes[i] & 15;
            if (high > 9)
                return std::nullopt;
            digits.push_back(static_cast<char>('0' + high));
            if (low <= 9) {
                digits.push_back(static_cast<char>('0' + low));
                continue;
            }
            if (i == 0)
                return std::nullopt; // a sign in the first byte: one byte, too short
            // Leading zeros are dropped but the last digit stays. 00 12 3C collects "00123" and
            // shows 123; for zeros alone the search finds nothing and the min falls back to the
            // last position, leaving "0".
            const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
            // B and D mean minus; the other sign codes, A, C, E and F, are read as plus or
            // unsigned.
            const bool negative = low == 0xB || low == 0xD;
            return Widened((negative ? "-" : "") + digits.substr(first));
        }
        return std::nullopt;
    }
    case InspectorRow::RecordDate: {
        const std::optional<std::string> digits = Digits(bytes.first(4));
        if (!digits)
            return std::nullopt;
        const int day = std::stoi(digits->substr(0, 2));
        const int month = std::stoi(digits->substr(2, 2));
        // No year is stored, so the day is checked against 31 whatever the month.
        if (day < 1 || day > 31 || month < 1 || month > 12)
            return std::nullopt;
        return Widened(digits->substr(0, 2) + "/" + digits->substr(2, 2));
    }
    case InspectorRow::RecordTime: {
        const std::optional<std::string> digits = Digits(bytes.first(6));
        if (!digits || std::stoi(digits->substr(0, 2)) > 23 ||
            std::stoi(digits->substr(2, 2)) > 59 || std::stoi(digits->substr(4, 2)) > 59)
            return std::nullopt;
        return Widened(digits->substr(0, 2) + ":" + digits->substr(2, 2) + ":" +
                       digits->substr(4, 2));
    }
    case InspectorRow::Unix32:
        // Read as signed, so FFFFFFFF is one second before 1970 and the latest time is in January
        // 2038.
        return UnixTimeText(static_cast<std::int32_t>(value));
    case InspectorRow::Unix64:
        return UnixTimeText(static_cast<std::int64_t>(value));
    }
    return std::nullopt;
}

InspectorEdit ByteInspector::Encode(InspectorRow row, std::u16string_view typed,
                                    std::size_t available) const {
    InspectorEdit edit;
    // Text rows skip Narrowed, because there blanks are content and characters beyond ASCII are
    // allowed. The other encoders rely on getting text that is not empty: several call front()
    // straight away.
    if (row == InspectorRow::Character || row == InspectorRow::Text) {
        edit = EncodeText(row, typed);
    } else if (const std::optional<std::string> text = Narrowed(typed); !text || text->empty()) {
        edit.refusal = InspectorRefusal::Malformed;
    } else {
        switch (row) {
        case InspectorRow::Float32:
        case InspectorRow::Float64:
            edit = EncodeFloat(row, *text);
            break;
        case InspectorRow::Binary:
        case InspectorRow::Octal:
            edit = EncodeByte(row, *text);
            break;
        case InspectorRow::Zoned:
        case InspectorRow::Packed:
            edit = EncodeDecimal(row, *text);
            break;
        case InspectorRow::RecordDate:
        case InspectorRow::RecordTime:
            edit = EncodeRecordTime(row, *text);
            break;
        case InspectorRow::Unix32:
        case InspectorRow::Unix64:
            edit = EncodeUnixTime(row, *text);
            break;
        default:
            edit = EncodeInteger(row, *text);
        }
    }
    // Checked last, so a value that is wrong in itself is reported as such and not as running past
    // the end. The bytes are discarded with the refusal.
    if (edit.refusal == InspectorRefusal::None && edit.bytes.size() > available)
        return {{}, InspectorRefusal::PastEnd};
    return edit;
}

// All or nothing: one character without a byte refuses the whole text. Each UTF-16 unit becomes
// one byte, so the typed length is also the number of bytes written.
InspectorEdit ByteInspector::EncodeText(InspectorRow row, std::u16string_view typed) const {
    if (typed.empty() || (row == InspectorRow::Character && typed.size() != 1))
        return Refused(InspectorRefusal::Malformed);
    InspectorEdit edit;
    for (const char16_t c : typed) {
        const std::optional<std::uint8_t> byte = ByteOf(c);
        if (!byte)
            return Refused(InspectorRefusal::Malformed);
        edit.bytes.push_back(*byte);
    }
    return edit;
}

InspectorEdit ByteInspector::EncodeInteger(InspectorRow row, const std::string& text) const {
    const std::size_t size = SizeOf(row);
    const bool isSigned = row == InspectorRow::Int8 || row == InspectorRow::Int16 ||
                          row == InspectorRow::Int32 || row == InspectorRow::Int64;
    // Digits that do not parse overflow; anything else is no number at all.
    const InspectorRefusal unparsed =
        SplitSign(text) ? InspectorRefusal::OutOfRange : InspectorRefusal::Malformed;
    if (isSigned) {
        const std::optional<std::int64_t> value = Parsed<std::int64_t>(text);
        // The largest value of the width: for one byte (1 << 7) - 1 = 127, with -limit - 1 = -128
        // as the smallest. Eight bytes take the constant instead, since the shift would overflow
        // there.
        const std::int64_t limit = size == 8 ? std::numeric_limits<std::int64_t>::max()
                                             : (std::int64_t{1} << (8 * size - 1)) - 1;
        if (!value)
            return Refused(unparsed);
        if (*value > limit || *value < -limit - 1)
            return Refused(InspectorRefusal::OutOfRange);
        return {BytesOf(static_cast<std::uint64_t>(*value), size), InspectorRefusal::None};
    }
    // A minus sign yields no value here, and `unparsed` then makes "-5" out of range and "-x"
    // malformed.
    const std::optional<std::uint64_t> value =
        text.front() == '-' ? std::nullopt : Parsed<std::uint64_t>(text);
    if (!value)
        return Refused(unparsed);
    // The size test must come first, because shifting a 64-bit value by 64 is undefined. For two
    // bytes, 65536 >> 16 is 1, so it is refused.
    if (size < 8 && *value >> (8 * size) != 0)
        return Refused(InspectorRefusal::OutOfRange);
    return {BytesOf(*value, size), InspectorRefusal::None};
}

InspectorEdit ByteInspector::EncodeFloat(InspectorRow row, const std::string& text) const {
    const std::string_view digits =
        text.front() == '+' ? std::string_view(text).substr(1) : std::string_view(text);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comes before the overflow test because from_chars also moves `end` past a number that is out
    // of range: "1e999" is reported as out of range, but "1e999x" as malformed.
    if (digits.empty() || end != digits.data() + digits.size())
        return Refused(InspectorRefusal::Malformed);
    if (error == std::errc::result_out_of_range)
        return Refused(InspectorRefusal::OutOfRange);
    if (error != std::errc())
        return Refused(InspectorRefusal::Malformed);
    if (row == InspectorRow::Float64) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return {BytesOf(bits, 8), InspectorRefusal::None};
    }
    // Read as a float itself: the shortest text of the largest float ("3.4028235e+38") lies
    // just above it as a double, yet rounds to it.
    float single = 0;
    const auto parsedSingle = std::from_chars(digits.data(), digits.data() + digits.size(), single);
    if (!std::isfinite(value)) {
        single = static_cast<float>(value); // inf, nan as typed
    } else if (parsedSingle.ec == std::errc::result_out_of_range) {
        // The same error code covers both too large and too small, and the double tells them
        // apart: "1e39" is refused, while "1e-50" is stored as zero.
        if (std::abs(value) > 1)
            return Refused(InspectorRefusal::OutOfRange);
        single = static_cast<float>(value); // too small for a float: its nearest
    }
    std::uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    return {BytesOf(bits, 4), InspectorRefusal::None};
}

InspectorEdit ByteInspector::EncodeByte(InspectorRow row, const std::string& text) const {
    const bool binary = row == InspectorRow::Binary;
    const std::optional<unsigned> value = Parsed<unsigned>(text, binary ? 2 : 8);
    // The limit on length makes overflow of `unsigned` impossible. Eight binary digits cannot
    // exceed 255, but three octal ones can: "400" is 256 and is refused below as out of range.
    if (!value || text.front() == '+' || text.size() > (binary ? 8u : 3u))
        return Refused(InspectorRefusal::Malformed);
    if (*value > 255)
        return Refused(InspectorRefusal::OutOfRange);
    return {{static_cast<std::uint8_t>(*value)}, InspectorRefusal::None};
}

InspectorEdit ByteInspector::EncodeDecimal(InspectorRow row, const std::string& text) const {
    const std::optional<SignedDigits> number = SplitSign(text);
    if (!number)
        return Refused(InspectorRefusal::Malformed);
    // A sign given is written as C or D; none as F, unsigned.
    const int sign = number->sign == '-' ? 0xD : number->sign == '+' ? 0xC : 0xF;
    const std::string& digits = number->digits;
    InspectorEdit edit;
    // The typed digits set the length, leading zeros included: "-123" becomes F1 F2 D3 and "007"
    // becomes F0 F0 F7. The sign replaces the zone of the last digit only.
    if (row == InspectorRow::Zoned) {
        if (digits.size() > Span)
            return Refused(InspectorRefusal::OutOfRange);
        for (const char d : digits)
            edit.bytes.push_back(static_cast<std::uint8_t>(0xF0 | (d - '0')));
        edit.bytes.back() = static_cast<std::uint8_t>(sign << 4 | (digits.back() - '0'));
        return edit;
    }
    // The sign takes the last half byte, so the number of digits must be odd for the bytes to come
    // out full: "12" becomes "012" and is written 01 2F. A single digit is padded to three,
    // because Value does not accept a sign in the first byte: "5" is written 00 5F.
    std::string nibbles = (digits.size() % 2 == 0 ? "0" : "") + digits;
    if (nibbles.size() < 3) // two bytes at least
        nibbles.insert(0, 3 - nibbles.size(), '0');
    // Eight bytes hold 15 digits and the sign, which is as far as Value looks for one.
    if ((nibbles.size() + 1) / 2 > 8)
        return Refused(InspectorRefusal::OutOfRange);
    // Pairs up the digits except the last, which is left over because the count is odd and shares
    // its byte with the sign.
    for (std::size_t i = 0; i + 1 < nibbles.size(); i += 2)
        edit.bytes.push_back(
            static_cast<std::uint8_t>((nibbles[i] - '0') << 4 | (nibbles[i + 1] - '0')));
    edit.bytes.push_back(static_cast<std::uint8_t>((nibbles.back() - '0') << 4 | sign));
    return edit;
}

InspectorEdit ByteInspector::EncodeRecordTime(InspectorRow row, const std::string& text) const {
    const bool date = row == InspectorRow::RecordDate;
    std::string digits;
    for (const char c : text) {
        if (c != (date ? '/' : ':'))
            digits.push_back(c);
    }
    // "DDMM" or "DD/MM"; "HHMMSS" or "HH:MM:SS".
    const std::size_t expected = date ? 4 : 6;
    // With separators the length is 4 + 2 - 1 = 5 for a date and 6 + 3 - 1 = 8 for a time.
    // Checking the digits here is what lets the std::stoi calls below run without throwing.
    if (digits.size() != expected || !AllDigits(digits) ||
        (text.size() != expected && text.size() != expected + expected / 2 - 1))
        return Refused(InspectorRefusal::Malformed);
    const int first = std::stoi(digits.substr(0, 2));
    const int second = std::stoi(digits.substr(2, 2));
    const bool valid = date ? first >= 1 && first <= 31 && second >= 1 && second <= 12
                            : first <= 23 && second <= 59 && std::stoi(digits.substr(4, 2)) <= 59;
    if (!valid)
        return Refused(InspectorRefusal::OutOfRange);
    InspectorEdit edit;
    // Goes through ByteOf so that the digits are stored in the document's character set, where
    // Digits finds them again. The separators are for display and are not written.
    for (const char d : digits)
        edit.bytes.push_back(*ByteOf(static_cast<char16_t>(d)));
    return edit;
}

InspectorEdit ByteInspector::EncodeUnixTime(InspectorRow row, const std::string& text) const {
    const std::optional<std::int64_t> seconds = UnixTimeOf(text);
    if (!seconds)
        return Refused(InspectorRefusal::Malformed);
    // A 32-bit time ends at 2038-01-19 03:14:07; one second more is refused rather than wrapped
    // round to 1901. Unix64 needs no such test, as four-digit years fit easily.
    if (row == InspectorRow::Unix32 && (*seconds > std::numeric_limits<std::int32_t>::max() ||
                                        *seconds < std::numeric_limits<std::int32_t>::min()))
        return Refused(InspectorRefusal::OutOfRange);
    return {BytesOf(static_cast<std::uint64_t>(*seconds), SizeOf(row)), InspectorRefusal::None};
}

} // namespace bytegrid
