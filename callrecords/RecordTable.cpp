#include "RecordTable.h"

#include "CodePages.h"
#include "RecordChecks.h"
#include "RecordLines.h"
#include "Translate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace orvalo {

namespace {

constexpr auto SlotsPerBlock = static_cast<std::int64_t>(RecordsPerBlock);
constexpr auto BlockBytes = static_cast<std::int64_t>(BlockSize);
// A pass reads this many blocks at a time: 512 KiB.
constexpr std::int64_t BlocksPerRun = 256;

// Where each field starts in a formatted line written without a separator.
constexpr std::array<std::size_t, FieldCount + 1> FieldStarts = [] {
    std::array<std::size_t, FieldCount + 1> starts{};
    for (std::size_t f = 0; f < FieldCount; ++f)
        starts[f + 1] = starts[f] + FormattedFieldWidths[f];
    return starts;
}();

// The formatted fields of a translated record, a record left out ("F") included, one line in
// `line` with no separator. The first byte of the line is field 1.
void FormatAnyRecord(ByteBuffer& line, std::span<const std::uint8_t, RecordSize> translated) {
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

std::string_view FieldOf(const ByteBuffer& line, std::size_t index) {
    const auto view = line.View();
    return {reinterpret_cast<const char*>(view.data()) + FieldStarts[index],
            FormattedFieldWidths[index]};
}

std::string ProblemsText(std::span<const std::uint8_t, RecordSize> raw,
                         std::span<const std::uint8_t, RecordSize> translated) {
    if (ClassifySlot(raw, translated) != SlotKind::Record)
        return {};
    RecordProblemCodes codes;
    const std::size_t count = FindRecordProblems(translated, codes);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += "; ";
        text += "Поле " + std::to_string(codes[i].field) + ": " + codes[i].Reason();
    }
    return text;
}

bool HasProblems(std::span<const std::uint8_t, RecordSize> raw,
                 std::span<const std::uint8_t, RecordSize> translated) {
    if (ClassifySlot(raw, translated) != SlotKind::Record)
        return false;
    RecordProblemCodes codes;
    return FindRecordProblems(translated, codes) > 0;
}

// Reads every slot of `first` to `last` in runs of whole blocks and hands each to `each` as
// read and as translated.
template <typename Each>
void ForEachSlot(const TableSource& source, std::int64_t first, std::int64_t last, Each&& each,
                 const PassProgress& progress) {
    const std::int64_t total = last - first;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(BlocksPerRun * BlockBytes));
    std::vector<std::uint8_t> translated(raw.size());
    const ConversionMode mode = MakeMode(source.ebcdic ? AlcatelEbcdic : AlcatelAscii, TextOutput);
    for (std::int64_t slot = first; slot < last;) {
        const std::int64_t block = slot / SlotsPerBlock;
        const std::int64_t blocks =
            std::min(BlocksPerRun, (last + SlotsPerBlock - 1) / SlotsPerBlock - block);
        const auto bytes = static_cast<std::size_t>(blocks * BlockBytes);
        source.read(block * BlockBytes, {raw.data(), bytes});
        std::memcpy(translated.data(), raw.data(), bytes);
        TranslateBlocks(translated.data(), static_cast<std::size_t>(blocks), mode);
        const std::int64_t end = std::min(last, (block + blocks) * SlotsPerBlock);
        for (; slot < end; ++slot) {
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
    for (char& c : folded)
        c = static_cast<char>(fold[static_cast<std::uint8_t>(c)]);
    return folded;
}

bool ContainsFolded(std::string_view haystack, std::string_view foldedNeedle) {
    if (foldedNeedle.size() > haystack.size())
        return false;
    const auto& fold = FoldTable();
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
    explicit FilterTest(const RowFilter& filter)
        : filter_(filter)
        , needle_(Fold(filter.text)) {}

    bool operator()(std::span<const std::uint8_t, RecordSize> raw,
                    std::span<const std::uint8_t, RecordSize> translated) {
        if (!filter_.showLeftOut && translated[0] == 'F')
            return false;
        if (filter_.onlyProblems && !HasProblems(raw, translated))
            return false;
        const bool dates = filter_.from || filter_.to;
        const bool text = !needle_.empty() && filter_.where != RowFilter::WhereProblems;
        if (dates || text)
            FormatAnyRecord(line_, translated);
        if (dates) {
            const std::optional<int> day = ParseDay(FieldOf(line_, 4));
            if (!day || (filter_.from && *day < *filter_.from) ||
                (filter_.to && *day > *filter_.to))
                return false;
        }
        if (needle_.empty())
            return true;
        if (filter_.where == RowFilter::WhereProblems)
            return ContainsFolded(Cp1251FromUtf8(ProblemsText(raw, translated)), needle_);
        if (filter_.where >= 1 && filter_.where <= static_cast<int>(FieldCount))
            return ContainsFolded(FieldOf(line_, static_cast<std::size_t>(filter_.where - 1)),
                                  needle_);
        for (std::size_t f = 0; f < FieldCount; ++f) {
            if (ContainsFolded(FieldOf(line_, f), needle_))
                return true;
        }
        return false;
    }

private:
    const RowFilter& filter_;
    std::string needle_;
    ByteBuffer line_;
};

// Memory from malloc, so that a sort can widen a list to its entries and narrow it back in
// place (realloc moves large blocks by remapping, without a second copy).
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};
using RawMemory = std::unique_ptr<std::uint8_t[], FreeMemory>;

RawMemory Allocate(std::size_t bytes) {
    auto* p = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes, 1)));
    if (p == nullptr)
        throw std::bad_alloc();
    return RawMemory(p);
}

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
    std::uint64_t key;
    std::uint32_t slot;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

// The key of a text: its characters from the top bit down, in codes that keep their order,
// and in bit 0 whether the key is exact. Texts whose keys are equal and not exact are told
// apart by their whole text afterwards.
std::uint64_t TextKey(std::string_view text) {
    std::uint64_t key = 0;
    bool exact = true;
    int shift = 64;
    const auto put = [&](std::uint64_t code, int bits) {
        shift -= bits;
        key |= code << shift;
    };
    if (text.size() <= 10) { // six bits a character: 0x20 to 0x5D as themselves
        for (const char c : text) {
            const auto b = static_cast<std::uint8_t>(c);
            const std::uint64_t code = b < 0x20 ? 0 : b <= 0x5D ? b - 0x1F : 63;
            exact = exact && code != 0 && code != 63;
            put(code, 6);
        }
    } else if (text.size() <= 15) { // four bits: space and digits as themselves
        for (const char c : text) {
            const auto b = static_cast<std::uint8_t>(c);
            std::uint64_t code = 0;
            if (b == ' ')
                code = 1;
            else if (b >= '0' && b <= '9')
                code = 3 + (b - '0');
            else
                code = b < 0x20 ? 0 : b < '0' ? 2 : b <= 0x40 ? 13 : b < 0x80 ? 14 : 15;
            exact = exact && (b == ' ' || (b >= '0' && b <= '9'));
            put(code, 4);
        }
    } else { // the first seven bytes
        for (std::size_t i = 0; i < 7; ++i)
            put(static_cast<std::uint8_t>(text[i]), 8);
        exact = false;
    }
    return key | (exact ? 0 : 1);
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
        while (end < count && (entries[end].key >> 1) == (entries[start].key >> 1)) {
            exact = exact && (entries[end].key & 1) == 0;
            ++end;
        }
        if (end - start > 1 && !exact) {
            std::vector<std::pair<std::string, std::uint32_t>> texts;
            texts.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                const std::uint32_t slot = entries[i].slot;
                texts.emplace_back(SortText(ReadRow(source, slot), column), slot);
            }
            std::sort(texts.begin(), texts.end(), [descending](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return descending ? a.first > b.first : a.first < b.first;
                return a.second < b.second;
            });
            for (std::size_t i = start; i < end; ++i)
                entries[i].slot = texts[i - start].second;
        }
        start = end;
    }
}

} // namespace

std::int64_t SlotCount(std::int64_t size) {
    return size / BlockBytes * SlotsPerBlock;
}

std::int64_t SlotOffset(std::int64_t slot) {
    return slot / SlotsPerBlock * BlockBytes + static_cast<std::int64_t>(BlockHeaderSize) +
           slot % SlotsPerBlock * static_cast<std::int64_t>(RecordSize);
}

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

std::int64_t TableRow::Offset() const {
    return SlotOffset(slot);
}

TableRow DecodeRow(std::int64_t slot, std::span<const std::uint8_t, RecordSize> raw, bool ebcdic) {
    std::array<std::uint8_t, RecordSize> translated;
    std::copy(raw.begin(), raw.end(), translated.begin());
    if (ebcdic)
        TranslateRecord(translated, EbcdicToAscii);
    TableRow row;
    row.slot = slot;
    row.leftOut = translated[0] == 'F';
    ByteBuffer line;
    FormatAnyRecord(line, translated);
    for (std::size_t f = 0; f < FieldCount; ++f)
        row.fields[f] = std::string(FieldOf(line, f));
    row.problems = ProblemsText(raw, translated);
    return row;
}

TableRow ReadRow(const TableSource& source, std::int64_t slot) {
    std::array<std::uint8_t, RecordSize> raw;
    source.read(SlotOffset(slot), raw);
    return DecodeRow(slot, raw, source.ebcdic);
}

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

bool RowFilter::PassesAll() const {
    return text.empty() && !from && !to && !onlyProblems && showLeftOut;
}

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
    return std::any_of(row.fields.begin(), row.fields.end(),
                       [&](const std::string& field) { return ContainsFolded(field, needle); });
}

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

void ShownSlots::Remove(std::int64_t row) {
    if (all_)
        return;
    list_.erase(list_.begin() + row);
}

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
    ForEachSlot(
        source, 0, std::min(slots, MaxListedSlots),
        [&](std::int64_t slot, auto raw, auto translated) {
            if (test(raw, translated))
                shown.push_back(static_cast<std::uint32_t>(slot));
        },
        progress);
    shown.shrink_to_fit();
    return ShownSlots::List(std::move(shown));
}

ShownSlots SortSlots(const TableSource& source, const ShownSlots& shown, int column,
                     SortOrder order, const PassProgress& progress) {
    const std::int64_t count = std::min(shown.Count(), MaxListedSlots);
    if (order == SortOrder::FileOrder) {
        if (shown.IsAll())
            return shown;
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
        const auto field = static_cast<std::size_t>(column - FirstFieldColumn);
        const auto keyOf = [&](auto raw, auto translated) {
            if (problems)
                return TextKey(ProblemsText(raw, translated));
            FormatAnyRecord(line, translated);
            return TextKey(FieldOf(line, field));
        };
        if (shown.IsAll()) {
            ForEachSlot(
                source, 0, count,
                [&](std::int64_t slot, auto raw, auto translated) {
                    entries[slot] = {keyOf(raw, translated), static_cast<std::uint32_t>(slot)};
                },
                progress);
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
    std::sort(entries, entries + n, [descending](const SortEntry& a, const SortEntry& b) {
        const std::uint64_t ka = a.key;
        const std::uint64_t kb = b.key;
        if (ka != kb)
            return descending ? ka > kb : ka < kb;
        return a.slot < b.slot;
    });
    if (!IsNumberColumn(column))
        OrderTies(source, entries, n, column, descending);
    if (progress)
        progress(count, count);
    // The slots into the front of the same memory, which then shrinks to them.
    auto* slots = reinterpret_cast<std::uint32_t*>(memory.get());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t slot = entries[i].slot;
        slots[i] = slot;
    }
    Resize(memory, n * sizeof(std::uint32_t));
    slots = reinterpret_cast<std::uint32_t*>(memory.get());
    return ShownSlots::List(std::vector<std::uint32_t>(slots, slots + n));
}

std::int64_t SortedRowFor(const TableSource& source, const ShownSlots& shown, int column,
                          SortOrder order, std::int64_t slot) {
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
    struct WriteFailed {};
    ByteBuffer out;
    constexpr std::size_t FlushAt = std::size_t{1} << 20;
    const auto flush = [&] {
        if (!write(out.View()))
            throw WriteFailed{};
        out.Clear();
    };
    const auto put = [&](std::int64_t slot, std::span<const std::uint8_t, RecordSize> translated) {
        const CallRecord record{translated};
        const std::int64_t block = slot / SlotsPerBlock + 1;
        const int number = static_cast<int>(slot % SlotsPerBlock) + 1;
        if (format == RecordFormat::Csv)
            WriteCsvRecord(out, block, number, record);
        else if (const auto fields = FormattedFields(record))
            WriteJsonLine(out, block, number, *fields);
        if (out.Size() >= FlushAt)
            flush();
    };
    try {
        if (format == RecordFormat::Csv)
            WriteCsvHeader(out);
        if (shown.IsAll()) {
            ForEachSlot(
                source, 0, shown.Count(),
                [&](std::int64_t slot, auto, auto translated) { put(slot, translated); }, progress);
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
        flush();
    } catch (const WriteFailed&) {
        return false;
    }
    return true;
}

} // namespace orvalo
