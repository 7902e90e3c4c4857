// Undo of TBytevisor: reverts the newest record of the undo store.

#include "Bytevisor.h"

#include <algorithm>

void TBytevisor::Undo() {
    if (!CanUndo_ || UndoStore.Empty()) {
        ForgetUndo();
        return;
    }
    // Must come before the document changes: it copies the bytes the command wrote and the marks
    // as they are now. `record` refers into this copy, so it stays valid when PopRecord drops the
    // stored one.
    bytegrid::RedoStep redo = CaptureRedo(UndoStore.Newest());
    const bytegrid::UndoRecord& record = redo.undo;
    const std::int64_t p = record.position;
    const std::int64_t n = record.count;
    const auto cutMarks = [this, p](std::int64_t to) {
        if (ChangeMarks.Size() >= p)
            ChangeMarks.CutTo(to);
    };
    const bool wasEmpty = DataSize() == 0;
    const std::int64_t remaining = DataSize() - n; // of a replacement, once its bytes are out
    if (record.kind == UndoKind::BufferAppended)
        MoveCurrent(2, Row()); // while the caret's cell still holds a byte
    // What the command wrote gives way to what it took out: pieces only, whatever the size.
    Document.Replace(p, bytegrid::PiecesLength(record.written), record.removed);
    // The window still holds bytes from before the replacement. It is voided before the signal, so
    // that a receiver that reads through it gets the new ones.
    WindowStart_ = -1;
    emit OnDocumentChanged(p, bytegrid::PiecesLength(record.written),
                           bytegrid::PiecesLength(record.removed));
    switch (record.kind) {
    case UndoKind::ByteChanged:
        // Set enlarges the set even when it clears, hence the size test before clearing.
        if (record.markBefore)
            ChangeMarks.Set(p);
        else if (p < ChangeMarks.Size())
            ChangeMarks.Set(p, false);
        RestoreCaretAndSelection(record);
        InvalidateRange(p, p);
        break;
    case UndoKind::BytesRemoved:
        // Putting removed bytes back is an insertion to the grid, and undoing an insertion is a
        // removal. The caret is restored after the grid has been adjusted, so that its cell
        // exists.
        AfterInsertion(wasEmpty);
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    case UndoKind::BufferInserted:
        AfterRemoval(DataSize(), Col(), Row());
        RestoreCaretAndSelection(record);
        cutMarks(p);
        InvalidateGrid();
        break;
    case UndoKind::SelectionReplaced:
        // The document already holds the final bytes, but the grid is led through both halves: 100
        // bytes with 10 written count as a removal down to 90, then an insertion.
        AfterRemoval(remaining, Col(), Row());
        AfterInsertion(remaining == 0);
        RestoreCaretAndSelection(record);
        cutMarks(std::max<std::int64_t>(0, p - 1));
        InvalidateGrid();
        break;
    case UndoKind::BufferAppended:
        UpdateGridSize();
        cutMarks(p);
        RestoreCaretAndSelection(record);
        InvalidateGrid();
        break;
    case UndoKind::BytesOverwritten:
        // The whole range is cleared first, since the command may have marked bytes that were
        // unmarked before; the saved runs then go back in.
        ChangeMarks.SetRange(p, p + record.oldCount, false);
        for (const bytegrid::ChangeMarks::Run& run : record.marksBefore)
            ChangeMarks.SetRange(run.start, run.end, true);
        RestoreCaretAndSelection(record);
        InvalidateGrid();
        break;
    }
    // PopRecord may call ForgetUndo, so the redo step is pushed only afterwards. The push also
    // ends the life of `record`, which refers into the moved step.
    PopRecord();
    RedoSteps_.Push(std::move(redo));
    NotifyStateChanged();
}

// Builds the step from the current state, so it is valid only while the command is still in
// effect. A removal wrote nothing and leaves `written` at 0.
bytegrid::RedoStep TBytevisor::CaptureRedo(const bytegrid::UndoRecord& header) const {
    bytegrid::RedoStep step;
    step.undo = header;
    const std::int64_t p = header.position;
    std::int64_t written = 0; // the bytes from p that the command wrote
    switch (header.kind) {
    case UndoKind::ByteChanged:
        written = 1;
        break;
    case UndoKind::BufferInserted:
    case UndoKind::SelectionReplaced:
    case UndoKind::BufferAppended:
    case UndoKind::BytesOverwritten:
        written = header.count;
        break;
    case UndoKind::BytesRemoved:
        break;
    }
    if (written > 0 && p >= 0 && p + written <= DataSize())
        step.undo.written = Document.Pieces().Slice(p, written);
    // Undo cuts the marks at p, or one before it; a byte change touches only its own.
    if (header.kind == UndoKind::ByteChanged) {
        step.marksFrom = p;
        if (ChangeMarks.IsSet(p))
            step.marks.push_back({p, p + 1});
    } else if (header.kind == UndoKind::BytesOverwritten) {
        step.marksFrom = p;
        step.marks = ChangeMarks.RunsIn(p, p + header.oldCount);
    } else {
        step.marksFrom = std::max<std::int64_t>(0, p - 1);
        step.marks = ChangeMarks.RunsFrom(step.marksFrom);
    }
    // The caret, selection and modified state after the command, which Redo restores at its end.
    step.after = RecordOfState();
    return step;
}

// Mirrors Undo: the written bytes replace the removed ones, the grid follows, then the marks and
// the caret. The step is popped into a local, which keeps `record` alive to the end.
void TBytevisor::Redo() {
    if (RedoSteps_.Empty())
        return;
    bytegrid::RedoStep step = RedoSteps_.Pop();
    const bytegrid::UndoRecord& record = step.undo;
    const std::int64_t p = record.position;
    const bool wasEmpty = DataSize() == 0;
    // Here the document holds the old bytes, so oldCount is taken off, where Undo takes off the
    // count of written ones.
    const std::int64_t remaining = DataSize() - record.oldCount; // of a replacement
    Document.Replace(p, bytegrid::PiecesLength(record.removed), record.written);
    WindowStart_ = -1;
    emit OnDocumentChanged(p, bytegrid::PiecesLength(record.removed),
                           bytegrid::PiecesLength(record.written));
    switch (record.kind) {
    case UndoKind::ByteChanged:
    case UndoKind::BytesOverwritten:
        break;
    case UndoKind::BytesRemoved:
        AfterRemoval(DataSize(), Col(), Row());
        break;
    case UndoKind::BufferInserted:
    case UndoKind::BufferAppended:
        AfterInsertion(wasEmpty);
        break;
    case UndoKind::SelectionReplaced:
        AfterRemoval(remaining, Col(), Row());
        AfterInsertion(remaining == 0);
        break;
    }
    if (record.kind == UndoKind::ByteChanged) {
        // CaptureRedo stored one run if the byte was marked and none if not, so an empty list
        // means unmarked.
        ChangeMarks.Set(p, !step.marks.empty());
    } else if (record.kind == UndoKind::BytesOverwritten) {
        ChangeMarks.SetRange(p, p + record.oldCount, false);
        for (const bytegrid::ChangeMarks::Run& run : step.marks)
            ChangeMarks.SetRange(run.start, run.end, true);
    } else {
        ChangeMarks.Restore(step.marksFrom, step.marks);
    }
    RestoreCaretAndSelection(step.after);
    // The record goes back with its written bytes filled in, and the remaining redo steps are left
    // alone, so several can be redone in a row.
    UndoStore.Push(record);
    CanUndo_ = true;
    UndoDescription_ = bytegrid::UndoKindDescription(record.kind);
    InvalidateGrid();
    NotifyStateChanged();
}

void TBytevisor::RestoreCaretAndSelection(const bytegrid::UndoRecord& header) {
    bytegrid::Cell cell = OffsetToCell(header.caretOffset, header.caretInCharPane);
    // A caretNibble of 1 puts the caret on the low digit of the byte; with no data there is no
    // such digit to step to.
    if (!header.caretInCharPane && DataSize() > 0)
        cell.col += header.caretNibble;
    MoveTo(cell);
    // Set after MoveTo, because moving the caret can clear or extend the selection.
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
    // NewestKind is asked only of a store that still has a record.
    UndoDescription_ = bytegrid::UndoKindDescription(UndoStore.NewestKind());
    NotifyStateChanged();
}
