/*
 * Turns the records of a call-record file into table rows, numbered by slot, and filters, sorts,
 * finds and exports them. A slot counts records over the whole blocks of the file, and each read
 * turns it into a byte offset first. Passes over the whole file go through ForEachSlot, single
 * rows through ReadRow, and both end in the same formatted line, from which fields are cut by
 * fixed positions. FilterSlots gives a ShownSlots, SortSlots reorders it, and SortedRowFor then
 * searches it, which works only with the column and order it was sorted by.
 */
#include "RecordTable.h"

#include "CodePages.h"
#include "LargePages.h"
#include "PlainTranslation.h"
#include "ProcessResources.h"
#include "RadixSort.h"
#include "RecordChecks.h"
#include "RecordLines.h"
#include "Translate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <new>
#include <thread>

namespace orvalo {

namespace {

void FormatAnyRecord(ByteBuffer& line, std::span<const std::uint8_t, RecordSize> translated) {
    // The writer appends, while FieldOf counts from byte 0, so what the line held before has to go
    // first.
    line.Clear();
    if (translated[0] != 'F') {
        WriteFormattedRecord(line, CallRecord{translated}, {});
        return;
    }
    std::array<std::uint8_t, RecordSize> shown;
    std::copy(translated.begin(), translated.end(), shown.begin());
    shown[0] = '0'; // written as any other record, field 1 put back below
    WriteFormattedRecord(line, CallRecord{shown}, {});
    line.Bytes()[0] = 'F';
}

// Puts "; " between reasons but not before the first: two reasons "a" and "b" give "a; b", and no
// reasons give an empty text, which the filter reads as a row without problems.
std::string JoinedReasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) {
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    return text;
}

} // namespace

std::string ProblemsText(std::span<const std::uint8_t, RecordSize> raw,
                         std::span<const std::uint8_t, RecordSize> translated) {
    return JoinedReasons(ProblemReasons(raw, translated));
}

// Gives the same answer as asking whether ProblemReasons is empty, but builds no texts, which
// matters when a filter asks it for each record of a file. The two share the slot test and the
// search, so a change to one belongs in the other too.
bool HasProblems(std::span<const std::uint8_t, RecordSize> raw,
                 std::span<const std::uint8_t, RecordSize> translated) {
    if (ClassifySlot(raw, translated) != SlotKind::Record)
        return false;
    RecordProblemCodes codes;
    return FindRecordProblems(translated, codes) > 0;
}

namespace {

constexpr auto SlotsPerBlock = static_cast<std::int64_t>(RecordsPerBlock);
constexpr auto BlockBytes = static_cast<std::int64_t>(BlockSize);
// A pass reads this many blocks at a time: 512 KiB.
constexpr std::int64_t BlocksPerRun = 256;

// Where each field starts in a formatted line written without a separator.
constexpr std::array<std::size_t, FieldCount + 1> FieldStarts = [] {
    // Running sums of the widths: 0, 1, 4, 12, 27, 32 and so on up to 71. The one extra entry at
    // the end is the length of the line without its line end, and lets the end of field f be read
    // as the start of field f + 1.
    std::array<std::size_t, FieldCount + 1> starts{};
    for (std::size_t f = 0; f < FieldCount; ++f)
        starts[f + 1] = starts[f] + FormattedFieldWidths[f];
    return starts;
}();

// The index counts from 0, so index 4 is field 5, bytes 27 to 31. The result points into the
// line's own memory and holds only until the line is written again.
std::string_view FieldOf(const ByteBuffer& line, std::size_t index) {
    const auto view = line.View();
    return {reinterpret_cast<const char*>(view.data()) + FieldStarts[index],
            FormattedFieldWidths[index]};
}

// The formatted fields of a translated record, a record left out ("F") included, one line in
// `line` with no separator. The first byte of the line is field 1.
// Reads every slot of `first` to `last` in runs of whole blocks and hands each to `each` as
// read and as translated.
// Without `keepRaw`, the bytes as read are not kept apart: `each` is given the translated ones
// twice, which spares a copy of every byte.
template <typename Each>
void ForEachSlot(const TableSource& source, std::int64_t first, std::int64_t last, Each&& each,
                 const PassProgress& progress, bool keepRaw = true) {
    const std::int64_t total = last - first;
    std::vector<std::uint8_t> translated(static_cast<std::size_t>(BlocksPerRun * BlockBytes));
    std::vector<std::uint8_t> kept(keepRaw ? translated.size() : 0);
    // Without a separate copy both names mean one buffer, so the bytes "as read" are already
    // translated when the callback sees them. A callback that looks at the raw bytes must ask for
    // keepRaw.
    std::vector<std::uint8_t>& raw = keepRaw ? kept : translated;
    const ConversionMode mode = MakeMode(source.ebcdic ? AlcatelEbcdic : AlcatelAscii, TextOutput);
    for (std::int64_t slot = first; slot < last;) {
        const std::int64_t block = slot / SlotsPerBlock;
        // The end is rounded up to a whole block, so a range that stops inside a block still has
        // that block read in full. The range must therefore lie within the file's whole blocks.
        const std::int64_t blocks =
            std::min(BlocksPerRun, (last + SlotsPerBlock - 1) / SlotsPerBlock - block);
        const auto bytes = static_cast<std::size_t>(blocks * BlockBytes);
        source.read(block * BlockBytes, {raw.data(), bytes});
        if (keepRaw)
            std::memcpy(translated.data(), raw.data(), bytes);
        TranslateBlocks(translated.data(), static_cast<std::size_t>(blocks), mode);
        // The read covers whole blocks, but the slots handed out stop at the end of the range. The
        // inner loop moves the outer loop's own counter, so the next run starts at the first slot
        // of a new block.
        const std::int64_t end = std::min(last, (block + blocks) * SlotsPerBlock);
        for (; slot < end; ++slot) {
            // The buffer begins at the run's first block, so that block's place in the file is
            // taken off the slot's file offset. This also holds for a first slot in the middle of
            // a block.
            const auto at = static_cast<std::size_t>(SlotOffset(slot) - block * BlockBytes);
            each(slot, std::span<const std::uint8_t, RecordSize>(raw.data() + at, RecordSize),
                 std::span<const std::uint8_t, RecordSize>(translated.data() + at, RecordSize));
        }
        if (progress)
            progress(slot - first, total);
    }
}

// Lower case in code page 1251, for a whole byte at a time.
const std::array<std::uint8_t, 256>& FoldTable() {
    // Built at the first call and shared afterwards; the language makes this initialisation happen
    // once even when threads arrive together.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[static_cast<std::size_t>(b)] = platform::AnsiLower(static_cast<std::uint8_t>(b));
        return t;
    }();
    return table;
}

std::string Fold(std::string_view text) {
    const auto& fold = FoldTable();
    std::string folded(text);
    // The byte goes through an unsigned type before it serves as an index, because a plain char
    // above 0x7F may be negative.
    for (char& c : folded)
        c = static_cast<char>(fold[static_cast<std::uint8_t>(c)]);
    return folded;
}

// Only the haystack is folded here, byte by byte as it is compared, so the needle must have been
// through Fold already. An empty needle is found in any text.
bool ContainsFolded(std::string_view haystack, std::string_view foldedNeedle) {
    if (foldedNeedle.size() > haystack.size())
        return false;
    const auto& fold = FoldTable();
    // The length test above has to come first: with a longer needle this unsigned subtraction
    // would wrap round to a huge number.
    const std::size_t last = haystack.size() - foldedNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        std::size_t k = 0;
        while (k < foldedNeedle.size() && fold[static_cast<std::uint8_t>(haystack[i + k])] ==
                                              static_cast<std::uint8_t>(foldedNeedle[k]))
            ++k;
        if (k == foldedNeedle.size())
            return true;
    }
    return false;
}

// A filter made ready for a pass: the text folded once, the line formatted once per record.
class FilterTest {
public:
    // Keeps a reference to the filter, which must outlive the test, and a folded copy of its text.
    explicit FilterTest(const RowFilter& filter)
        : filter_(filter)
        , needle_(Fold(filter.text)) {}

    bool operator()(std::span<const std::uint8_t, RecordSize> raw,
                    std::span<const std::uint8_t, RecordSize> translated) {
        // The tests run from the cheapest to the dearest: one byte, then the record checks, and
        // only then the formatting of a line.
        if (!filter_.showLeftOut && translated[0] == 'F')
            return false;
        if (filter_.onlyProblems && !HasProblems(raw, translated))
            return false;
        // The line is formatted only when a date or a field text is to be looked at. Otherwise it
        // still holds an earlier record, so a new test that reads it has to be added to this
        // condition.
        const bool dates = filter_.from || filter_.to;
        const bool text = !needle_.empty() && filter_.where != RowFilter::WhereProblems;
        if (dates || text)
            FormatAnyRecord(line_, translated);
        if (dates) {
            // Field 5 is cut from the line as DD/MM. A record whose date does not parse fails as
            // soon as either limit is set.
            const std::optional<int> day = ParseDay(FieldOf(line_, 4));
            if (!day || (filter_.from && *day < *filter_.from) ||
                (filter_.to && *day > *filter_.to))
                return false;
        }
        if (needle_.empty())
            return true;
        // The problem texts are UTF-8 and the filter's text is code page 1251, so they are brought
        // to the code page before the bytes are compared.
        if (filter_.where == RowFilter::WhereProblems)
            return ContainsFolded(Cp1251FromUtf8(ProblemsText(raw, translated)), needle_);
        // Fields are numbered from 1 in the filter and from 0 in the line. A number outside 1 to
        // 14, other than the one for problems, means any field.
        if (filter_.where >= 1 && filter_.where <= static_cast<int>(FieldCount))
            return ContainsFolded(FieldOf(line_, static_cast<std::size_t>(filter_.where - 1)),
                                  needle_);
        return InAnyField();
    }

private:
    // The text in one field or another, never across two: one search of the whole line, for
    // the text's first and last bytes at once, 16 places at a time.
    bool InAnyField() {
        constexpr std::size_t length = FieldStarts[FieldCount];
        const auto view = line_.View();
        if (cased_) {
            // The needle is folded already, so the line has to be folded as well for the two to
            // compare byte by byte. When no other byte folds to one in the needle, as with digits,
            // a plain copy gives the same result.
            const auto& fold = FoldTable();
            for (std::size_t i = 0; i < length; ++i)
                padded_[i] = fold[view[i]];
        } else {
            std::memcpy(padded_.data(), view.data(), length);
        }
        const std::size_t m = needle_.size();
        if (m > length)
            return false;
        const auto* needle = reinterpret_cast<const std::uint8_t*>(needle_.data());
        // Confirms a candidate place: the whole text must be there and must end within the field
        // it starts in. At place 30, upper_bound stops at the start 32, so the field is index 4;
        // two bytes end at 32 and pass, three end at 33 and fail.
        const auto found = [&](std::size_t at) {
            if (at + m > length || std::memcmp(padded_.data() + at, needle, m) != 0)
                return false;
            const auto field = static_cast<std::size_t>(
                std::upper_bound(FieldStarts.begin(), FieldStarts.end(), at) - FieldStarts.begin() -
                1);
            return at + m <= FieldStarts[field + 1];
        };
#ifdef __SSE2__
        // Reading the first and last bytes of the needle relies on its not being empty, which the
        // caller has tested.
        const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
        const __m128i last = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
        // Bit i of the mask is set when the needle's first byte stands at at + i and its last byte
        // m - 1 places further on. The last loads run past the 71 bytes of the line into the zeros
        // behind it, and a match that reaches into them is refused by the length test in found.
        for (std::size_t at = 0; at + m <= length; at += 16) {
            const __m128i a =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded_.data() + at));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded_.data() + at + m - 1));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            // Takes the candidates from the lowest bit up, clearing each in turn: a mask of binary
            // 0110 tries at + 1, then at + 2.
            for (; mask != 0; mask &= mask - 1) {
                if (found(at + static_cast<std::size_t>(__builtin_ctz(mask))))
                    return true;
            }
        }
        return false;
#else
        for (std::size_t at = 0; at + m <= length; ++at) {
            if (padded_[at] == needle[0] && found(at))
                return true;
        }
        return false;
#endif
    }

    const RowFilter& filter_;
    // Must stay declared before cased_, whose initialiser reads it; members are initialised in the
    // order of their declaration.
    std::string needle_;
    // The text holds a letter of another case: the line is folded before it is searched.
    bool cased_ = std::any_of(needle_.begin(), needle_.end(), [](char c) {
        const auto& fold = FoldTable();
        for (int b = 0; b < 256; ++b) {
            if (b != static_cast<std::uint8_t>(c) &&
                fold[static_cast<std::size_t>(b)] == static_cast<std::uint8_t>(c))
                return true;
        }
        return false;
    });
    // Kept between records so that its memory is used again instead of being allocated for each
    // one.
    ByteBuffer line_;
    // The line, folded where it must be, and zeros after it for the last 16 places' loads.
    std::array<std::uint8_t, FieldStarts[FieldCount] + 32> padded_{};
};

// Memory from malloc, so that a sort can widen a list to its entries and narrow it back in
// place (realloc moves large blocks by remapping, without a second copy).
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};
using RawMemory = std::unique_ptr<std::uint8_t[], FreeMemory>;

RawMemory Allocate(std::size_t bytes) {
    // At least one byte is asked for, because malloc(0) may return null, and an empty list would
    // then look like a lack of memory.
    auto* p = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes, 1)));
    if (p == nullptr)
        throw std::bad_alloc();
    platform::PreferLargePages(p, bytes); // a sort's entries are filled in one pass
    return RawMemory(p);
}

// If realloc fails, the old block is still valid and still owned by the caller's pointer, so the
// throw leaks nothing. After a success the old address is no longer ours to free, and the pointer
// lets go of it before it takes the new one.
void Resize(RawMemory& memory, std::size_t bytes) {
    auto* p =
        static_cast<std::uint8_t*>(std::realloc(memory.get(), std::max<std::size_t>(bytes, 1)));
    if (p == nullptr)
        throw std::bad_alloc();
    (void)memory.release();
    memory.reset(p);
}

// A sort entry: 8 bytes of key and the slot, 12 bytes in all.
#pragma pack(push, 1)
struct SortEntry {
    // Bit 0 is a mark rather than part of the text: 0 when the key says all there is to say, 1
    // when equal keys still need their texts compared.
    std::uint64_t key;
    // 32 bits are enough because the lists are cut to MaxListedSlots.
    std::uint32_t slot;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

// A character's code in a key and whether the code stands for that character alone: six bits
// with 0x20 to 0x5D as themselves, or four bits with the space and the digits as themselves.
// Either keeps the order of the characters.
struct KeyCodes {
    std::array<std::uint8_t, 256> code{};
    std::array<bool, 256> exact{};
};

const KeyCodes& SixBitCodes() {
    static const KeyCodes codes = [] {
        KeyCodes c;
        for (int b = 0; b < 256; ++b) {
            const auto i = static_cast<std::size_t>(b);
            // The space becomes 1, "0" 17, "A" 34 and 0x5D 62. Code 0 is left to control
            // characters and to the unused end of a short text, so a space still sorts after the
            // end of a text; everything above 0x5D shares 63.
            c.code[i] = static_cast<std::uint8_t>(b < 0x20 ? 0 : b <= 0x5D ? b - 0x1F : 63);
            c.exact[i] = b >= 0x20 && b <= 0x5D;
        }
        return c;
    }();
    return codes;
}

const KeyCodes& FourBitCodes() {
    static const KeyCodes codes = [] {
        KeyCodes c;
        for (int b = 0; b < 256; ++b) {
            const auto i = static_cast<std::size_t>(b);
            // Ten codes go to the digits, 3 to 12, and the space gets 1. The other characters
            // share a code by range, below, between and above these, so that order between ranges
            // is kept and only order within a range is lost. The digits also meet the test for 13
            // here and get their own codes just below.
            int code = b < 0x20 ? 0 : b < '0' ? 2 : b <= 0x40 ? 13 : b < 0x80 ? 14 : 15;
            if (b == ' ')
                code = 1;
            else if (b >= '0' && b <= '9')
                code = 3 + (b - '0');
            c.code[i] = static_cast<std::uint8_t>(code);
            c.exact[i] = b == ' ' || (b >= '0' && b <= '9');
        }
        return c;
    }();
    return codes;
}

// The key of a text: its characters' codes from the top bit down, and in bit 0 whether the key
// is not exact. Texts whose keys are equal and not exact are told apart by their whole text
// afterwards; the first seven bytes of a text longer than fifteen.
std::uint64_t TextKey(std::string_view text) {
    std::uint64_t key = 0;
    bool exact = true;
    // Ten characters of six bits and fifteen of four bits both fill 60 bits, so bit 0 stays free
    // for the mark. A field column has one width, so its keys are all coded alike: field 13 with
    // 10 characters takes six bits, field 4 with 15 takes four.
    if (text.size() <= 15) {
        const bool six = text.size() <= 10;
        const KeyCodes& codes = six ? SixBitCodes() : FourBitCodes();
        const int bits = six ? 6 : 4;
        int shift = 64;
        for (const char c : text) {
            const auto b = static_cast<std::uint8_t>(c);
            shift -= bits;
            key |= static_cast<std::uint64_t>(codes.code[b]) << shift;
            exact = exact && codes.exact[b];
        }
    } else {
        // The seven bytes take bits 63 to 8, the first one highest, so keys compare as the texts'
        // beginnings do.
        for (std::size_t i = 0; i < 7; ++i)
            key |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(text[i])) << (56 - 8 * i);
        exact = false;
    }
    return key | (exact ? 0 : 1);
}

// Equal keys fall back to the slot, which keeps records with the same text in file order.
bool BeforeInOrder(const SortEntry& a, const SortEntry& b) {
    const std::uint64_t ka = a.key;
    const std::uint64_t kb = b.key;
    return ka != kb ? ka < kb : a.slot < b.slot;
}

// A column's text in a row, as the sort compares it.
std::string SortText(const TableRow& row, int column) {
    if (column == ProblemsColumn)
        return row.problems;
    return row.fields[static_cast<std::size_t>(column - FirstFieldColumn)];
}

bool IsNumberColumn(int column) {
    return column == BlockColumn || column == RecordColumn || column == OffsetColumn;
}

// The shift leaves bit 0 clear, the mark of an exact key. The offset column uses the slot itself,
// since offsets grow with slots and so give the same order without any reading.
std::uint64_t NumberKey(std::int64_t slot, int column) {
    const std::int64_t number = column == RecordColumn  ? slot % SlotsPerBlock
                                : column == BlockColumn ? slot / SlotsPerBlock
                                                        : slot;
    return static_cast<std::uint64_t>(number) << 1;
}

// Puts runs of entries with equal keys that are not exact in order by their whole texts.
void OrderTies(const TableSource& source, SortEntry* entries, std::size_t count, int column,
               bool descending) {
    std::size_t start = 0;
    while (start < count) {
        std::size_t end = start + 1;
        bool exact = (entries[start].key & 1) == 0;
        // Bit 0 is left out of the comparison, so exact and inexact entries with the same codes
        // fall into one run. They are neighbours after the sort because that bit is the lowest.
        while (end < count && (entries[end].key >> 1) == (entries[start].key >> 1)) {
            exact = exact && (entries[end].key & 1) == 0;
            ++end;
        }
        // A run of exact keys holds equal texts that the sort has already put in slot order, so
        // the file is read again only for runs where the key left something open.
        if (end - start > 1 && !exact) {
            std::vector<std::pair<std::string, std::uint32_t>> texts;
            texts.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                const std::uint32_t slot = entries[i].slot;
                texts.emplace_back(SortText(ReadRow(source, slot), column), slot);
            }
            // Slots break a tie in ascending order in both directions, the same rule that
            // SortedRowFor uses for its search.
            std::sort(texts.begin(), texts.end(), [descending](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return descending ? a.first > b.first : a.first < b.first;
                return a.second < b.second;
            });
            // Only the slots are moved. The keys stay where they are, as the caller takes nothing
            // but slots from the entries afterwards.
            for (std::size_t i = start; i < end; ++i)
                entries[i].slot = texts[i - start].second;
        }
        start = end;
    }
}

} // namespace

// The views point into the given line, so they hold only as long as it is neither changed nor
// destroyed.
void FormatRecordFields(ByteBuffer& line, std::span<const std::uint8_t, RecordSize> translated,
                        std::array<std::string_view, FieldCount>& fields) {
    FormatAnyRecord(line, translated);
    for (std::size_t f = 0; f < FieldCount; ++f)
        fields[f] = FieldOf(line, f);
}

// The division comes first and drops a trailing part shorter than a block: 5000 bytes with blocks
// of 2048 count as two blocks.
std::int64_t SlotCount(std::int64_t size) {
    return size / BlockBytes * SlotsPerBlock;
}

std::int64_t SlotOffset(std::int64_t slot) {
    return slot / SlotsPerBlock * BlockBytes + static_cast<std::int64_t>(BlockHeaderSize) +
           slot % SlotsPerBlock * static_cast<std::int64_t>(RecordSize);
}

// Undoes SlotOffset for any byte of a record, not just its first. An offset in a block's header or
// behind the last whole block belongs to no slot.
std::optional<std::int64_t> SlotAt(std::int64_t offset, std::int64_t size) {
    if (offset < 0 || offset >= size / BlockBytes * BlockBytes)
        return std::nullopt;
    const std::int64_t inBlock = offset % BlockBytes - static_cast<std::int64_t>(BlockHeaderSize);
    if (inBlock < 0)
        return std::nullopt;
    return offset / BlockBytes * SlotsPerBlock + inBlock / static_cast<std::int64_t>(RecordSize);
}

std::int64_t TableRow::Block() const {
    return slot / SlotsPerBlock + 1;
}

int TableRow::Record() const {
    return static_cast<int>(slot % SlotsPerBlock) + 1;
}

// Looks at the slot's kind first, so whatever is not a record yields no reasons. Only the first
// count entries of the codes are read, as many as the search reports.
std::vector<std::string> ProblemReasons(std::span<const std::uint8_t, RecordSize> raw,
                                        std::span<const std::uint8_t, RecordSize> translated) {
    if (ClassifySlot(raw, translated) != SlotKind::Record)
        return {};
    RecordProblemCodes codes;
    const std::size_t count = FindRecordProblems(translated, codes);
    std::vector<std::string> reasons;
    reasons.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        reasons.push_back(platform::Format(platform::Tr("RecordTable", "Поле %1: %2"),
                                           {std::to_string(codes[i].field), codes[i].Reason()}));
    return reasons;
}

std::int64_t TableRow::Offset() const {
    return SlotOffset(slot);
}

TableRow DecodeRow(std::int64_t slot, std::span<const std::uint8_t, RecordSize> raw, bool ebcdic,
                   NumberHider* hider, std::vector<std::string>* reasons) {
    return DecodeRow(slot, raw, ebcdic ? &EbcdicToAscii : nullptr, hider, reasons);
}

// A null table means that the bytes are taken as they stand. The caller's bytes stay untouched,
// since translation and hiding work on copies.
TableRow DecodeRow(std::int64_t slot, std::span<const std::uint8_t, RecordSize> raw,
                   const TranslationTable* ebcdicTable, NumberHider* hider,
                   std::vector<std::string>* reasons) {
    std::array<std::uint8_t, RecordSize> translated;
    std::copy(raw.begin(), raw.end(), translated.begin());
    if (ebcdicTable != nullptr)
        TranslateRecord(translated, *ebcdicTable);
    TableRow row;
    row.slot = slot;
    row.leftOut = translated[0] == 'F';
    ByteBuffer line;
    if (hider != nullptr && hider->Active()) {
        // Hiding applies to a copy meant for the fields alone. Problems and the left-out mark come
        // from the record's real digits, so hiding numbers changes neither.
        std::array<std::uint8_t, RecordSize> shown = translated;
        hider->Apply(shown);
        FormatAnyRecord(line, shown);
    } else {
        FormatAnyRecord(line, translated);
    }
    for (std::size_t f = 0; f < FieldCount; ++f)
        row.fields[f] = std::string(FieldOf(line, f));
    std::vector<std::string> found = ProblemReasons(raw, translated);
    // The joined text is made before the list is moved out to the caller, which leaves the list
    // without dependable contents.
    row.problems = JoinedReasons(found);
    if (reasons != nullptr)
        *reasons = std::move(found);
    return row;
}

TableRow ReadRow(const TableSource& source, std::int64_t slot) {
    std::array<std::uint8_t, RecordSize> raw;
    source.read(SlotOffset(slot), raw);
    return DecodeRow(slot, raw, source.ebcdic);
}

// Takes DDMM, DD/MM or DD.MM and returns month * 100 + day, so that plain number comparison
// follows the calendar: "31/12" and "3112" both give 1231, and "05/01" gives 105. Anything else,
// such as spaces in place of digits, gives nothing.
std::optional<int> ParseDay(std::string_view text) {
    const bool separated = text.size() == 5 && (text[2] == '/' || text[2] == '.');
    if (text.size() != 4 && !separated)
        return std::nullopt;
    const std::string digits = separated
                                   ? std::string(text.substr(0, 2)) + std::string(text.substr(3))
                                   : std::string(text);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int day = (digits[0] - '0') * 10 + (digits[1] - '0');
    const int month = (digits[2] - '0') * 10 + (digits[3] - '0');
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    return month * 100 + day;
}

// The field to search does not count here, because it has no effect while the text is empty.
bool RowFilter::PassesAll() const {
    return text.empty() && !from && !to && !onlyProblems && showLeftOut;
}

// Decides for a decoded row what FilterTest decides from a record's bytes during a pass. The two
// must keep the same rules, or a single row tested here would disagree with the filtered list.
bool RowFilter::Matches(const TableRow& row) const {
    if (!showLeftOut && row.leftOut)
        return false;
    if (onlyProblems && row.problems.empty())
        return false;
    if (from || to) {
        const std::optional<int> day = ParseDay(row.fields[4]);
        if (!day || (from && *day < *from) || (to && *day > *to))
            return false;
    }
    if (text.empty())
        return true;
    const std::string needle = Fold(text);
    if (where == WhereProblems)
        return ContainsFolded(Cp1251FromUtf8(row.problems), needle);
    if (where >= 1 && where <= static_cast<int>(FieldCount))
        return ContainsFolded(row.fields[static_cast<std::size_t>(where - 1)], needle);
    // Each field is searched by itself, so a text that would run from one field into the next is
    // not found.
    return std::any_of(row.fields.begin(), row.fields.end(),
                       [&](const std::string& field) { return ContainsFolded(field, needle); });
}

// Stores only the count: row and slot are the same number, so a large unfiltered file needs no
// list.
ShownSlots ShownSlots::All(std::int64_t count) {
    ShownSlots shown;
    shown.count_ = count;
    return shown;
}

ShownSlots ShownSlots::List(std::vector<std::uint32_t> slots) {
    ShownSlots shown;
    shown.all_ = false;
    shown.list_ = std::move(slots);
    return shown;
}

// Pass ascending only when the list is in slot order, because the binary search depends on it; a
// list sorted by a column is walked from the start. The search stops at the first slot not below
// the wanted one, hence the test for equality at the end.
std::optional<std::int64_t> ShownSlots::RowOf(std::int64_t slot, bool ascending) const {
    if (all_)
        return slot >= 0 && slot < count_ ? std::optional<std::int64_t>(slot) : std::nullopt;
    if (slot < 0 || slot > MaxListedSlots)
        return std::nullopt;
    const auto wanted = static_cast<std::uint32_t>(slot);
    const auto found = ascending ? std::lower_bound(list_.begin(), list_.end(), wanted)
                                 : std::find(list_.begin(), list_.end(), wanted);
    if (found == list_.end() || *found != wanted)
        return std::nullopt;
    return found - list_.begin();
}

// The row must exist in the list. When all slots are shown there is no list to change, and the
// call does nothing.
void ShownSlots::Remove(std::int64_t row) {
    if (all_)
        return;
    list_.erase(list_.begin() + row);
}

// Rows from 0 up to the length of the list are valid, the last of them appending. SortedRowFor
// returns a row in just this range.
void ShownSlots::Insert(std::int64_t row, std::int64_t slot) {
    if (all_)
        return;
    list_.insert(list_.begin() + row, static_cast<std::uint32_t>(slot));
}

ShownSlots FilterSlots(const TableSource& source, const RowFilter& filter,
                       const PassProgress& progress) {
    const std::int64_t slots = SlotCount(source.size);
    if (filter.PassesAll())
        return ShownSlots::All(slots);
    std::vector<std::uint32_t> shown;
    FilterTest test(filter);
    // The bytes as read are kept apart only when problems are looked at, because only those checks
    // use them.
    const bool problems =
        filter.onlyProblems || (!filter.text.empty() && filter.where == RowFilter::WhereProblems);
    // Slots arrive in file order, so the list comes out ascending.
    ForEachSlot(
        source, 0, std::min(slots, MaxListedSlots),
        [&](std::int64_t slot, auto raw, auto translated) {
            if (test(raw, translated))
                shown.push_back(static_cast<std::uint32_t>(slot));
        },
        progress, problems);
    shown.shrink_to_fit();
    return ShownSlots::List(std::move(shown));
}

ShownSlots SortSlots(const TableSource& source, const ShownSlots& shown, int column,
                     SortOrder order, const PassProgress& progress) {
    const std::int64_t count = std::min(shown.Count(), MaxListedSlots);
    if (order == SortOrder::FileOrder) {
        if (shown.IsAll())
            return shown;
        // The list may come from an earlier sort by a column, so file order has to be made anew by
        // sorting the slots.
        std::vector<std::uint32_t> slots(static_cast<std::size_t>(count));
        for (std::int64_t row = 0; row < count; ++row)
            slots[static_cast<std::size_t>(row)] = static_cast<std::uint32_t>(shown.Slot(row));
        std::sort(slots.begin(), slots.end());
        return ShownSlots::List(std::move(slots));
    }
    const bool descending = order == SortOrder::Descending;
    RawMemory memory = Allocate(static_cast<std::size_t>(count) * sizeof(SortEntry));
    auto* entries = reinterpret_cast<SortEntry*>(memory.get());
    const auto n = static_cast<std::size_t>(count);
    if (IsNumberColumn(column)) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t slot = shown.Slot(static_cast<std::int64_t>(i));
            entries[i] = {NumberKey(slot, column), static_cast<std::uint32_t>(slot)};
        }
    } else {
        // The keys in one pass over the document: each row's text once.
        ByteBuffer line;
        const bool problems = column == ProblemsColumn;
        // Means something only for a field column; the problems column leaves keyOf before it is
        // used.
        const auto field = static_cast<std::size_t>(column - FirstFieldColumn);
        const auto keyOf = [&](auto raw, auto translated) {
            if (problems)
                return TextKey(ProblemsText(raw, translated));
            FormatAnyRecord(line, translated);
            return TextKey(FieldOf(line, field));
        };
        // When everything is shown, the file is read in large runs; a filtered or sorted list is
        // read one record at a time, in the order of its rows.
        if (shown.IsAll()) {
            ForEachSlot(
                source, 0, count,
                [&](std::int64_t slot, auto raw, auto translated) {
                    // Here a slot is also its row, so it can index the entries directly.
                    entries[slot] = {keyOf(raw, translated), static_cast<std::uint32_t>(slot)};
                },
                progress, problems);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::int64_t slot = shown.Slot(static_cast<std::int64_t>(i));
                std::array<std::uint8_t, RecordSize> raw;
                source.read(SlotOffset(slot), raw);
                std::array<std::uint8_t, RecordSize> translated = raw;
                if (source.ebcdic)
                    TranslateRecord(translated, EbcdicToAscii);
                entries[i] = {keyOf(std::span<const std::uint8_t, RecordSize>(raw),
                                    std::span<const std::uint8_t, RecordSize>(translated)),
                              static_cast<std::uint32_t>(slot)};
                if (progress && i % 65536 == 0)
                    progress(static_cast<std::int64_t>(i), count);
            }
        }
    }
    // Descending: the keys turned over, sorted as ascending, and turned back.
    const auto turn = [&] {
        if (descending) {
            for (std::size_t i = 0; i < n; ++i)
                entries[i].key = ~entries[i].key;
        }
    };
    // Turning the keys instead of the comparison leaves equal keys in ascending slot order for
    // descending sorts too.
    turn();
    platform::RadixSort(
        entries, n, [](const SortEntry& e) -> std::uint64_t { return e.key; }, BeforeInOrder,
        platform::UsableProcessors() > 1);
    // The keys must be turned back before OrderTies, which reads bit 0 as the mark; turned over,
    // exact keys would look inexact and the reverse.
    turn();
    if (!IsNumberColumn(column))
        OrderTies(source, entries, n, column, descending);
    if (progress)
        progress(count, count);
    // The slots into the front of the same memory, which then shrinks to them.
    auto* slots = reinterpret_cast<std::uint32_t*>(memory.get());
    // Works only from front to back: slot i goes to byte 4i and entry i starts at byte 12i, so no
    // write reaches an entry not yet read. The slot is copied out first because writing slot 0
    // overlays the key of entry 0.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t slot = entries[i].slot;
        slots[i] = slot;
    }
    Resize(memory, n * sizeof(std::uint32_t));
    // The memory may have moved while shrinking, so the earlier pointer is no longer valid.
    slots = reinterpret_cast<std::uint32_t*>(memory.get());
    return ShownSlots::List(std::vector<std::uint32_t>(slots, slots + n));
}

// Finds the row where a slot belongs in a list already sorted by this column and order: its own
// row if it is listed, or the count if it comes after everything. Only a few rows are read, about
// 20 steps for a million, with two reads a step for a text column.
std::int64_t SortedRowFor(const TableSource& source, const ShownSlots& shown, int column,
                          SortOrder order, std::int64_t slot) {
    // Must order slots exactly as SortSlots does: by text or number in the given direction, then
    // by ascending slot. It compares whole texts, which is the order that the keys and OrderTies
    // produce together.
    const auto before = [&](std::int64_t a, std::int64_t b) {
        if (order != SortOrder::FileOrder && !IsNumberColumn(column)) {
            const std::string ta = SortText(ReadRow(source, a), column);
            const std::string tb = SortText(ReadRow(source, b), column);
            if (ta != tb)
                return order == SortOrder::Descending ? ta > tb : ta < tb;
        } else if (order != SortOrder::FileOrder) {
            const std::uint64_t ka = NumberKey(a, column);
            const std::uint64_t kb = NumberKey(b, column);
            if (ka != kb)
                return order == SortOrder::Descending ? ka > kb : ka < kb;
        }
        return a < b;
    };
    std::int64_t low = 0;
    std::int64_t high = shown.Count();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (before(shown.Slot(middle), slot))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool ExportRows(const TableSource& source, const ShownSlots& shown, RecordFormat format,
                const std::function<bool(std::span<const std::uint8_t>)>& write,
                const PassProgress& progress) {
    // ForEachSlot has no way to stop early, so a refused write leaves the pass as an exception of
    // this local type. It is caught below and becomes false; other exceptions go on to the caller.
    struct WriteFailed {};
    ByteBuffer out;
    constexpr std::size_t FlushAt = std::size_t{1} << 20;
    const auto flush = [&] {
        if (!write(out.View()))
            throw WriteFailed{};
        out.Clear();
    };
    // Takes translated bytes only. A record the formatted layout leaves out adds nothing to either
    // format, so numbers can be missing between rows, while the numbers written still point to the
    // record's place in the file.
    const auto put = [&](std::int64_t slot, std::span<const std::uint8_t, RecordSize> translated) {
        const CallRecord record{translated};
        const std::int64_t block = slot / SlotsPerBlock + 1;
        const int number = static_cast<int>(slot % SlotsPerBlock) + 1;
        if (format == RecordFormat::Csv)
            WriteCsvRecord(out, block, number, record);
        else if (const auto fields = FormattedFields(record))
            WriteJsonLine(out, block, number, *fields);
        // Output is handed on once it reaches 1 MiB, so memory use does not grow with the file.
        if (out.Size() >= FlushAt)
            flush();
    };
    try {
        if (format == RecordFormat::Csv)
            WriteCsvHeader(out);
        if (shown.IsAll()) {
            ForEachSlot(
                source, 0, shown.Count(),
                [&](std::int64_t slot, auto, auto translated) { put(slot, translated); }, progress,
                false);
        } else {
            const std::int64_t count = shown.Count();
            for (std::int64_t row = 0; row < count; ++row) {
                const std::int64_t slot = shown.Slot(row);
                std::array<std::uint8_t, RecordSize> record;
                source.read(SlotOffset(slot), record);
                if (source.ebcdic)
                    TranslateRecord(record, EbcdicToAscii);
                put(slot, record);
                if (progress && row % 65536 == 0)
                    progress(row, count);
            }
        }
        // Hands on the rest below the limit. This call is made even when nothing is left, so write
        // must accept an empty span.
        flush();
    } catch (const WriteFailed&) {
        return false;
    }
    return true;
}

} // namespace orvalo
