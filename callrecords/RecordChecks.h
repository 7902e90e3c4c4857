#pragma once

// Whether a call record is sound, judged on its characters after translation to ASCII. Slots
// that the formatted layout leaves out (field 1 "F") and empty slots are told apart and not
// checked further; any other record has a problem when a character field holds a byte outside
// printable ASCII, fields 3 and 4 hold anything but digits and "F", field 5 is not a date DDMM,
// field 6 not a time HHMMSS, or field 7 not a duration HHMMSS with minutes and seconds below 60.

#include "CallRecords.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

using RecordBytes = std::span<const std::uint8_t, RecordSize>;

enum class SlotKind { Record, LeftOut, Empty };

// `raw` as read, `translated` after translation (the same bytes for ASCII input). Empty: all
// bytes 0x00 as read, or every character byte a space after translation.
[[nodiscard]] SlotKind ClassifySlot(RecordBytes raw, RecordBytes translated);
// Whether the slot `raw` (as read) holds a record, its characters translated by `table` (null:
// they stand as read): ClassifySlot, translating the whole slot only where its first byte
// leaves it open.
[[nodiscard]] bool HoldsRecord(const std::uint8_t* raw, const TranslationTable* table);

struct RecordProblem {
    int field = 0; // 1 to 14; 0 for the block header
    std::string reason;
    friend bool operator==(const RecordProblem&, const RecordProblem&) = default;
};

enum class ProblemKind : std::uint8_t {
    NotPrintable, // a byte outside printable ASCII
    DigitsAndF,
    NotDate,
    DayRange,
    MonthRange,
    NotTime,
    NotDuration,
    HourRange,
    MinuteRange,
    SecondRange
};

// A problem without its text, which is made only where it is shown.
struct ProblemCode {
    int field = 0;
    ProblemKind kind = ProblemKind::NotPrintable;
    std::uint8_t byte = 0; // the first unprintable byte, for NotPrintable
    [[nodiscard]] std::string Reason() const;
};

using RecordProblemCodes = std::array<ProblemCode, FieldCount>;

// The record's problems into `found`, at most one per field, in field order; their count.
std::size_t FindRecordProblems(RecordBytes translated, RecordProblemCodes& found);

// The record's problems, at most one per field, in field order.
[[nodiscard]] std::vector<RecordProblem> CheckRecord(RecordBytes translated);

// A block header's problem: a byte outside printable ASCII.
[[nodiscard]] std::optional<RecordProblem>
CheckHeader(std::span<const std::uint8_t, BlockHeaderSize> translated);

// Field 5 as the formatted layout shows it: "DD/MM".
[[nodiscard]] std::string RecordDate(RecordBytes translated);
// The hour of field 6 (0 to 23), when field 6 is a sound time.
[[nodiscard]] std::optional<int> RecordHour(RecordBytes translated);

} // namespace orvalo
