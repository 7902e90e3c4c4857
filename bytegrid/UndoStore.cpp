/*
 * Gives the texts for undo kinds, adds up piece lengths and holds the store to its limit.
 */
#include "UndoStore.h"

#include <numeric>

namespace bytegrid {

const char* UndoKindDescription(UndoKind kind) {
    switch (kind) {
    case UndoKind::ByteChanged:
        return "Byte changed";
    case UndoKind::BytesRemoved:
        return "Byte(s) removed";
    case UndoKind::BufferInserted:
        return "Insert Buffer";
    case UndoKind::SelectionReplaced:
        return "Replace selection";
    case UndoKind::BufferAppended:
        return "Append buffer";
    case UndoKind::BytesOverwritten:
        return "Overwrite bytes";
    }
    return NoUndoDescription;
}

std::int64_t PiecesLength(const std::vector<Piece>& pieces) {
    // The 64-bit start value sets the type of the sum; a plain 0 would cut it to int at each step.
    return std::accumulate(pieces.begin(), pieces.end(), std::int64_t{0},
                           [](std::int64_t sum, const Piece& piece) { return sum + piece.length; });
}

void UndoStore::Push(UndoRecord record) {
    // Dropping first keeps the count within UndoLimit: with 100 held, the 101st pushes out the
    // oldest.
    if (records_.size() >= static_cast<std::size_t>(UndoLimit))
        records_.pop_front();
    records_.push_back(std::move(record));
}

} // namespace bytegrid
