/*
 * Turns whole blocks of call records into column arrays. AddBlocks translates each slot, pushes
 * numbers and times straight into their columns and leaves the texts waiting in a batch; AddTexts
 * empties the batch one column at a time into CategoryColumn, which keeps each distinct text once
 * and a code per row. The text columns therefore lag behind the others inside AddBlocks and catch
 * up before it returns. Look-ups go through a hash table that must keep a free place, so room is
 * made before a search starts. Reserve belongs before the first row, Seal and Release after the
 * last.
 */
#include "RecordColumns.h"

#include "CivilDays.h"
#include "RecordChecks.h"
#include "RecordRows.h"
#include "RecordTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <span>

namespace orvalo {

namespace {

// Nanoseconds, typed as 64 bits so that a product with an int is worked out in 64 bits too.
constexpr std::int64_t Second = 1'000'000'000;
constexpr std::int64_t Day = 86'400 * Second;

int Digit(std::uint8_t c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Two digits as a number; -1 when they are not both digits.
int Pair(const std::uint8_t* at) {
    const int high = Digit(at[0]);
    const int low = Digit(at[1]);
    return high < 0 || low < 0 ? -1 : high * 10 + low;
}

// A text of up to 15 bytes as two words: its length, then its bytes, then zeros; a longer one
// as 0xFF and zeros.
std::array<std::uint64_t, 2> ShortText(std::string_view text) {
    std::array<char, 16> bytes{};
    // The length byte keeps apart texts that differ only in zeros at the end. It is at most 15 for
    // a short text, which so never looks like a long one; the long ones all share the same two
    // words.
    if (text.size() > 15) {
        bytes[0] = static_cast<char>(0xFF);
    } else {
        bytes[0] = static_cast<char>(text.size());
        std::memcpy(bytes.data() + 1, text.data(), text.size());
    }
    std::array<std::uint64_t, 2> words;
    std::memcpy(words.data(), bytes.data(), sizeof words);
    return words;
}

// A hash of a text, its top bits the best mixed: of the two words of a short one.
std::uint64_t TextHash(std::string_view text, const std::array<std::uint64_t, 2>& shortText) {
    // Equal texts have equal lengths and so take the same branch. Codes follow the order in which
    // texts first come, so the choice of hash does not change them.
    if (text.size() > 15)
        return std::hash<std::string_view>{}(text);
    std::uint64_t h = (shortText[0] ^ 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
    h ^= std::rotl(shortText[1] * 0x94D049BB133111EBULL, 31);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

} // namespace

const std::array<std::string_view, TypedColumnCount>& TypedColumnNames() {
    // Each name stands at the value of its TypedColumn. A name left out would shift the later ones
    // and leave the last empty, without a compile error.
    static const std::array<std::string_view, TypedColumnCount> names = {
        "block", "record",   "offset",  "f1",      "f2",      "f3",   "f4",   "f5",
        "f6",    "f7",       "f8",      "f9",      "f10",     "f11",  "f12",  "f13",
        "f14",   "problems", "damaged", "f6_time", "f7_time", "date", "start"};
    return names;
}

std::int64_t TimeOfDigits(const std::uint8_t* digits, bool duration) {
    const int hours = Pair(digits);
    const int minutes = Pair(digits + 2);
    const int seconds = Pair(digits + 4);
    // Pair's -1 is ruled out before any arithmetic. "250000" is 90,000 seconds as a duration and
    // NotATime as a time of day.
    if (hours < 0 || minutes < 0 || seconds < 0 || minutes > 59 || seconds > 59 ||
        (!duration && hours > 23))
        return NotATime;
    return ((hours * 60 + minutes) * 60 + seconds) * Second;
}

std::int64_t DateOfDigits(const std::uint8_t* digits, int year) {
    const int day = Pair(digits);
    const int month = Pair(digits + 2);
    // The month is settled before DaysInMonth is asked about it; Pair's -1 and "00" fail here as
    // well. "2902" is a day in 2024 and NotATime in 2023.
    if (day < 1 || month < 1 || month > 12 ||
        day > static_cast<int>(platform::DaysInMonth(year, static_cast<unsigned>(month))))
        return NotATime;
    // Nanoseconds in 64 bits reach from 1677 to 2262, so `year` has to lie between those.
    return platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
           Day;
}

void CategoryColumn::Add(std::string_view text) {
    // Growing at three quarters full keeps a free place, without which the search in the private
    // Add might not end: 64 places grow at 48 texts. After Seal the table is empty, and a row
    // added then would give a text already held a second code.
    if (table_.empty() || 4 * Count() >= 3 * table_.size())
        Grow();
    const std::array<std::uint64_t, 2> shortText = ShortText(text);
    Add(text, TextHash(text, shortText), shortText);
}

void CategoryColumn::AddAll(std::span<const std::string_view> texts) {
    // Makes room as though each of the texts were new, so the table stays where it is while its
    // places are being fetched, and the private Add need not check for room.
    while (table_.empty() || 4 * (Count() + texts.size()) >= 3 * table_.size())
        Grow();
    // Each place fetched a few texts ahead of its look-up.
    constexpr std::size_t Ahead = 8;
    std::array<std::uint64_t, 8 * RecordsPerBlock> hashes;
    std::array<std::array<std::uint64_t, 2>, 8 * RecordsPerBlock> shortTexts;
    for (std::size_t start = 0; start < texts.size(); start += hashes.size()) {
        const std::size_t count = std::min(hashes.size(), texts.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            shortTexts[i] = ShortText(texts[start + i]);
            hashes[i] = TextHash(texts[start + i], shortTexts[i]);
        }
        for (std::size_t i = 0; i < std::min(Ahead, count); ++i)
            __builtin_prefetch(&table_[Home(hashes[i] >> 32)]);
        // While text i is looked up, the place for text i + 8 is on its way; the loop above covers
        // the first eight, which have no look-up that far ahead of them.
        for (std::size_t i = 0; i < count; ++i) {
            if (i + Ahead < count)
                __builtin_prefetch(&table_[Home(hashes[i + Ahead] >> 32)]);
            Add(texts[start + i], hashes[i], shortTexts[i]);
        }
    }
}

void CategoryColumn::Add(std::string_view text, std::uint64_t hash,
                         const std::array<std::uint64_t, 2>& shortText) {
    const std::uint64_t mask = table_.size() - 1;
    const auto top = static_cast<std::uint32_t>(hash >> 32);
    const bool inlined = text.size() <= Inline;
    // Searches place by place from the text's home, wrapping at the end. Places are not freed one
    // by one, so the first free one proves that the text is not held yet.
    for (std::uint64_t at = Home(top);; at = (at + 1) & mask) {
        Place& place = table_[at];
        if (place.code == 0) {
            // Taken before starts_ grows, Count is the new text's code, and starts_[code] already
            // marks where it begins. The characters are copied, so the caller may reuse its buffer
            // afterwards.
            const std::size_t code = Count();
            texts_.insert(texts_.end(), text.begin(), text.end());
            starts_.push_back(texts_.size());
            place.hash = top;
            place.code = static_cast<std::uint32_t>(code + 1);
            place.shortText = shortText;
            Push(code);
            return;
        }
        if (place.hash != top)
            continue;
        // Word by word: std::array's comparison goes through memcmp.
        const bool same = place.shortText[0] == shortText[0] &&
                          place.shortText[1] == shortText[1] &&
                          (inlined || Text(place.code - 1) == text);
        if (same) {
            Push(place.code - 1);
            return;
        }
    }
}

void CategoryColumn::Reserve(std::size_t rows) {
    // Kept for Push, which has to make the same room again when the codes move to a wider vector.
    reserved_ = rows;
    switch (codeBytes_) {
    case 1:
        codes8_.reserve(rows);
        break;
    case 2:
        codes16_.reserve(rows);
        break;
    default:
        codes32_.reserve(rows);
    }
}

void CategoryColumn::Push(std::size_t code) {
    // Moves the codes so far, in row order, to the wider vector and then frees the narrow one's
    // memory.
    const auto widened = [this](auto& from, auto& to) {
        to.reserve(std::max(reserved_, from.size()));
        to.assign(from.begin(), from.end());
        from = std::decay_t<decltype(from)>();
    };
    // Add extends starts_ before it calls this, so Count includes a new text. The 127th text, code
    // 126, therefore moves the codes to 16 bits before it is stored, and the 32767th moves them to
    // 32.
    if (codeBytes_ == 1 && Count() >= 127) {
        widened(codes8_, codes16_);
        codeBytes_ = 2;
    }
    if (codeBytes_ == 2 && Count() >= 32767) {
        widened(codes16_, codes32_);
        codeBytes_ = 4;
    }
    switch (codeBytes_) {
    case 1:
        codes8_.push_back(static_cast<std::int8_t>(code));
        break;
    case 2:
        codes16_.push_back(static_cast<std::int16_t>(code));
        break;
    default:
        codes32_.push_back(static_cast<std::int32_t>(code));
    }
}

std::int32_t CategoryColumn::Code(std::size_t row) const {
    return codeBytes_ == 1 ? codes8_[row] : codeBytes_ == 2 ? codes16_[row] : codes32_[row];
}

void CategoryColumn::Grow() {
    // A place's home is the top bits of its hash, which the place keeps: growing moves the
    // places without hashing a text again.
    ColumnVector<Place> old = std::move(table_);
    // The size is 64 or a doubling of it, so `mask` can wrap positions and Home can take leading
    // bits: with 64 places bits_ is 6, and a hash of 0xFC000000 goes to place 63.
    table_.assign(std::max<std::size_t>(old.size() * 2, 64), Place{});
    bits_ = std::bit_width(table_.size()) - 1;
    const std::uint64_t mask = table_.size() - 1;
    for (const Place& place : old) {
        if (place.code == 0)
            continue;
        // The texts held are distinct, so a free place is all that is sought and nothing is
        // compared.
        std::uint64_t at = Home(place.hash);
        while (table_[at].code != 0)
            at = (at + 1) & mask;
        table_[at] = place;
    }
}

std::optional<std::string_view> CategoryColumn::CategoryAsIs(std::size_t code) const {
    // The view points into texts_: adding a text may move it, and Release ends it. ASCII bytes are
    // the same in code page 1251 and UTF-8.
    const std::string_view text = Text(code);
    if (utf8_ || std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    return std::nullopt;
}

std::string CategoryColumn::Category(std::size_t code) const {
    return utf8_ ? std::string(Text(code)) : Utf8FromCp1251(Text(code));
}

// choice_ is declared before hider_ and so filled first; the privacy is read from there because
// the parameter has been moved from by then.
RecordColumnsBuilder::RecordColumnsBuilder(ColumnChoice choice)
    : choice_(std::move(choice))
    , hider_(choice_.privacy) {
    for (std::size_t f = 0; f < FieldCount; ++f)
        anyField_ =
            anyField_ || choice_.wanted.test(static_cast<std::size_t>(TypedColumn::FirstField) + f);
    anyText_ =
        anyField_ || choice_.Wants(TypedColumn::Problems) || choice_.Wants(TypedColumn::Damaged);
}

void RecordColumnsBuilder::Reserve(std::size_t rows) {
    const auto reserve = [&](TypedColumn column, auto& values) {
        if (choice_.Wants(column))
            values.reserve(rows);
    };
    reserve(TypedColumn::Block, blocks);
    reserve(TypedColumn::Record, records);
    reserve(TypedColumn::Offset, offsets);
    for (std::size_t f = 0; f < FieldCount; ++f) {
        if (choice_.wanted.test(static_cast<std::size_t>(TypedColumn::FirstField) + f))
            fields[f].Reserve(rows);
    }
    if (choice_.Wants(TypedColumn::Problems))
        problems.Reserve(rows);
    reserve(TypedColumn::Damaged, damaged);
    reserve(TypedColumn::F6Time, f6Time);
    reserve(TypedColumn::F7Time, f7Time);
    // Without a year AddBlocks adds nothing to these two columns, so they stay empty even when
    // chosen.
    if (choice_.year) {
        reserve(TypedColumn::Date, dates);
        reserve(TypedColumn::Start, starts);
    }
}

void RecordColumnsBuilder::AddBlocks(const std::uint8_t* bytes, std::size_t count,
                                     std::int64_t firstSlot) {
    const bool dated = choice_.year.has_value();
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
            const std::uint8_t* raw = bytes + b * BlockSize + BlockHeaderSize + r * RecordSize;
            std::array<std::uint8_t, RecordSize> translated;
            // Translation works on a copy, since the checks below need the bytes as read as well.
            std::copy_n(raw, RecordSize, translated.begin());
            if (choice_.ebcdic != nullptr)
                TranslateRecord(translated, *choice_.ebcdic);
            if (translated[0] == 'F' && !choice_.skipped)
                continue; // the formatted layout leaves it out
            // Counted by position in the file, not by rows, so slots left out do not shift the
            // numbers after them. Slot 0 is block 1, record 1.
            const std::int64_t slot =
                firstSlot + static_cast<std::int64_t>(b * RecordsPerBlock + r);
            ++rows_;
            if (choice_.Wants(TypedColumn::Block))
                blocks.push_back(static_cast<std::uint32_t>(slot / RecordsPerBlock + 1));
            if (choice_.Wants(TypedColumn::Record))
                records.push_back(static_cast<std::uint8_t>(slot % RecordsPerBlock + 1));
            if (choice_.Wants(TypedColumn::Offset))
                offsets.push_back(SlotOffset(slot));
            if (anyText_) {
                const RecordBytes rawBytes(raw, RecordSize);
                if (anyField_) {
                    // The numbers shown through the hider; the problems are the record's own.
                    std::array<std::uint8_t, RecordSize> shown = translated;
                    hider_.Apply(shown);
                    // Each waiting row has a line buffer of its own: fields_ holds only views,
                    // which must stay readable until AddTexts has copied the texts.
                    FormatRecordFields(lines_[batched_], shown, fields_[batched_]);
                }
                if (choice_.Wants(TypedColumn::Problems)) {
                    // The text answers for both columns, so the check is not run again for
                    // `damaged`.
                    problems_[batched_] = ProblemsText(rawBytes, translated);
                    damaged_[batched_] = !problems_[batched_].empty();
                } else if (choice_.Wants(TypedColumn::Damaged)) {
                    damaged_[batched_] = HasProblems(rawBytes, translated);
                }
                ++batched_;
            }
            const std::uint8_t* field5 = translated.data() + RecordFields[4].offset;
            const std::uint8_t* field6 = translated.data() + RecordFields[5].offset;
            const std::uint8_t* field7 = translated.data() + RecordFields[6].offset;
            const bool wantsStart = dated && choice_.Wants(TypedColumn::Start);
            // Worked out once for the two columns that use it.
            const std::int64_t time6 = choice_.Wants(TypedColumn::F6Time) || wantsStart
                                           ? TimeOfDigits(field6, false)
                                           : NotATime;
            if (choice_.Wants(TypedColumn::F6Time))
                f6Time.push_back(time6);
            if (choice_.Wants(TypedColumn::F7Time))
                f7Time.push_back(TimeOfDigits(field7, true));
            if (dated && (choice_.Wants(TypedColumn::Date) || wantsStart)) {
                const std::int64_t date = DateOfDigits(field5, *choice_.year);
                if (choice_.Wants(TypedColumn::Date))
                    dates.push_back(date);
                // NotATime is the smallest 64-bit number, and a sum with it could pass for a real
                // moment, so either half missing leaves the start missing. With "123000" the start
                // is the date plus 45,000 seconds.
                if (wantsStart)
                    starts.push_back(date == NotATime || time6 == NotATime ? NotATime
                                                                           : date + time6);
            }
        }
        // Empties the batch when another full block might not fit. Eight full blocks fill it
        // exactly; where slots are left out, more blocks go into one batch.
        if (batched_ + RecordsPerBlock > BatchRows) {
            AddTexts(batched_);
            batched_ = 0;
        }
    }
    // No row waits from one call to the next, so on return the text columns are as long as the
    // number columns.
    AddTexts(batched_);
    batched_ = 0;
}

void RecordColumnsBuilder::AddTexts(std::size_t rows) {
    std::array<std::string_view, BatchRows> texts;
    // `texts` holds one column's views at a time, so a run of look-ups stays within one table.
    const auto add = [&](CategoryColumn& column, const auto& textOf) {
        for (std::size_t r = 0; r < rows; ++r)
            texts[r] = textOf(r);
        column.AddAll(std::span(texts).first(rows));
    };
    for (std::size_t f = 0; f < FieldCount; ++f) {
        if (choice_.wanted.test(static_cast<std::size_t>(TypedColumn::FirstField) + f))
            add(fields[f], [&](std::size_t r) { return fields_[r][f]; });
    }
    if (choice_.Wants(TypedColumn::Problems))
        add(problems, [&](std::size_t r) { return std::string_view(problems_[r]); });
    // damaged_ is also filled when only the problems are wanted, so the choice is tested again
    // here.
    if (choice_.Wants(TypedColumn::Damaged)) {
        for (std::size_t r = 0; r < rows; ++r)
            damaged.push_back(damaged_[r] ? 1 : 0);
    }
}

} // namespace orvalo
