#pragma once

// Columns of call records built straight from their bytes, for bulk readers that hand arrays on
// rather than an object per cell: block and record numbers and offsets as integers, each field's
// texts (as the formatted layout and the CSV output write them) as categories — a code per row
// into the list of the field's distinct texts, each text made once — the check's reasons the
// same way, and times and dates as nanoseconds. Plain C++.

#include "CallRecords.h"
#include "LargePages.h"
#include "NumberPrivacy.h"
#include "RecordTable.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

enum class TypedColumn : std::size_t {
    Block,
    Record,
    Offset,
    FirstField, // f1 … f14 follow
    Problems = FirstField + FieldCount,
    Damaged,
    F6Time,
    F7Time,
    Date,
    Start,
};
inline constexpr std::size_t TypedColumnCount = static_cast<std::size_t>(TypedColumn::Start) + 1;

// The columns' names, in their order: block, record, offset, f1 … f14, problems, damaged,
// f6_time, f7_time, date, start.
[[nodiscard]] const std::array<std::string_view, TypedColumnCount>& TypedColumnNames();

// A column's memory: the large blocks given back to the system as soon as they are freed, so
// that the objects made from a column can take their place.
template <typename T>
using ColumnVector = std::vector<T, platform::MappedAllocator<T>>;

// A time or date that the fields do not give.
inline constexpr std::int64_t NotATime = std::numeric_limits<std::int64_t>::min();

// Nanoseconds since 00:00:00 of "HHMMSS" (six characters); hours past 23 only for a
// `duration`. NotATime when they are no such time.
[[nodiscard]] std::int64_t TimeOfDigits(const std::uint8_t* digits, bool duration);
// Nanoseconds since 1970-01-01 of day "DDMM" (four characters) of `year`; NotATime when it is
// no such day.
[[nodiscard]] std::int64_t DateOfDigits(const std::uint8_t* digits, int year);

// One column's texts as categories. The distinct texts are kept end to end in one string and
// found again through an open-addressed table of their hashes and codes, which holds a short
// text itself: a row costs a look-up that touches a line or two of memory, and no allocation of
// its own.
class CategoryColumn {
public:
    // Texts of code page 1251, as the formatted layout writes them, or of UTF-8.
    explicit CategoryColumn(bool utf8 = false)
        : utf8_(utf8) {}

    // Makes room for codes of up to `rows` rows at once, so that they are never copied to grow.
    void Reserve(std::size_t rows);
    // Adds a row holding `text`.
    void Add(std::string_view text);
    // Adds a row for each of `texts`, their places in the table fetched into the cache first:
    // the look-ups of a block's rows wait for memory side by side.
    void AddAll(std::span<const std::string_view> texts);
    // The rows' codes in the narrowest integer that holds them as pandas has it (8 bits under
    // 127 texts, 16 under 32767, else 32), widened as texts come: only one of them is in use.
    [[nodiscard]] int CodeBytes() const { return codeBytes_; }
    [[nodiscard]] ColumnVector<std::int8_t>& Codes8() { return codes8_; }
    [[nodiscard]] ColumnVector<std::int16_t>& Codes16() { return codes16_; }
    [[nodiscard]] ColumnVector<std::int32_t>& Codes32() { return codes32_; }
    // The code of row `row`, whatever its width.
    [[nodiscard]] std::int32_t Code(std::size_t row) const;
    [[nodiscard]] std::size_t Count() const { return starts_.size() - 1; }
    // Lets go of what finding a text again takes, once every row is in: the texts and codes
    // stay.
    // (Assigning `{}` would keep the memory: it assigns an empty list.)
    void Seal() { table_ = ColumnVector<Place>(); }
    // Lets go of the texts too, once they have been taken.
    void Release() {
        texts_ = ColumnVector<char>();
        starts_ = ColumnVector<std::size_t>(1, 0);
    }
    // The distinct text of `code` as UTF-8; codes count from 0 in the order first met.
    [[nodiscard]] std::string Category(std::size_t code) const;
    // The same without a copy when it is UTF-8 as it stands (UTF-8 texts, or code page 1251
    // ones of ASCII only); nothing otherwise.
    [[nodiscard]] std::optional<std::string_view> CategoryAsIs(std::size_t code) const;

private:
    [[nodiscard]] std::string_view Text(std::size_t code) const {
        return {texts_.data() + starts_[code], starts_[code + 1] - starts_[code]};
    }
    void Grow();
    // Adds a row holding `text`, of `hash`; `shortText` is the text as a place holds it, when
    // it is short enough.
    void Add(std::string_view text, std::uint64_t hash,
             const std::array<std::uint64_t, 2>& shortText);
    // The first place to look for a text whose hash's top half is `top`.
    [[nodiscard]] std::size_t Home(std::uint32_t top) const {
        return static_cast<std::size_t>(bits_ == 0 ? 0 : top >> (32 - bits_));
    }

    // A place of the table: a text's hash (its top half), its code + 1 (0: free) and, when it is
    // short enough, the text itself, so that most look-ups read nothing else.
    struct Place {
        std::uint32_t hash = 0;
        std::uint32_t code = 0;
        // A short text as two words: its length in the first byte, the text after it, zeros
        // to the end; a longer one's length byte is 0xFF.
        std::array<std::uint64_t, 2> shortText{};
    };
    static constexpr std::size_t Inline = 15;

    ColumnVector<Place> table_;
    int bits_ = 0;             // the table holds 2^bits_ places
    ColumnVector<char> texts_; // every distinct text, end to end
    ColumnVector<std::size_t> starts_ = {0};
    void Push(std::size_t code);

    ColumnVector<std::int8_t> codes8_;
    ColumnVector<std::int16_t> codes16_;
    ColumnVector<std::int32_t> codes32_;
    int codeBytes_ = 1;
    std::size_t reserved_ = 0;
    bool utf8_;
};

struct ColumnChoice {
    std::bitset<TypedColumnCount> wanted;
    std::optional<int> year;                  // for the date and the start
    bool skipped = false;                     // slots left out (field 1 "F") too
    const TranslationTable* ebcdic = nullptr; // null: the records are ASCII
    NumberPrivacy privacy;

    [[nodiscard]] bool Wants(TypedColumn column) const {
        return wanted.test(static_cast<std::size_t>(column));
    }
};

// Builds the chosen columns from whole blocks, a run at a time.
class RecordColumnsBuilder {
public:
    explicit RecordColumnsBuilder(ColumnChoice choice);

    // Makes room for up to `rows` rows at once. Pages of room not filled cost no memory: the
    // columns' large blocks are mappings of their own.
    void Reserve(std::size_t rows);
    // The slots of `count` whole blocks at `bytes`, the first of them slot `firstSlot` of its
    // file.
    void AddBlocks(const std::uint8_t* bytes, std::size_t count, std::int64_t firstSlot);
    [[nodiscard]] std::size_t Rows() const { return rows_; }

    // The columns built (those not chosen stay empty).
    ColumnVector<std::uint32_t> blocks;
    ColumnVector<std::uint8_t> records;
    ColumnVector<std::int64_t> offsets;
    std::array<CategoryColumn, FieldCount> fields;
    CategoryColumn problems{true}; // the reasons are UTF-8
    ColumnVector<std::uint8_t> damaged;
    ColumnVector<std::int64_t> f6Time;
    ColumnVector<std::int64_t> f7Time;
    ColumnVector<std::int64_t> dates;
    ColumnVector<std::int64_t> starts;

private:
    void AddTexts(std::size_t rows);

    ColumnChoice choice_;
    NumberHider hider_;
    // The rows of the block in hand, formatted, before their texts go to the columns.
    static constexpr std::size_t BatchRows = 8 * RecordsPerBlock;
    std::array<ByteBuffer, BatchRows> lines_;
    std::array<std::array<std::string_view, FieldCount>, BatchRows> fields_{};
    std::array<std::string, BatchRows> problems_;
    std::array<bool, BatchRows> damaged_{};
    std::size_t batched_ = 0; // rows formatted, their texts not yet in the columns
    bool anyField_ = false;
    bool anyText_ = false; // a field's text or the problems are wanted: the row is decoded
    std::size_t rows_ = 0;
};

} // namespace orvalo
