// Random edit, selection and undo sequences on small documents, checked after every step against
// a plain in-memory model of what the component must hold.

#include "GridFixture.h"

#include <deque>
#include <random>

using namespace testing_support;

namespace {

// All three fields are -1 when nothing is selected. Otherwise `first` and `last` are both
// inclusive and `anchor` is the end that stays put: with the caret on 5, selecting to 2 gives {5,
// 2, 5}.
struct Selection {
    std::int64_t anchor = -1, first = -1, last = -1;
    friend bool operator==(const Selection&, const Selection&) = default;
};

// Keeps the document as plain vectors, so that each operation is short enough to check by eye. An
// edit calls Record first, which copies the whole state, and then changes the bytes. Undo puts the
// copied bytes back but works the marks out by the kind of edit, because the component does not
// restore every mark; Redo puts back a complete later state.
class Model {
public:
    Bytes bytes;
    std::vector<bool> marks;
    Selection selection;
    Caret caret{0, false, 0};
    bool modified = false;

    // The state before the command, except for `kind`, `position` and `count`, which describe the
    // command itself.
    struct Entry {
        UndoKind kind;
        std::int64_t position;
        bool markBefore;
        Bytes bytes;
        Caret caret;
        Selection selection;
        bool modified;
        std::vector<bool> marks;
        // Set by Fill once Record has pushed the entry; it stays 0 for the other kinds.
        std::int64_t count = 0; // of bytes written over
    };
    std::deque<Entry> undo;
    // What an undo reverted: the record and the whole state its command had left.
    struct Undone {
        // Kept so that Redo can push the same record back and the command can be undone again.
        Entry entry;
        Bytes bytes;
        std::vector<bool> marks;
        Selection selection;
        Caret caret;
        bool modified;
    };
    std::deque<Undone> redo;

    [[nodiscard]] auto Size() const { return static_cast<std::int64_t>(bytes.size()); }
    [[nodiscard]] QString Description() const {
        return undo.empty() ? QStringLiteral("No Undo")
                            : QString::fromLatin1(bytegrid::UndoKindDescription(undo.back().kind));
    }

    // Must run before the caller touches bytes, marks or caret, since it copies them as they are
    // now. A new edit also drops whatever could be redone.
    void Record(UndoKind kind, std::int64_t position) {
        redo.clear();
        // Only a typed byte needs its own earlier mark; the other kinds settle their marks in Undo
        // by position or from the copied vector.
        const bool mark = kind == UndoKind::ByteChanged && Marked(position);
        undo.push_back({kind, position, mark, bytes, caret, selection, modified, marks});
        // With a 101st record the oldest goes, and the command it described can no longer be
        // undone.
        if (undo.size() > 100)
            undo.pop_front();
        // Set after the push, so that the entry holds the earlier flag and undoing the first edit
        // gives an unmodified document again.
        modified = true;
    }
    // Positions at or past the end count as unmarked; a negative one must not be passed.
    [[nodiscard]] bool Marked(std::int64_t i) const {
        return i < static_cast<std::int64_t>(marks.size()) && marks[static_cast<std::size_t>(i)];
    }
    // Clears the marks from `at` to the end and then fits the vector to the size of `bytes`, so
    // bytes inserted beforehand get unmarked places. A negative `at` clears everything. With marks
    // on 0, 1 and 2, a cut at 1 leaves only the one on 0.
    void CutMarks(std::int64_t at) {
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(at, 0));
             i < marks.size(); ++i)
            marks[i] = false;
        marks.resize(bytes.size(), false);
    }
    void ClearSelection() { selection = {}; }
    // `last` is inclusive: 3 bytes from 4 give {4, 4, 6}.
    void Select(std::int64_t from, std::int64_t count) {
        selection = {from, from, from + count - 1};
    }

    void SetSelStart(std::int64_t pos) {
        ClearSelection();
        caret = {pos, caret.inCharPane, 0};
    }
    // The caret is the anchor and does not move, so a selection may run either way from it; `pos`
    // on the caret itself selects one byte.
    void SetSelEnd(std::int64_t pos) {
        selection = {caret.offset, std::min(caret.offset, pos), std::max(caret.offset, pos)};
    }
    void Tab() {
        ClearSelection();
        caret = {caret.offset, !caret.inCharPane, 0};
    }
    // In the hex pane each byte has two stops, one per digit, while the character pane has one. On
    // the second digit of the last byte the caret stays. The document must not be empty, or the
    // character pane would yield offset -1.
    void Right() {
        ClearSelection();
        if (caret.inCharPane)
            caret.offset = std::min(caret.offset + 1, Size() - 1);
        else if (caret.nibble == 0)
            caret.nibble = 1;
        else if (caret.offset + 1 < Size())
            caret = {caret.offset + 1, false, 0};
    }
    // Going back a byte in the hex pane lands on its second digit: from {3, false, 0} to {2,
    // false, 1}.
    void Left() {
        ClearSelection();
        if (caret.inCharPane)
            caret.offset = std::max<std::int64_t>(caret.offset - 1, 0);
        else if (caret.nibble == 1)
            caret.nibble = 0;
        else if (caret.offset > 0)
            caret = {caret.offset - 1, false, 1};
    }
    // The selection is cleared before Record copies the state, so undoing a typed byte brings no
    // selection back.
    void Type(std::uint8_t value) { // value already combined with the byte for hex digits
        ClearSelection();
        const std::int64_t at = caret.offset;
        // Typing the value already there makes no record and no mark, and leaves the redo list
        // alone, but the caret still advances below.
        if (value != bytes[static_cast<std::size_t>(at)]) {
            Record(UndoKind::ByteChanged, at);
            bytes[static_cast<std::size_t>(at)] = value;
            marks[static_cast<std::size_t>(at)] = true;
        }
        // The first hex digit moves to the second; a second digit or a character moves to the next
        // byte. On the last byte the caret stays where it is.
        if (!caret.inCharPane && caret.nibble == 0)
            caret.nibble = 1;
        else if (at + 1 < Size())
            caret = {at + 1, caret.inCharPane, 0};
    }
    // Removes [start, end) and puts the caret on `cell`, as RemoveRange does.
    void Remove(std::int64_t start, std::int64_t end, Caret cell) {
        // The marks are cut while the vector still has its old length and shortened after the
        // erase. Bytes that move up from behind the gap lose their marks too.
        CutMarks(start);
        bytes.erase(bytes.begin() + start, bytes.begin() + end);
        marks.resize(bytes.size());
        // A cell past the new end moves to the last byte: removing byte 4 of 5 with the caret on
        // it leaves the caret on 3, first digit. When nothing is left, the caret keeps its old
        // value.
        if (cell.offset >= Size() && Size() > 0)
            cell = {Size() - 1, cell.inCharPane, 0};
        if (Size() > 0)
            caret = cell;
        ClearSelection();
    }
    void Delete() {
        if (Size() == 0)
            return;
        // Without a selection the byte under the caret goes and the caret keeps its digit; with
        // one, the caret goes to the start of the gap, on the first digit.
        const bool selected = selection.anchor != -1;
        const std::int64_t start = selected ? selection.first : caret.offset;
        const std::int64_t end = selected ? selection.last + 1 : start + 1;
        Record(UndoKind::BytesRemoved, start);
        Remove(start, end, selected ? Caret{start, caret.inCharPane, 0} : caret);
    }
    // `pos` may equal the size. The caret does not move, and the new bytes are selected only if it
    // stands on `pos`; otherwise the old selection keeps its offsets, although the bytes under it
    // may have moved.
    void Insert(const Bytes& data, std::int64_t pos) {
        Record(UndoKind::BufferInserted, pos);
        bytes.insert(bytes.begin() + pos, data.begin(), data.end());
        CutMarks(pos);
        if (caret.offset == pos)
            Select(pos, static_cast<std::int64_t>(data.size()));
    }
    void Append(const Bytes& data) {
        const std::int64_t old = Size();
        Record(UndoKind::BufferAppended, old);
        bytes.insert(bytes.end(), data.begin(), data.end());
        CutMarks(old);
        // Unlike Insert, the caret goes to the first new byte, so the appended bytes are selected
        // in every case.
        caret = {old, caret.inCharPane, 0};
        Select(old, static_cast<std::int64_t>(data.size()));
    }
    void Replace(const Bytes& data) {
        if (Size() == 0) // refused: nothing to replace in an empty document
            return;
        // Read before Remove, which clears the selection. The caller must have made one, or
        // `start` would be -1.
        const std::int64_t start = selection.first;
        Record(UndoKind::SelectionReplaced, start);
        Remove(start, selection.last + 1, {start, caret.inCharPane, 0});
        bytes.insert(bytes.begin() + start, data.begin(), data.end());
        CutMarks(start);
        // The caret misses `start` when the selection reached the end: with 7 to 9 of 10 bytes
        // removed, Remove puts it on 6, and the new bytes from 7 on are left unselected.
        if (caret.offset == start)
            Select(start, static_cast<std::int64_t>(data.size()));
    }
    // Writes `pattern` over `count` bytes from `position`, repeated; caret and selection stay.
    void Fill(std::int64_t position, std::int64_t count, const Bytes& pattern) {
        Record(UndoKind::BytesOverwritten, position);
        undo.back().count = count;
        for (std::int64_t i = 0; i < count; ++i) {
            // The pattern starts afresh at `position`, not at the start of the document, and may
            // be cut short: two bytes over a count of 5 give a, b, a, b, a. Bytes that keep their
            // value are marked as well, unlike in Type.
            bytes[static_cast<std::size_t>(position + i)] = pattern[i % pattern.size()];
            marks[static_cast<std::size_t>(position + i)] = true;
        }
    }
    void Undo() {
        if (undo.empty())
            return;
        // A copy, because the pop destroys the element it comes from.
        const Entry entry = undo.back();
        undo.pop_back();
        // Pushed before anything is restored, so that it holds the state the command had left.
        redo.push_back({entry, bytes, marks, selection, caret, modified});
        if (redo.size() > 100)
            redo.pop_front();
        const bool wasEmpty = bytes.empty();
        bytes = entry.bytes;
        marks.resize(bytes.size(), false);
        switch (entry.kind) {
        case UndoKind::ByteChanged:
            marks[static_cast<std::size_t>(entry.position)] = entry.markBefore;
            break;
        case UndoKind::SelectionReplaced:
            // The cut begins one byte before the replaced range: for position 5 the marks from 4
            // on go and 0 to 3 stay. Position 0 gives -1, which CutMarks takes as 0.
            CutMarks(entry.position - 1);
            break;
        case UndoKind::BytesOverwritten: // the marks of the range written over come back
            // Only the range written over is restored from the copy; marks outside it were not
            // touched by Fill.
            for (std::size_t i = static_cast<std::size_t>(entry.position);
                 i < entry.position + entry.count; ++i)
                marks[i] = entry.marks[i];
            break;
        default:
            CutMarks(wasEmpty ? 0 : entry.position);
            break;
        }
        // A document that becomes empty has no cell to put the caret on, so the recorded one is
        // not taken over.
        if (!bytes.empty())
            caret = entry.caret;
        else if (entry.kind == UndoKind::BufferAppended)
            caret = {0, false, 0}; // went to column 2 of its row before the bytes went; stuck there
        selection = entry.selection;
        modified = entry.modified;
    }
    // Nothing is carried out anew: the state saved by Undo replaces the present one. Record is not
    // used, because it would clear the remaining redo steps.
    void Redo() {
        if (redo.empty())
            return;
        const Undone undone = redo.back();
        redo.pop_back();
        undo.push_back(undone.entry);
        if (undo.size() > 100)
            undo.pop_front();
        bytes = undone.bytes;
        marks = undone.marks;
        selection = undone.selection;
        // If the repeated command empties the document, the caret stays where it was before the
        // redo.
        if (!bytes.empty())
            caret = undone.caret;
        modified = undone.modified;
    }
};

// Applies each random step to the grid and to a Model side by side and compares the two through
// Check.
class DifferentialTest : public GridFixture {
protected:
    // A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure before
    // it goes on. `step` is the trail of all steps so far, enough to replay a failure by hand.
    void Check(const Model& model, const std::string& step) {
        ASSERT_EQ(Contents(), model.bytes) << step;
        for (std::int64_t i = 0; i < model.Size(); ++i)
            ASSERT_EQ(grid_->IsChanged(i), model.Marked(i)) << step << ": mark " << i;
        ASSERT_EQ((Selection{grid_->SelAnchor(), grid_->SelFirst(), grid_->SelLast()}),
                  model.selection)
            << step;
        // The caret of an empty document is not compared.
        if (model.Size() > 0) {
            ASSERT_EQ(CaretNow(), model.caret) << step;
        }
        ASSERT_EQ(grid_->Modified(), model.modified) << step;
        ASSERT_EQ(grid_->CanUndo(), !model.undo.empty()) << step;
        ASSERT_EQ(grid_->CanRedo(), !model.redo.empty()) << step;
        ASSERT_EQ(grid_->UndoDescription(), model.Description()) << step;
    }

    // Operations 0 to 11 are moves and edits, apart from 10, which is an undo; the weights add
    // further numbers for undo and then redo. With weights 4 and 4 there are 20 numbers: 12 to 15
    // undo and 16 to 19 redo. An operation whose condition fails, such as a replacement without a
    // selection, becomes an undo too.
    void RunSequence(std::mt19937& random, int steps, int undoWeight, int redoWeight = 0) {
        Model model;
        // From 0 to 39 bytes, so some sequences start on an empty document.
        model.bytes.resize(random() % 40);
        for (auto& b : model.bytes)
            b = static_cast<std::uint8_t>(random() %
                                          4); // few values: typing the same value happens
        model.marks.assign(model.bytes.size(), false);
        Load(model.bytes);
        // Loading puts the caret on byte 0; an empty document leaves it where it was.
        // So is the selection, which only a caret move clears.
        model.caret = model.bytes.empty() ? Caret{0, CaretNow().inCharPane, 0} : Caret{0, false, 0};
        // The selection left by the previous sequence is taken from the grid, since the model is
        // new and does not know it.
        if (model.bytes.empty())
            model.selection = {grid_->SelAnchor(), grid_->SelFirst(), grid_->SelLast()};
        // One to six bytes, never none, so the inclusive ends computed by Select stay in order.
        const auto data = [&random] {
            Bytes bytes(1 + random() % 6);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            return bytes;
        };
        std::string trail;
        for (int step = 0; step < steps; ++step) {
            const std::int64_t size = model.Size();
            const int op = static_cast<int>(random() % (12 + undoWeight + redoWeight));
            std::string name;
            if (size == 0 && op < 9) { // an empty document takes appends and undos
                // The operations below 9 take a random number modulo the size or read the byte at
                // the caret, which an empty document does not allow; they all become appends.
                const Bytes bytes = data();
                grid_->AppendBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                model.Append(bytes);
                name = "append to empty";
            } else if (op == 0) {
                const auto pos = static_cast<std::int64_t>(random() % static_cast<unsigned>(size));
                grid_->SetSelStart(pos);
                model.SetSelStart(pos);
                name = "SetSelStart " + std::to_string(pos);
            } else if (op == 1) {
                Key(Qt::Key_Tab);
                model.Tab();
                name = "Tab";
            } else if (op == 2) {
                const auto pos = static_cast<std::int64_t>(random() % static_cast<unsigned>(size));
                grid_->SetSelEnd(pos);
                model.SetSelEnd(pos);
                name = "SetSelEnd " + std::to_string(pos);
            } else if (op == 3) {
                Key(Qt::Key_Right);
                model.Right();
                name = "Right";
            } else if (op == 4) {
                Key(Qt::Key_Left);
                model.Left();
                name = "Left";
            } else if (op == 5) {
                // Read before the key is sent, since the second digit is combined with what the
                // byte held.
                const std::uint8_t old = model.bytes[static_cast<std::size_t>(model.caret.offset)];
                if (model.caret.inCharPane) {
                    // Four letters only, so that typing the same character over itself happens
                    // here as well.
                    const char c = static_cast<char>('G' + random() % 4);
                    Type(c);
                    model.Type(static_cast<std::uint8_t>(c));
                    name = std::string("type ") + c;
                } else {
                    const int d = static_cast<int>(random() % 4);
                    Type("0123"[d]);
                    // With 0x12 in the byte, digit 3 gives 3 * 16 + 2 = 0x32 on the first digit
                    // and 18 - 2 + 3 = 0x13 on the second. The model's caret has not moved yet, so
                    // its digit is still the one typed on.
                    model.Type(static_cast<std::uint8_t>(
                        model.caret.nibble == 0 ? d * 16 + old % 16 : old - old % 16 + d));
                    name = "type digit " + std::to_string(d);
                }
            } else if (op == 6) {
                grid_->DeleteSelection();
                model.Delete();
                name = "delete";
            } else if (op == 7) {
                const Bytes bytes = data();
                // The modulus is size + 1, so that inserting at the very end is tried too.
                const auto pos =
                    static_cast<std::int64_t>(random() % static_cast<unsigned>(size + 1));
                grid_->InsertBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), pos);
                model.Insert(bytes, pos);
                name = "insert at " + std::to_string(pos);
            } else if (op == 8) {
                const Bytes bytes = data();
                grid_->AppendBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                model.Append(bytes);
                name = "append";
            } else if (op == 9 && model.selection.anchor != -1 &&
                       !(model.selection.first == 0 && model.selection.last == size - 1)) {
                // Reached only with a selection that leaves at least one byte outside it.
                const Bytes bytes = data();
                grid_->ReplaceSelection(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                model.Replace(bytes);
                name = "replace";
            } else if (op == 11 && size > 0) {
                const Bytes pattern = data();
                const auto pos = static_cast<std::int64_t>(random() % static_cast<unsigned>(size));
                // From 1 up to the bytes left: at 7 of 10, a count of 1 to 3. The fill thus never
                // runs past the end.
                const auto count =
                    1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(size - pos));
                ASSERT_TRUE(grid_->FillBytes(pos, count, pattern));
                model.Fill(pos, count, pattern);
                name = "fill " + std::to_string(count) + " at " + std::to_string(pos);
            } else if (op >= 12 + undoWeight) {
                grid_->Redo();
                model.Redo();
                name = "redo";
            } else {
                // Also called with nothing to undo, which both sides must take as no change.
                grid_->Undo();
                model.Undo();
                name = "undo";
            }
            trail += name + "; ";
            Check(model, trail);
            if (HasFatalFailure())
                return;
        }
        // Events posted to the grid during the sequence are dropped undelivered, so they do not
        // pile up over the sequences.
        QCoreApplication::removePostedEvents(grid_.get());
    }
};

} // namespace

// The fixed seed makes every run take the same steps. One generator serves all sequences, so a
// later one can be repeated only by running those before it.
TEST_F(DifferentialTest, RandomSequencesAgainstAModel) {
    std::mt19937 random(77);
    for (int sequence = 0; sequence < 1500 && !HasFatalFailure(); ++sequence)
        RunSequence(random, 30, 3);
}

// With weight 0 the edits far outnumber the undos, so 400 steps can push records out at the old
// end.
TEST_F(DifferentialTest, LongSequencesPastTheUndoLimit) {
    std::mt19937 random(78);
    for (int sequence = 0; sequence < 6 && !HasFatalFailure(); ++sequence)
        RunSequence(random, 400, 0);
    // Weight 12 gives 24 operations, of which 13 are plain undos.
    for (int sequence = 0; sequence < 6 && !HasFatalFailure(); ++sequence)
        RunSequence(random, 400, 12); // then mostly undos, reaching the oldest kept record
}

TEST_F(DifferentialTest, UndoAndRedoAgainstAModel) {
    std::mt19937 random(79);
    for (int sequence = 0; sequence < 1500 && !HasFatalFailure(); ++sequence)
        RunSequence(random, 30, 4, 4);
    // The 32 operations include at least 11 undos and 10 redos, so the steps run to and fro along
    // long histories.
    for (int sequence = 0; sequence < 4 && !HasFatalFailure(); ++sequence)
        RunSequence(random, 400, 10, 10); // past the limit of 100 either way
}
