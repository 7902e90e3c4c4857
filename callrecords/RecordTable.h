#pragma once

// The record table's logic: every record slot of a document's whole blocks as a row, decoded
// from its 60 bytes only when asked for; the filter, the sort and the export of rows. The
// document is read through a function and never held: a pass over all rows reads it a run of
// blocks at a time. Plain C++.

#include "CallRecords.h"
#include "NumberPrivacy.h"
#include "RecordLines.h"
#include "RecordRows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

// Reads `bytes.size()` bytes of the document from `offset`; they lie inside it.
using DocumentReader = std::function<void(std::int64_t offset, std::span<std::uint8_t> bytes)>;

// The document as the table reads it.
struct TableSource {
    DocumentReader read;
    std::int64_t size = 0;
    bool ebcdic = false; // records are translated from EBCDIC
};

// The table's columns: block, record and offset, then fields 1 to 14, then the problems.
enum TableColumn : int {
    BlockColumn = 0,
    RecordColumn = 1,
    OffsetColumn = 2,
    FirstFieldColumn = 3,
    ProblemsColumn = FirstFieldColumn + static_cast<int>(FieldCount),
    TableColumnCount
};

// 34 record slots in each whole block of a document of `size` bytes.
[[nodiscard]] std::int64_t SlotCount(std::int64_t size);
// The first byte of slot `slot`, and the slot of the record that holds `offset` (nothing in a
// header or outside the whole blocks).
[[nodiscard]] std::int64_t SlotOffset(std::int64_t slot);
[[nodiscard]] std::optional<std::int64_t> SlotAt(std::int64_t offset, std::int64_t size);

struct TableRow {
    std::int64_t slot = 0;
    bool leftOut = false; // field 1 is "F": the formatted layout leaves the record out
    FormattedRow fields;  // as the formatted layout writes them, in code page 1251
    std::string problems; // the check rules' reasons, "Поле N: …" joined by "; " (UTF-8)

    [[nodiscard]] std::int64_t Block() const;  // counted from 1
    [[nodiscard]] int Record() const;          // in its block, counted from 1
    [[nodiscard]] std::int64_t Offset() const; // of its first byte
};

// The row of slot `slot` from its 60 bytes as read; its numbers shown through `hider` when one
// is given (the problems are always those of the record as it stands), and the problems' reasons
// one by one in `reasons` when asked for.
[[nodiscard]] TableRow DecodeRow(std::int64_t slot, std::span<const std::uint8_t, RecordSize> raw,
                                 bool ebcdic, NumberHider* hider = nullptr,
                                 std::vector<std::string>* reasons = nullptr);
// The same, EBCDIC translated by `ebcdicTable` (null: the record is ASCII).
[[nodiscard]] TableRow DecodeRow(std::int64_t slot, std::span<const std::uint8_t, RecordSize> raw,
                                 const TranslationTable* ebcdicTable, NumberHider* hider = nullptr,
                                 std::vector<std::string>* reasons = nullptr);

// The fields of a translated record as the formatted layout writes them (code page 1251), as
// views into `line`, which holds them: DecodeRow's fields without a string of each.
void FormatRecordFields(ByteBuffer& line, std::span<const std::uint8_t, RecordSize> translated,
                        std::array<std::string_view, FieldCount>& fields);
// The check rules' reasons for a record joined by "; " (UTF-8), and whether it has any.
[[nodiscard]] std::string ProblemsText(std::span<const std::uint8_t, RecordSize> raw,
                                       std::span<const std::uint8_t, RecordSize> translated);
[[nodiscard]] bool HasProblems(std::span<const std::uint8_t, RecordSize> raw,
                               std::span<const std::uint8_t, RecordSize> translated);

// The check rules' reasons for a record, each "Поле N: …" (UTF-8); none for a slot that holds
// no record.
[[nodiscard]] std::vector<std::string>
ProblemReasons(std::span<const std::uint8_t, RecordSize> raw,
               std::span<const std::uint8_t, RecordSize> translated);
[[nodiscard]] TableRow ReadRow(const TableSource& source, std::int64_t slot);

// Field 5's day as a number that orders days within a year (month × 100 + day), from "DD/MM",
// "DD.MM" or "DDMM"; nothing for anything else.
[[nodiscard]] std::optional<int> ParseDay(std::string_view text);

// Which rows the table shows. All conditions must hold.
struct RowFilter {
    std::string text;        // in code page 1251: a substring, letters of either case alike
    int where = 0;           // 0: any of the 14 fields, 1 to 14: that field, WhereProblems
    std::optional<int> from; // field 5's day (ParseDay) at least …
    std::optional<int> to;   // … and at most
    bool onlyProblems = false;
    bool showLeftOut = true;

    static constexpr int WhereProblems = 15;
    // Every row passes: the table needs no list.
    [[nodiscard]] bool PassesAll() const;
    [[nodiscard]] bool Matches(const TableRow& row) const;
};

// Told the slots done of all; it may throw to stop the pass.
using PassProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// The slots the table shows, in the order it shows them: every slot in file order, or a list
// of at most 2^32 - 1 of them (4 bytes a row).
class ShownSlots {
public:
    ShownSlots() = default;
    static ShownSlots All(std::int64_t count);
    static ShownSlots List(std::vector<std::uint32_t> slots);

    [[nodiscard]] bool IsAll() const { return all_; }
    [[nodiscard]] std::int64_t Count() const {
        return all_ ? count_ : static_cast<std::int64_t>(list_.size());
    }
    [[nodiscard]] std::int64_t Slot(std::int64_t row) const {
        return all_ ? row : list_[static_cast<std::size_t>(row)];
    }
    // The row that shows `slot`; nothing when it is not shown. `ascending`: the list is in
    // file order (a filter, no sort), so that a binary search finds it.
    [[nodiscard]] std::optional<std::int64_t> RowOf(std::int64_t slot, bool ascending) const;
    // Takes out row `row`, or puts `slot` in at `row`.
    void Remove(std::int64_t row);
    void Insert(std::int64_t row, std::int64_t slot);

private:
    bool all_ = true;
    std::int64_t count_ = 0;
    std::vector<std::uint32_t> list_;
};

// The most slots a filter or a sort can list.
inline constexpr std::int64_t MaxListedSlots = 0xFFFFFFFF;

// The slots of `source` that pass `filter`, in file order.
[[nodiscard]] ShownSlots FilterSlots(const TableSource& source, const RowFilter& filter,
                                     const PassProgress& progress = {});

enum class SortOrder { FileOrder, Ascending, Descending };

// `shown` ordered by `column`: fields and problems by their text (code page 1251 bytes, UTF-8
// for problems), block, record and offset as numbers; rows that compare equal stay in file
// order. FileOrder puts them back in file order.
[[nodiscard]] ShownSlots SortSlots(const TableSource& source, const ShownSlots& shown, int column,
                                   SortOrder order, const PassProgress& progress = {});
// The row for `slot` in `shown` sorted as SortSlots sorts, when it is put in after an edit.
[[nodiscard]] std::int64_t SortedRowFor(const TableSource& source, const ShownSlots& shown,
                                        int column, SortOrder order, std::int64_t slot);

// The rows of `shown` as the converter writes records: CSV with its header line, or JSON Lines.
// Records the formatted layout leaves out are never written. `write` takes each run of output
// and returns false on failure, which ends the export with false.
[[nodiscard]] bool ExportRows(const TableSource& source, const ShownSlots& shown,
                              RecordFormat format,
                              const std::function<bool(std::span<const std::uint8_t>)>& write,
                              const PassProgress& progress = {});

} // namespace orvalo
