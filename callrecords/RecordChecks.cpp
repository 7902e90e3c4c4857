/*
 * Judges a call record by the characters of its fields and names what is wrong with it. IsSound
 * first tests the rules on eight bytes at a time, and only a record it refuses is walked field by
 * field to find which rule each field breaks. Problems travel as small codes in the caller's
 * array, and CheckRecord turns them into texts afterwards. Slots are classified separately: an
 * empty or left-out slot handed to FindRecordProblems is judged like any other record. No state is
 * kept between calls.
 */
#include "RecordChecks.h"

#include "PlainTranslation.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalo {

namespace {

bool IsDigit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

bool IsPrintable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}

std::span<const std::uint8_t> Field(RecordBytes record, int number) {
    // Field numbers count from 1, the array from 0; a number outside 1 to FieldCount would read
    // outside it.
    const RecordField at = RecordFields[number - 1];
    return record.subspan(at.offset, at.length);
}

bool AllDigits(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return IsDigit(b); });
}

// The two digits at `at` as a number.
int Pair(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Holds for digits only, so callers run AllDigits first: "31" gives 3 * 10 + 1.
    return (bytes[at] - '0') * 10 + (bytes[at + 1] - '0');
}

// The first broken rule decides, so "3213" is DayRange. No year is known here, and the day is held
// against 31 whatever the month: "3102" passes.
std::optional<ProblemKind> DateProblem(std::span<const std::uint8_t> f) {
    if (!AllDigits(f))
        return ProblemKind::NotDate;
    const int day = Pair(f, 0);
    const int month = Pair(f, 2);
    if (day < 1 || day > 31)
        return ProblemKind::DayRange;
    if (month < 1 || month > 12)
        return ProblemKind::MonthRange;
    return std::nullopt;
}

// A duration has no limit on its hours: "250000" is sound as a duration and HourRange as a time.
std::optional<ProblemKind> TimeProblem(std::span<const std::uint8_t> f, bool duration) {
    if (!AllDigits(f))
        return duration ? ProblemKind::NotDuration : ProblemKind::NotTime;
    if (!duration && Pair(f, 0) > 23)
        return ProblemKind::HourRange;
    if (Pair(f, 2) > 59)
        return ProblemKind::MinuteRange;
    if (Pair(f, 4) > 59)
        return ProblemKind::SecondRange;
    return std::nullopt;
}

} // namespace

SlotKind ClassifySlot(RecordBytes raw, RecordBytes translated) {
    // An empty slot starts with a zero byte as read or a space after translation.
    if (raw[0] != 0 && translated[0] != ' ')
        return translated[0] == 'F' ? SlotKind::LeftOut : SlotKind::Record;
    if (std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0; }))
        return SlotKind::Empty;
    bool blank = true;
    // The binary field holds no characters, so a slot of spaces is empty whatever bytes stand
    // there.
    for (std::size_t i = 0; i < RecordSize && blank; ++i) {
        if (i < BinaryFieldOffset || i >= BinaryFieldOffset + BinaryFieldSize)
            blank = translated[i] == ' ';
    }
    if (blank)
        return SlotKind::Empty;
    return translated[0] == 'F' ? SlotKind::LeftOut : SlotKind::Record;
}

bool HoldsRecord(const std::uint8_t* raw, const TranslationTable* table) {
    // One translated byte settles most slots. The test below must match the one at the head of
    // ClassifySlot, or the two would disagree.
    const std::uint8_t first = table != nullptr ? (*table)[raw[0]] : raw[0];
    if (raw[0] != 0 && first != ' ')
        return first != 'F';
    std::array<std::uint8_t, RecordSize> translated;
    // Translating the binary field as well does no harm: ClassifySlot looks at those bytes only in
    // `raw`.
    for (std::size_t i = 0; i < RecordSize; ++i)
        translated[i] = table != nullptr ? (*table)[raw[i]] : raw[i];
    return ClassifySlot(RecordBytes(raw, RecordSize), translated) == SlotKind::Record;
}

namespace {

// Eight bytes at a time (SWAR): whether any byte is below n, or above n.
constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;
// Only zero or not zero counts, since a borrow can also mark the byte above a low one. With n =
// 0x20, byte 0x1F wraps to 0xFF and keeps its high bit; `~x` drops bytes from 0x80 up.
constexpr std::uint64_t AnyBelow(std::uint64_t x, std::uint64_t n) { // n ≤ 128
    return (x - Ones * n) & ~x & Highs;
}
// Adding 127 - n lifts a byte above n to at least 0x80: for n = '9' (57), ':' is 58 + 70 = 128.
// Bytes from 0x80 up are caught by `| x`, so a carry out of them changes nothing.
constexpr std::uint64_t AnyAbove(std::uint64_t x, std::uint64_t n) { // n ≤ 127
    return ((x + Ones * (127 - n)) | x) & Highs;
}
std::uint64_t Word(const std::uint8_t* p) {
    // memcpy, because the offsets used need not be aligned for a 64-bit load.
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
std::uint64_t NotPrintable8(const std::uint8_t* p) {
    const std::uint64_t x = Word(p);
    return AnyBelow(x, 0x20) | AnyAbove(x, 0x7E);
}
std::uint64_t NotDigit8(std::uint64_t x) {
    return AnyBelow(x, '0') | AnyAbove(x, '9');
}
// "F" bytes as "0", so that digits or "F" pass as digits.
std::uint64_t FAsZero(std::uint64_t x) {
    constexpr std::uint64_t Fs = Ones * 'F';
    constexpr std::uint64_t Low7 = Ones * 0x7F;
    const std::uint64_t t = x ^ Fs;
    // A byte of t is zero just where x holds "F"; any other value ends with its high bit set. No
    // sum carries into the next byte, so isF is exact per byte, as it must be for a mask that
    // rewrites x.
    const std::uint64_t isF = ~(((t & Low7) + Low7) | t | Low7);
    const std::uint64_t mask = (isF >> 7) * 0xFF;
    return (x & ~mask) | (Ones * '0' & mask);
}

// The rules at once, for the common case of a sound record; no text is made.
bool IsSound(const std::uint8_t* r) {
    // Failures are gathered first and tested once, before the digits are read as numbers.
    // FindRecordProblems returns 0 on this answer alone, so a rule changed here must change there
    // too.
    std::uint64_t bad = 0;
    // The last word starts at 47 so as to end at byte 54; reading byte 47 twice does no harm.
    for (std::size_t at : {0, 8, 16, 24, 32, 40, 47}) // bytes 0 to 54
        bad |= NotPrintable8(r + at);
    // Values below 0x20 wrap round to large ones, so one comparison covers both ends: 0x7E gives
    // 0x5E and passes.
    bad |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(r[RecordSize - 1] - 0x20) > 0x5E);
    for (std::size_t at : {4, 12, 19}) // fields 3 and 4: bytes 4 to 26
        bad |= NotDigit8(FAsZero(Word(r + at)));
    for (std::size_t at : {27, 35}) // fields 5, 6 and 7: bytes 27 to 42
        bad |= NotDigit8(Word(r + at));
    if (bad != 0)
        return false;
    const auto pair = [r](std::size_t at) {
        return (r[at] - '0') * 10 + (r[at + 1] - '0');
    };
    const int day = pair(27);
    const int month = pair(29);
    // Field 7's hours, at byte 37, are not compared, as a duration may pass 23 hours.
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && pair(31) <= 23 && pair(33) <= 59 &&
           pair(35) <= 59 && pair(39) <= 59 && pair(41) <= 59;
}

// Bit i set where byte i of the record is outside printable ASCII.
std::uint64_t UnprintableBytes(const std::uint8_t* r) {
#if defined(__SSE2__)
    // Printable bytes, 0x20 to 0x7E, moved by 0x60 are the signed bytes up to -34.
    const __m128i shift = _mm_set1_epi8(0x60);
    // The sum wraps: 0x20 becomes -128, 0x7E -34, 0x7F -33 and 0x1F 127, so one signed comparison
    // finds the bytes on either side.
    const __m128i limit = _mm_set1_epi8(-34);
    const auto mask16 = [&](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at));
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(bytes, shift), limit))));
    };
    // Bytes 0 to 47, then 44 to 59 without the four already seen.
    return mask16(0) | mask16(16) << 16 | mask16(32) << 32 | (mask16(44) >> 4) << 48;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < RecordSize; ++i)
        mask |= static_cast<std::uint64_t>(!IsPrintable(r[i])) << i;
    return mask;
#endif
}

} // namespace

std::string ProblemCode::Reason() const {
    switch (kind) {
    case ProblemKind::NotPrintable: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        return platform::Format(platform::Tr("RecordChecks", "непечатаемый байт %1"), {hex});
    }
    case ProblemKind::DigitsAndF:
        return platform::Tr("RecordChecks", "допустимы только цифры и F");
    case ProblemKind::NotDate:
        return platform::Tr("RecordChecks", "не дата: нужны четыре цифры ДДММ");
    case ProblemKind::DayRange:
        return platform::Tr("RecordChecks", "день вне 01–31");
    case ProblemKind::MonthRange:
        return platform::Tr("RecordChecks", "месяц вне 01–12");
    case ProblemKind::NotTime:
        return platform::Tr("RecordChecks", "не время: нужны шесть цифр ЧЧММСС");
    case ProblemKind::NotDuration:
        return platform::Tr("RecordChecks", "не длительность: нужны шесть цифр ЧЧММСС");
    case ProblemKind::HourRange:
        return platform::Tr("RecordChecks", "часы вне 00–23");
    case ProblemKind::MinuteRange:
        return platform::Tr("RecordChecks", "минуты вне 00–59");
    case ProblemKind::SecondRange:
        return platform::Tr("RecordChecks", "секунды вне 00–59");
    }
    return {};
}

std::size_t FindRecordProblems(RecordBytes translated, RecordProblemCodes& found) {
    if (IsSound(translated.data()))
        return 0;
    const std::uint64_t unprintable = UnprintableBytes(translated.data());
    std::size_t count = 0;
    for (int number = 1; number <= static_cast<int>(FieldCount); ++number) {
        if (number == BinaryField)
            continue;
        const RecordField at = RecordFields[number - 1];
        // The field's own bits: offset 4 and length 3 would give ((1 << 3) - 1) << 4 = 0x70.
        const std::uint64_t bad =
            unprintable & (((std::uint64_t{1} << at.length) - 1) << at.offset);
        // Fields outside 3 to 7 have no rule beyond printable characters.
        if (bad == 0 && (number < 3 || number > 7))
            continue;
        const std::span<const std::uint8_t> f = Field(translated, number);
        std::optional<ProblemKind> kind;
        if (bad != 0)
            kind = ProblemKind::NotPrintable;
        else if ((number == 3 || number == 4) &&
                 !std::all_of(f.begin(), f.end(),
                              [](std::uint8_t b) { return IsDigit(b) || b == 'F'; }))
            kind = ProblemKind::DigitsAndF;
        else if (number == 5)
            kind = DateProblem(f);
        else if (number == 6 || number == 7)
            kind = TimeProblem(f, number == 7);
        // `bad` counts positions in the record, not the field, so its lowest set bit indexes
        // `translated` directly. Entries of `found` past the count are left as they were.
        if (kind)
            found[count++] = {number, *kind,
                              bad != 0 ? translated[static_cast<std::size_t>(std::countr_zero(bad))]
                                       : std::uint8_t{0}};
    }
    return count;
}

std::vector<RecordProblem> CheckRecord(RecordBytes translated) {
    RecordProblemCodes found;
    const std::size_t count = FindRecordProblems(translated, found);
    std::vector<RecordProblem> problems;
    problems.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        problems.push_back({found[i].field, found[i].Reason()});
    return problems;
}

std::optional<RecordProblem>
CheckHeader(std::span<const std::uint8_t, BlockHeaderSize> translated) {
    const auto bad = std::find_if_not(translated.begin(), translated.end(), IsPrintable);
    if (bad == translated.end())
        return std::nullopt;
    return RecordProblem{
        0, platform::Format(platform::Tr("RecordChecks", "заголовок: %1"),
                            {ProblemCode{0, ProblemKind::NotPrintable, *bad}.Reason()})};
}

std::string RecordDate(RecordBytes translated) {
    // Copied without a check: "3112" becomes "31/12", and characters that are not digits come
    // through as they stand.
    const std::span<const std::uint8_t> f = Field(translated, 5);
    return {static_cast<char>(f[0]), static_cast<char>(f[1]), '/', static_cast<char>(f[2]),
            static_cast<char>(f[3])};
}

std::optional<int> RecordHour(RecordBytes translated) {
    const std::span<const std::uint8_t> f = Field(translated, 6);
    // A problem in the minutes or seconds costs the hour too: "126000" gives nothing, though 12 is
    // in range.
    if (TimeProblem(f, false) || !IsPrintable(f[0]))
        return std::nullopt;
    return Pair(f, 0);
}

} // namespace orvalo
