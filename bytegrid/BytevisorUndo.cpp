// Undo of TBytevisor: reverts the newest record of the undo store.

#include "Bytevisor.h"

#include <algorithm>

void TBytevisor::Undo() {
    if (!CanUndo_ || UndoStore.Empty()) {
        ForgetUndo();
        return;
    }
    bytegrid::RedoStep redo = CaptureRedo(UndoStore.NewestHeader());
    // The payload is used where it lies in the store, never copied: it may be nearly 2 GiB.
    const bytegrid::UndoRecord record = UndoStore.NewestHeader();
    const std::span<const std::uint8_t> payload = UndoStore.NewestPayload();
    const std::int32_t p = record.position;
    const std::int32_t n = record.count;
    const auto cutMarks = [this, p](std::int32_t to) {
        if (ChangeMarks.Size() >= p)
            ChangeMarks.CutTo(to);
    };
    // The bytes the command wrote, for putting them back should the undo be stopped.
    const std::span<const std::uint8_t> written = redo.bytes;
    switch (record.kind) {
    case UndoKind::ByteChanged: {
        const std::uint8_t old = payload[0];
        WriteByte(p, old);
        if (record.markBefore)
            ChangeMarks.Set(p);
        else if (p < ChangeMarks.Size())
            ChangeMarks.Set(p, false);
        RestoreCaretAndSelection(record);
        InvalidateRange(p, p);
        StoreInWindow(p, old);
        break;
    }
    case UndoKind::BytesRemoved: {
        const bool wasEmpty = DataSize() == 0;
        if (!SpliceDocument(p, 0, payload.first(static_cast<std::size_t>(n)), {}))
            return;
        AfterInsertion(wasEmpty);
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    }
    case UndoKind::BufferInserted:
        if (!SpliceDocument(p, n, {}, written))
            return;
        AfterRemoval(DataSize(), Col(), Row());
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    case UndoKind::SelectionReplaced: {
        const std::int32_t remaining = DataSize() - n;
        if (!SpliceDocument(p, n, payload.first(static_cast<std::size_t>(record.oldCount)),
                            written))
            return;
        AfterRemoval(remaining, Col(), Row());
        AfterInsertion(remaining == 0);
        RestoreCaretAndSelection(record);
        cutMarks(std::max(0, p - 1));
        InvalidateGrid();
        break;
    }
    case UndoKind::BufferAppended:
        WindowStart_ = -1;
        MoveCurrent(2, Row());
        WorkingCopy.SetSize(p);
        UpdateGridSize();
        cutMarks(p);
        RestoreCaretAndSelection(record);
        InvalidateGrid();
        break;
    }
    redo.undo = UndoStore.Newest();
    PopRecord();
    RedoSteps_.Push(std::move(redo));
    NotifyStateChanged();
}

bytegrid::RedoStep TBytevisor::CaptureRedo(const bytegrid::UndoRecord& header) const {
    bytegrid::RedoStep step;
    const std::int32_t p = header.position;
    std::int32_t written = 0; // the bytes from p that the command wrote
    switch (header.kind) {
    case UndoKind::ByteChanged:
        written = 1;
        break;
    case UndoKind::BufferInserted:
    case UndoKind::SelectionReplaced:
    case UndoKind::BufferAppended:
        written = header.count;
        break;
    case UndoKind::BytesRemoved:
        break;
    }
    if (written > 0 && p >= 0 && p + written <= DataSize()) {
        step.bytes.resize(static_cast<std::size_t>(written));
        WorkingCopy.Read(p, step.bytes);
    }
    // Undo cuts the marks at p, or one before it; a byte change touches only its own.
    if (header.kind == UndoKind::ByteChanged) {
        step.marksFrom = p;
        step.marks.push_back(ChangeMarks.IsSet(p));
    } else {
        step.marksFrom = std::max(0, p - 1);
        for (std::int64_t i = step.marksFrom; i < ChangeMarks.Size(); ++i)
            step.marks.push_back(ChangeMarks.IsSet(i));
    }
    const bytegrid::CellOffset caret = CellToOffset(Col(), Row());
    step.after.caretOffset = caret.offset;
    step.after.caretInCharPane = caret.inCharPane;
    step.after.caretNibble = caret.inCharPane ? 0 : static_cast<std::uint8_t>((Col() - 2) % 2);
    step.after.selFirst = SelFirst_;
    step.after.selLast = SelLast_;
    step.after.selAnchor = SelAnchor_;
    step.after.modifiedBefore = Modified_;
    return step;
}

void TBytevisor::Redo() {
    if (RedoSteps_.Empty())
        return;
    bytegrid::RedoStep step = RedoSteps_.Pop();
    const bytegrid::UndoRecord& record = step.undo;
    const std::int32_t p = record.position;
    const std::int32_t n = record.count;
    // The bytes the command destroyed are its undo record's payload.
    const std::span<const std::uint8_t> destroyed = record.payload;
    const auto splice = [&](std::int32_t at, std::int32_t removed,
                            std::span<const std::uint8_t> removedBytes) {
        if (SpliceDocument(at, removed, step.bytes, removedBytes))
            return true;
        RedoSteps_.Push(std::move(step)); // stopped: it can still be redone
        return false;
    };
    switch (record.kind) {
    case UndoKind::ByteChanged:
        if (!step.bytes.empty()) {
            WriteByte(p, step.bytes[0]);
            StoreInWindow(p, step.bytes[0]);
        }
        break;
    case UndoKind::BytesRemoved:
        if (!splice(p, n, destroyed.first(static_cast<std::size_t>(n))))
            return;
        AfterRemoval(DataSize(), Col(), Row());
        break;
    case UndoKind::BufferInserted: {
        const bool wasEmpty = DataSize() == 0;
        if (!splice(p, 0, {}))
            return;
        AfterInsertion(wasEmpty);
        break;
    }
    case UndoKind::SelectionReplaced: {
        const std::int32_t remaining = DataSize() - record.oldCount;
        if (!splice(p, record.oldCount, destroyed.first(static_cast<std::size_t>(record.oldCount))))
            return;
        AfterRemoval(remaining, Col(), Row());
        AfterInsertion(remaining == 0);
        break;
    }
    case UndoKind::BufferAppended: {
        const bool wasEmpty = DataSize() == 0;
        if (!splice(DataSize(), 0, {}))
            return;
        AfterInsertion(wasEmpty);
        break;
    }
    }
    if (record.kind == UndoKind::ByteChanged) {
        if (!step.marks.empty())
            ChangeMarks.Set(p, step.marks[0]);
    } else {
        ChangeMarks.CutTo(step.marksFrom);
        for (std::size_t i = 0; i < step.marks.size(); ++i) {
            if (step.marks[i])
                ChangeMarks.Set(step.marksFrom + static_cast<std::int64_t>(i));
        }
    }
    RestoreCaretAndSelection(step.after);
    UndoStore.Push(record);
    CanUndo_ = true;
    UndoDescription_ = bytegrid::UndoKindDescription(record.kind);
    InvalidateGrid();
    NotifyStateChanged();
}

void TBytevisor::RestoreCaretAndSelection(const bytegrid::UndoRecord& header) {
    bytegrid::Cell cell = OffsetToCell(header.caretOffset, header.caretInCharPane);
    if (!header.caretInCharPane && DataSize() > 0)
        cell.col += header.caretNibble;
    MoveTo(cell);
    SelFirst_ = header.selFirst;
    SelLast_ = header.selLast;
    SelAnchor_ = header.selAnchor;
    Modified_ = header.modifiedBefore;
}

void TBytevisor::PopRecord() {
    UndoStore.DropNewest();
    if (UndoStore.Empty()) {
        ForgetUndo(); // what was undone may still be redone
        return;
    }
    UndoDescription_ = bytegrid::UndoKindDescription(UndoStore.NewestKind());
    NotifyStateChanged();
}
