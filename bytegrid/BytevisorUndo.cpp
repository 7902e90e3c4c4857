// Undo of TBytevisor: reverts the newest record of the undo store.

#include "Bytevisor.h"

void TBytevisor::Undo() {
    if (!CanUndo_ || UndoStore.Empty()) {
        ResetUndo();
        return;
    }
    // The payload is used where it lies in the store, never copied: it may be nearly 2 GiB.
    const bytegrid::UndoRecord record = UndoStore.NewestHeader();
    const std::span<const std::uint8_t> payload = UndoStore.NewestPayload();
    const std::int32_t p = record.position;
    const std::int32_t n = record.count;
    const auto cutMarks = [this, p](std::int32_t to) {
        if (ChangeMarks.Size() >= p)
            ChangeMarks.CutTo(to);
    };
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
        const auto space = ReserveGrowth(static_cast<std::int64_t>(DataSize()) + n);
        WindowStart_ = -1;
        InsertRaw(payload.data(), n, p);
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    }
    case UndoKind::BufferInserted:
        WindowStart_ = -1;
        RemoveRange(p, p + n, Col(), Row());
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    case UndoKind::SelectionReplaced: {
        const auto space =
            ReserveGrowth(static_cast<std::int64_t>(DataSize()) - n + record.oldCount);
        WindowStart_ = -1;
        RemoveRange(p, p + n, Col(), Row());
        InsertRaw(payload.data(), record.oldCount, p);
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
    PopRecord();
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
        ResetUndo();
        return;
    }
    UndoDescription_ = bytegrid::UndoKindDescription(UndoStore.NewestKind());
    NotifyStateChanged();
}
