#include "RecordChecks.h"

#include <algorithm>
#include <cstdio>

namespace orvalo {

namespace {

bool IsDigit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

bool IsPrintable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}

std::span<const std::uint8_t> Field(RecordBytes record, int number) {
    const RecordField at = RecordFields[number - 1];
    return record.subspan(at.offset, at.length);
}

bool AllDigits(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), IsDigit);
}

// The two digits at `at` as a number.
int Pair(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (bytes[at] - '0') * 10 + (bytes[at + 1] - '0');
}

std::string NotPrintable(std::uint8_t b) {
    char text[40];
    std::snprintf(text, sizeof text, "непечатаемый байт 0x%02X", b);
    return text;
}

std::optional<std::string> DateProblem(std::span<const std::uint8_t> f) {
    if (!AllDigits(f))
        return "не дата: нужны четыре цифры ДДММ";
    const int day = Pair(f, 0);
    const int month = Pair(f, 2);
    if (day < 1 || day > 31)
        return "день вне 01–31";
    if (month < 1 || month > 12)
        return "месяц вне 01–12";
    return std::nullopt;
}

std::optional<std::string> TimeProblem(std::span<const std::uint8_t> f, bool duration) {
    if (!AllDigits(f))
        return duration ? "не длительность: нужны шесть цифр ЧЧММСС"
                        : "не время: нужны шесть цифр ЧЧММСС";
    if (!duration && Pair(f, 0) > 23)
        return "часы вне 00–23";
    if (Pair(f, 2) > 59)
        return "минуты вне 00–59";
    if (Pair(f, 4) > 59)
        return "секунды вне 00–59";
    return std::nullopt;
}

} // namespace

SlotKind ClassifySlot(RecordBytes raw, RecordBytes translated) {
    if (std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0; }))
        return SlotKind::Empty;
    bool blank = true;
    for (std::size_t i = 0; i < RecordSize && blank; ++i) {
        if (i < BinaryFieldOffset || i >= BinaryFieldOffset + BinaryFieldSize)
            blank = translated[i] == ' ';
    }
    if (blank)
        return SlotKind::Empty;
    return translated[0] == 'F' ? SlotKind::LeftOut : SlotKind::Record;
}

std::vector<RecordProblem> CheckRecord(RecordBytes translated) {
    std::vector<RecordProblem> problems;
    for (int number = 1; number <= static_cast<int>(FieldCount); ++number) {
        if (number == BinaryField)
            continue;
        const std::span<const std::uint8_t> f = Field(translated, number);
        const auto bad = std::find_if_not(f.begin(), f.end(), IsPrintable);
        std::optional<std::string> reason;
        if (bad != f.end())
            reason = NotPrintable(*bad);
        else if ((number == 3 || number == 4) &&
                 !std::all_of(f.begin(), f.end(),
                              [](std::uint8_t b) { return IsDigit(b) || b == 'F'; }))
            reason = "допустимы только цифры и F";
        else if (number == 5)
            reason = DateProblem(f);
        else if (number == 6 || number == 7)
            reason = TimeProblem(f, number == 7);
        if (reason)
            problems.push_back({number, std::move(*reason)});
    }
    return problems;
}

std::optional<RecordProblem>
CheckHeader(std::span<const std::uint8_t, BlockHeaderSize> translated) {
    const auto bad = std::find_if_not(translated.begin(), translated.end(), IsPrintable);
    if (bad == translated.end())
        return std::nullopt;
    return RecordProblem{0, "заголовок: " + NotPrintable(*bad)};
}

std::string RecordDate(RecordBytes translated) {
    const std::span<const std::uint8_t> f = Field(translated, 5);
    return {static_cast<char>(f[0]), static_cast<char>(f[1]), '/', static_cast<char>(f[2]),
            static_cast<char>(f[3])};
}

std::optional<int> RecordHour(RecordBytes translated) {
    const std::span<const std::uint8_t> f = Field(translated, 6);
    if (TimeProblem(f, false) || !IsPrintable(f[0]))
        return std::nullopt;
    return Pair(f, 0);
}

} // namespace orvalo
