#pragma once

// The undo records, newest last, at most UndoLimit of them. A record keeps the pieces a command
// took out of the document and the pieces it put in, never the bytes themselves: undoing the
// deletion of a gigabyte costs what undoing one byte does.

#include "ChangeMarks.h"
#include "PieceTable.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace bytegrid {

enum class UndoKind : std::uint8_t {
    ByteChanged = 0,
    BytesRemoved = 1,
    BufferInserted = 2,
    SelectionReplaced = 3,
    BufferAppended = 4,
    // Bytes written over as many others (a fill, a value typed in the inspector, a replacement
    // of the same length): the size stays, and the change marks of the range come back on undo.
    BytesOverwritten = 5,
};

// What the main window shows for the newest record.
[[nodiscard]] const char* UndoKindDescription(UndoKind kind);
inline constexpr const char* NoUndoDescription = "No Undo";

// The bytes of a run of pieces.
[[nodiscard]] std::int64_t PiecesLength(const std::vector<Piece>& pieces);

struct UndoRecord {
    UndoKind kind = UndoKind::ByteChanged;
    bool markBefore = false; // a changed byte's change mark before the change
    bool modifiedBefore = false;
    std::int64_t caretOffset = 0;
    std::uint8_t caretNibble = 0; // 1 on the low digit of the hex pane
    bool caretInCharPane = false;
    std::int64_t selFirst = -1;
    std::int64_t selLast = -1;
    std::int64_t selAnchor = -1;
    std::int64_t position = 0;
    std::int64_t count = 0;
    std::int64_t oldCount = 0;
    std::vector<Piece> removed; // what the command took out at `position`
    std::vector<Piece> written; // what it put there: taken when it is undone, for redo
    // The change marks of the bytes written over, before (BytesOverwritten).
    std::vector<ChangeMarks::Run> marksBefore;

    friend bool operator==(const UndoRecord&, const UndoRecord&) = default;
};

inline constexpr int UndoLimit = 100;

class UndoStore {
public:
    // Appends a record; past UndoLimit records the oldest is dropped.
    void Push(UndoRecord record);
    // The newest record; the store must not be empty.
    [[nodiscard]] const UndoRecord& Newest() const { return records_.back(); }
    [[nodiscard]] UndoKind NewestKind() const { return records_.back().kind; }
    void DropNewest() { records_.pop_back(); }
    // Removes and returns the newest record.
    UndoRecord Pop() {
        UndoRecord record = std::move(records_.back());
        records_.pop_back();
        return record;
    }
    void Clear() { records_.clear(); }

    [[nodiscard]] int Count() const { return static_cast<int>(records_.size()); }
    [[nodiscard]] bool Empty() const { return records_.empty(); }

private:
    std::deque<UndoRecord> records_;
};

} // namespace bytegrid
