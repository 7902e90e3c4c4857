// Block operations, search and seek of TBytevisor.

#include "Bytevisor.h"
#include "CodePages.h"
#include "MaskedSearch.h"
#include "PatternSearch.h"
#include "WaitCursor.h"

#include <array>
#include <stdexcept>

namespace {

// Deletes, inserts, appends, replaces and overwrites ranges of the document, searches it and moves
// the caret. A block command works out its range, passes the change through Edit or EditWith,
// which records the undo step, and only then adjusts change marks, caret, selection and grid; when
// the edit is refused it returns before that. RemoveRange alone splices without an undo record.
// Both searches convert their pattern in place first, then scan through RunLongWork, which may run
// on another thread and be stopped. Lower-casing for them uses a table of 256 entries built on
// first use.
const std::array<std::uint8_t, 256>& LowerCaseTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> lower{};
        for (int b = 0; b < 256; ++b)
            lower[static_cast<std::size_t>(b)] = platform::AnsiLower(static_cast<std::uint8_t>(b));
        return lower;
    }();
    return table;
}

} // namespace

// The range to delete, with an exclusive end. Without a selection it is the single byte under the
// caret, so a caret at 5 gives 5 to 6.
TBytevisor::DeleteRange TBytevisor::GetDeleteRange() {
    DeleteRange range;
    if (SelAnchor_ == -1) {
        range.start = CaretOffset();
        range.end = range.start + 1;
        range.col = Col();
        range.row = Row();
    } else {
        range.start = SelFirst_;
        // SelLast_ is inclusive: a selection of 10 to 19 gives an end of 20 and a count of 10.
        range.end = SelLast_ + 1;
        // The caret will go to the first selected byte, in whichever pane, hexadecimal or
        // character, it is now.
        const bytegrid::Cell cell = OffsetToCell(SelFirst_, CaretInCharPane());
        range.col = cell.col;
        range.row = cell.row;
    }
    return range;
}

// Records no undo step and leaves the change marks alone, unlike DeleteSelection; `end` is
// exclusive.
void TBytevisor::RemoveRange(std::int64_t start, std::int64_t end, int col, RowIndex row) {
    SpliceDocument(start, end - start, {});
    AfterRemoval(DataSize(), col, row);
}

void TBytevisor::AfterRemoval(std::int64_t remaining, int col, RowIndex row) {
    // The target cell may now lie past the data, as when the tail was deleted. The caret then goes
    // to the last remaining byte, in the same pane.
    if (CellToOffset(col, row).offset >= remaining) {
        const bytegrid::Cell last = OffsetToCell(remaining - 1, CellToOffset(col, row).inCharPane);
        col = last.col;
        row = last.row;
    }
    MoveCurrent(col, row);
    UpdateGridSize();
    ClearSelection(false);
    InvalidateGrid();
}

void TBytevisor::DeleteSelection() {
    const DeleteRange range = GetDeleteRange();
    const std::int64_t count = range.end - range.start;
    if (!Edit(UndoKind::BytesRemoved, range.start, count, 0, {}))
        return;
    // Marks belong to offsets, and every byte after the removed range has moved down, so marks
    // from the start of the range on would point at the wrong bytes.
    if (ChangeMarks.Size() > range.start)
        ChangeMarks.CutTo(range.start);
    AfterRemoval(DataSize(), range.col, range.row);
}

void TBytevisor::InsertBuffer(const std::uint8_t* data, std::int64_t count, std::int64_t pos) {
    // Read before the edit, which changes the size.
    const bool wasEmpty = DataSize() == 0;
    // The clamp keeps a negative count from becoming a huge unsigned span length.
    if (!Edit(UndoKind::BufferInserted, pos, count, 0,
              {data, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))}))
        return;
    AfterInsertion(wasEmpty);
    if (ChangeMarks.Size() >= pos)
        ChangeMarks.CutTo(pos);
    // The inserted bytes become the selection only when the caret stands on the first of them: 3
    // bytes inserted at 100 select 100 to 102.
    if (CaretOffset() == pos) {
        SelAnchor_ = SelFirst_ = pos;
        SelLast_ = pos + count - 1;
        NotifyStateChanged();
    }
    InvalidateGrid();
}

void TBytevisor::AppendBuffer(const std::uint8_t* data, std::int64_t count) {
    // The old size is also the offset of the first appended byte, so it must be taken before the
    // edit. The caret and the new selection start there.
    const std::int64_t old = DataSize();
    if (!Edit(UndoKind::BufferAppended, old, count, 0,
              {data, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))}))
        return;
    if (ChangeMarks.Size() >= old)
        ChangeMarks.CutTo(old);
    AfterInsertion(old == 0);
    MoveTo(OffsetToCell(old, CaretInCharPane()));
    SelAnchor_ = SelFirst_ = old;
    SelLast_ = old + count - 1;
    NotifyStateChanged();
    InvalidateGrid();
}

void TBytevisor::ReplaceSelection(const std::uint8_t* data, std::int64_t count) {
    if (SelAnchor_ == -1) {
        // At the caret; in an emptied document the caret may still name a cell past the end,
        // and an insertion there would leave a gap of zero bytes before the pasted ones.
        InsertBuffer(data, count, std::min(GetSelStart(), DataSize()));
        return;
    }
    // Asked before the bytes are kept, so that a refused change adds nothing to the working copy.
    if (!ChangeAllowed(UndoKind::SelectionReplaced)) {
        NotifyStateChanged();
        return;
    }
    // A full disk throws here, before anything changes.
    ReplaceSelectionWith(
        Document.Keep({data, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))}), count);
}

void TBytevisor::ReplaceSelectionWith(const std::vector<bytegrid::Piece>& pieces,
                                      std::int64_t count) {
    // Range and remaining size are taken while the selection and the old bytes still exist:
    // AfterRemoval clears the selection. With 100 bytes, 20 to 29 selected and 4 new bytes, 90
    // remain, the document ends at 94 bytes and the new selection is 20 to 23.
    const DeleteRange range = GetDeleteRange();
    const std::int64_t remaining = DataSize() - (range.end - range.start);
    if (!EditWith(UndoKind::SelectionReplaced, SelFirst_, count, SelCount(), pieces))
        return;
    if (ChangeMarks.Size() > range.start)
        ChangeMarks.CutTo(range.start);
    // Takes `remaining`, not DataSize(), because the document already holds the new bytes at this
    // point.
    AfterRemoval(remaining, range.col, range.row);
    AfterInsertion(remaining == 0);
    if (ChangeMarks.Size() >= range.start)
        ChangeMarks.CutTo(std::max<std::int64_t>(0, range.start));
    if (CaretOffset() == range.start) {
        SelAnchor_ = SelFirst_ = range.start;
        SelLast_ = range.start + count - 1;
        NotifyStateChanged();
    }
}

bool TBytevisor::ReplaceMatches(const std::vector<std::int64_t>& matches, std::int64_t length,
                                std::span<const std::uint8_t> with) {
    // Only the outer matches are checked against the document's bounds; the order check in the
    // loop below keeps the others between them.
    if (ReadOnly_ || matches.empty() || length < 1 || matches.front() < 0 ||
        matches.back() + length > DataSize())
        return false;
    const std::int64_t first = matches.front();
    const std::int64_t end = matches.back() + length;
    // The bytes between the matches stay as the pieces they are; the replacement is kept once.
    const std::vector<bytegrid::Piece> kept = Document.Keep(with);
    std::vector<bytegrid::Piece> pieces;
    std::int64_t from = first;
    for (const std::int64_t match : matches) {
        // `from` is the end of the previous match, so a duplicate offset is refused too. No edit
        // has been made yet, and the document stays as it was.
        if (match < from)
            return false; // overlapping or out of order
        const std::vector<bytegrid::Piece> between = Document.Pieces().Slice(from, match - from);
        pieces.insert(pieces.end(), between.begin(), between.end());
        pieces.insert(pieces.end(), kept.begin(), kept.end());
        from = match + length;
    }
    const auto size = static_cast<std::int64_t>(with.size());
    if (size == length) {
        if (!EditWith(UndoKind::BytesOverwritten, first, end - first, end - first, pieces))
            return false;
        // Only the matches are marked; the bytes between them were put back unchanged.
        for (const std::int64_t match : matches)
            ChangeMarks.SetRange(match, match + length, true);
        InvalidateRange(first, end - 1);
        NotifyStateChanged();
        return true;
    }
    // Another length inserts or deletes, as the insert mode does: one replaced range, from the
    // first match to the end of the last.
    SetSelStart(end - 1);
    SetSelEnd(first);
    // The selection just set is what ReplaceSelectionWith replaces. The count is the old range
    // plus the growth of each match: 2-byte matches at 10 and 20 span 12 bytes, and a 3-byte
    // replacement makes that 12 + 2 * (3 - 2) = 14.
    ReplaceSelectionWith(pieces,
                         end - first + static_cast<std::int64_t>(matches.size()) * (size - length));
    return true;
}

// A fill whose pattern is as long as the range, so it is written exactly once. Empty input is
// refused there.
bool TBytevisor::OverwriteBytes(std::int64_t position, std::span<const std::uint8_t> bytes) {
    return FillBytes(position, static_cast<std::int64_t>(bytes.size()), bytes);
}

bool TBytevisor::FillBytes(std::int64_t position, std::int64_t count,
                           std::span<const std::uint8_t> pattern) {
    // Subtracting the position, already known not to be negative, avoids the overflow that adding
    // a very large count to it could cause.
    if (ReadOnly_ || pattern.empty() || count <= 0 || position < 0 || count > DataSize() - position)
        return false;
    // The pattern is kept once, repeated to about a mebibyte, and the range becomes pieces of
    // that run: a fill of gigabytes writes a mebibyte to the working copy.
    constexpr std::int64_t Run = std::int64_t{1} << 20;
    const auto length = static_cast<std::int64_t>(pattern.size());
    // At least one repetition, even for a pattern longer than a mebibyte, and no more than the
    // range needs, rounded up: 3 bytes over a range of 10 give 4 repetitions.
    const std::int64_t repeats =
        std::clamp<std::int64_t>(Run / length, 1, (count + length - 1) / length);
    std::vector<std::uint8_t> run;
    run.reserve(static_cast<std::size_t>(repeats * length));
    for (std::int64_t i = 0; i < repeats; ++i)
        run.insert(run.end(), pattern.begin(), pattern.end());
    const std::vector<bytegrid::Piece> kept = Document.Keep(run);
    const auto runLength = static_cast<std::int64_t>(run.size());
    std::vector<bytegrid::Piece> pieces;
    // Each piece starts at the beginning of the run, which holds whole repetitions, so the pattern
    // continues unbroken from piece to piece. A 3-byte pattern gives a run of 1048575 bytes, and a
    // fill of 2500000 takes pieces of 1048575, 1048575 and 402850.
    for (std::int64_t done = 0; done < count; done += runLength) {
        bytegrid::Piece piece = kept.front();
        piece.length = std::min(runLength, count - done);
        pieces.push_back(piece);
    }
    if (!EditWith(UndoKind::BytesOverwritten, position, count, count, pieces))
        return false;
    ChangeMarks.SetRange(position, position + count, true);
    InvalidateRange(position, position + count - 1);
    NotifyStateChanged();
    return true;
}

std::int64_t TBytevisor::Find(std::uint8_t* data, std::int64_t len, std::int64_t start,
                              std::int64_t last, bool ignoreCase, bool translate) {
    if (last >= DataSize())
        last = DataSize() - 1;
    // Returns before the conversion, so the caller's pattern is still untouched in this case.
    if (len < 1 || start + len > last + 1)
        return -1;
    const platform::WaitCursor hourglass;
    const std::uint8_t* fold =
        ConvertPattern({data, static_cast<std::size_t>(len)}, ignoreCase, translate);
    const bytegrid::PatternSearch search({data, static_cast<std::size_t>(len)}, fold);
    const std::int64_t end = static_cast<std::int64_t>(last) + 1;
    std::int64_t found = -1;
    // The lambda writes `found` by reference; it is read only when the work was not stopped.
    if (!RunLongWork(bytegrid::WorkKind::Searching, FilePath_, [&](bytegrid::WorkControl& control) {
            const auto read = [&](std::int64_t position, std::span<std::uint8_t> out) {
                control.Step(position - start, end - start);
                ReadBlock(out.data(), position, static_cast<std::int64_t>(out.size()));
            };
            found = search.Find(read, start, end);
        }))
        return SearchStopped;
    return found;
}

// Translation comes before folding because the fold table is indexed by bytes as the document
// stores them. The returned table is a member or a static one, so it outlives the call.
const std::uint8_t* TBytevisor::ConvertPattern(std::span<std::uint8_t> data, bool ignoreCase,
                                               bool translate) const {
    if (translate && EbcdicTranslate_) {
        for (std::uint8_t& b : data)
            b = AsciiToEbcdic_[b];
    } else if (translate && OEMTranslate_) {
        for (std::uint8_t& b : data)
            b = platform::AnsiToOem(b);
    }
    const std::uint8_t* fold = nullptr;
    if (ignoreCase) {
        // Chosen by the display mode, not by `translate`: the document's bytes are folded as
        // EBCDIC even when the pattern was given as raw bytes.
        fold = EbcdicTranslate_ ? EbcdicFold_.data() : LowerCaseTable().data();
        for (std::uint8_t& b : data)
            b = fold[b];
    }
    return fold;
}

namespace {

// Matches between two reports of a search's progress.
constexpr std::int64_t HitsPerStep = std::int64_t{1} << 16;

} // namespace

bool TBytevisor::FindEach(std::vector<std::optional<std::uint8_t>> pattern, std::int64_t start,
                          std::int64_t last, bool ignoreCase, bool translate,
                          const std::function<bool(std::int64_t)>& hit) {
    last = std::min(last, DataSize() - 1);
    const auto length = static_cast<std::int64_t>(pattern.size());
    // Nothing to search counts as a completed search, since false is kept for a stop by the user.
    // An empty document ends here too, with `last` at -1.
    if (length < 1 || start < 0 || start + length > last + 1)
        return true;
    std::vector<std::uint8_t> fixed;
    // ConvertPattern needs plain bytes, so wildcards get a zero to hold their place. The loop
    // after it copies back only the fixed positions, and the wildcards stay empty.
    for (const std::optional<std::uint8_t>& b : pattern)
        fixed.push_back(b.value_or(0));
    const std::uint8_t* fold = ConvertPattern(fixed, ignoreCase, translate);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i])
            pattern[i] = fixed[i];
    }
    const bytegrid::MaskedSearch search(std::move(pattern), fold);
    const std::int64_t end = last + 1;
    return RunLongWork(
        bytegrid::WorkKind::Searching, FilePath_, [&](bytegrid::WorkControl& control) {
            const auto read = [&](std::int64_t position, std::span<std::uint8_t> out) {
                control.Step(position - start, end - start);
                ReadBlock(out.data(), position, static_cast<std::int64_t>(out.size()));
            };
            // A pattern of wildcards only matches everywhere without reading: its matches
            // report the progress, and a stop is heard between them.
            std::int64_t sinceStep = 0;
            const auto stepping = [&](std::int64_t offset) {
                if (++sinceStep == HitsPerStep) {
                    sinceStep = 0;
                    control.Step(offset - start, end - start);
                }
                return hit(offset);
            };
            search.FindAll(read, start, end, stepping);
        });
}

bool TBytevisor::Seek(std::int64_t offset, int origin, bool mustFit) {
    std::int64_t target = CaretOffset();
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<std::int64_t>(offset) + GetCursorPosition();
        break;
    case 2:
        // Counted from the last byte, not from the end: in 100 bytes, 0 means 99 and -10 means 89.
        target = static_cast<std::int64_t>(offset) + DataSize() - 1;
        break;
    default:
        break;
    }
    if (DataSize() <= 0)
        return false;
    // A target outside the data is refused with `mustFit`, leaving the caret where it is;
    // otherwise it is moved to the nearest end.
    if (target < 0) {
        if (mustFit)
            return false;
        target = 0;
    }
    if (target >= DataSize()) {
        if (mustFit)
            return false;
        target = DataSize() - 1;
    }
    SetSelStart(target);
    return true;
}
