/*
 * Keeps a byte document and the grid that shows it in step: it opens and saves the file, records
 * changes for undo, tracks the selection and recomputes columns and rows. A recorded edit goes
 * from Edit through EditWith, where PrepareChange notes the state before the pieces are replaced
 * and OnDocumentChanged is sent. Undo records and redo steps may hold pieces over the working
 * copy, so both are dropped before that copy is emptied after a load or a save. Painting reads
 * through a window of bytes that has to be patched or forgotten whenever the document changes.
 * Long work runs through a runner, during which a still picture stands in for the grid.
 */
#include "Bytevisor.h"

#include "CodePages.h"
#include "FileSaving.h"
#include "Fonts.h"
#include "UniqueFd.h"
#include "WaitCursor.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The number only has to agree between NotifyStateChanged, which posts it, and DeferredMessage,
// which recognises it.
constexpr int StateChangedParam = 7;

} // namespace

TBytevisor::TBytevisor(QWidget* parent, std::filesystem::path workingFolder)
    : TCustomGrid(parent)
    , WorkingCopy(std::move(workingFolder))
    , ReadWindow(static_cast<std::size_t>(ReadWindowSize)) {
    // Row 0 is a real row, so an unset marker has to be -1 or MarkerOfRow would report it on the
    // first line.
    Markers_.fill(-1);
    setFont(platform::NamedFont(QStringLiteral("Courier"), 12));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    SetGridLineWidth(0);
    SetColCount(Geometry.ColumnCount());
    // Columns 0 and 1 are fixed, so the hexadecimal digits begin at column 2; AfterLoad,
    // RecordOfState and InvalidateRange count on that number.
    SetFixedCols(2);
    for (int c = 0; c < ColCount(); ++c)
        SetColWidth(c, 0);
    ColorsChanged(true);
    ResetUndo();
}

TBytevisor::~TBytevisor() = default; // the working copy removes its file

// ---- Notification and small state operations ----

void TBytevisor::NotifyStateChanged() {
    // Posted rather than emitted, so a caller in the middle of a change finishes before listeners
    // look at the state.
    PostDeferred(StateChangedParam);
}

void TBytevisor::DeferredMessage(int param) {
    if (param == StateChangedParam)
        emit OnStateChanged(this);
}

// Drops both directions of history. A load or a save needs this one, since afterwards neither undo
// nor redo pieces may refer to the working copy.
void TBytevisor::ResetUndo() {
    RedoSteps_.Clear();
    ForgetUndo();
}

void TBytevisor::ForgetUndo() {
    CanUndo_ = false;
    UndoDescription_ = bytegrid::NoUndoDescription;
    UndoStore.Clear();
    emit OnStateChanged(this); // at once, not through the queue
}

// Works without a selection too: the flags are reset and listeners are told, but nothing is
// repainted.
void TBytevisor::ClearSelection(bool repaint) {
    Selecting = false;
    SelectionRestarts_ = false;
    // The old ends are copied first because the fields are -1 by the time the range is
    // invalidated.
    const std::int64_t first = SelFirst_;
    const std::int64_t last = SelLast_;
    SelFirst_ = SelAnchor_ = SelLast_ = -1;
    if (repaint && first >= 0)
        InvalidateRange(first, last);
    NotifyStateChanged();
}

// Stays within 0 and the last byte even when the caret's cell lies past the end. For an empty
// document the upper bound is max(0, -1) = 0, so the answer is 0.
std::int64_t TBytevisor::GetCursorPosition() const {
    return std::clamp<std::int64_t>(CellToOffset(Col(), Row()).offset, 0,
                                    std::max<std::int64_t>(0, DataSize() - 1));
}

// The start is where the selection began, not its lower end; without a selection it is the caret's
// offset, which is not clamped here as GetCursorPosition does.
std::int64_t TBytevisor::GetSelStart() const {
    return SelAnchor_ != -1 ? SelAnchor_ : CellToOffset(Col(), Row()).offset;
}

std::int64_t TBytevisor::GetSelEnd() const {
    if (SelAnchor_ == -1)
        return CellToOffset(Col(), Row()).offset;
    // Gives the end opposite the anchor. A selection begun at 20 and extended back to 10 has first
    // 10 and last 20; the anchor equals the last, so the end is 10. For a single byte both
    // branches agree.
    return SelAnchor_ == SelLast_ ? SelFirst_ : SelLast_;
}

// Leaves no selection, only the caret at `pos` in the pane it was in. To select a range, call this
// first and SetSelEnd afterwards, which takes the caret as its starting point.
void TBytevisor::SetSelStart(std::int64_t pos) {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid SelStart");
    ClearSelection(true);
    const bytegrid::Cell cell = OffsetToCell(pos, CellToOffset(Col(), Row()).inCharPane);
    MoveCurrent(cell.col, cell.row);
}

void TBytevisor::SetSelEnd(std::int64_t pos) {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid SelEnd");
    // Without this ExtendSelection would keep the old anchor instead of starting from the caret.
    ClearSelection(true);
    ExtendSelection({Col(), Row()}, OffsetToCell(pos, CellToOffset(Col(), Row()).inCharPane));
}

// `from` counts only when there is no selection yet; later calls keep the anchor and move the
// other end to `to`. The caret itself is not moved here.
void TBytevisor::ExtendSelection(bytegrid::Cell from, bytegrid::Cell to) {
    const std::int64_t target = CellToOffset(to.col, to.row).offset;
    if (SelAnchor_ == -1) {
        SelAnchor_ = CellToOffset(from.col, from.row).offset;
        SelFirst_ = std::min(target, SelAnchor_);
        SelLast_ = std::max(target, SelAnchor_);
        InvalidateRange(SelFirst_, SelLast_);
    } else {
        const std::int64_t oldFirst = SelFirst_;
        const std::int64_t oldLast = SelLast_;
        if (SelAnchor_ > target) {
            SelFirst_ = target;
            SelLast_ = SelAnchor_;
        } else {
            SelLast_ = target;
            SelFirst_ = SelAnchor_;
        }
        // Only what lies between the old and new position of each end is repainted. With anchor 10
        // and selection 10 to 20, a target of 5 gives 5 to 10: the first call covers 5 to 10,
        // newly selected, the second 10 to 20, no longer selected.
        InvalidateRange(std::min(oldFirst, SelFirst_), std::max(oldFirst, SelFirst_));
        InvalidateRange(std::min(oldLast, SelLast_), std::max(oldLast, SelLast_));
    }
    NotifyStateChanged();
}

int TBytevisor::MarkerOfRow(RowIndex row) const {
    // When two markers share a row, the lowest digit is reported.
    for (int digit = 0; digit < 10; ++digit) {
        if (Markers_[static_cast<std::size_t>(digit)] == row)
            return digit;
    }
    return -1;
}

// ---- Layout ----

void TBytevisor::UpdateOffsetColumn() {
    // The width follows the document's size and the display style, so a change of either has to
    // come through here.
    OffsetChars_ = bytegrid::OffsetChars(DataSize(), OffsetDisplay_);
    SetColWidth(0, OffsetChars_ * CharWidth_);
}

// Recomputes pixel sizes from the font and the geometry; it changes no column or row count, which
// is UpdateGridSize's part.
void TBytevisor::UpdateLayout() {
    const QFontMetrics metrics(font());
    CharWidth_ = metrics.horizontalAdvance(QLatin1Char('w'));
    // The cached glyph images were drawn in the former font and cell size.
    glyphs_.clear();
    // Comes before the loop, since the widths of the other columns are computed from OffsetChars_.
    UpdateOffsetColumn();
    for (int c = 1; c < ColCount(); ++c)
        SetColWidth(c, Geometry.ColumnWidthChars(c, OffsetChars_) * CharWidth_);
    RowHeight_ = metrics.height() + 2;
    SetDefaultRowHeight(RowHeight_);
}

// Has to follow a change of the document's size or of the bytes per line: rows, columns and change
// marks are all brought into line with DataSize().
void TBytevisor::UpdateGridSize() {
    // Marks past a shortened end would otherwise reappear on new bytes if the document grew again.
    if (DataSize() < ChangeMarks.Size())
        ChangeMarks.CutTo(DataSize());
    SetColCount(Geometry.ColumnCount());
    SetFixedCols(2);
    SetRowCount(Geometry.RowCount(DataSize()));
    WindowStart_ = -1;
    UpdateLayout();
}

void TBytevisor::InvalidateRange(std::int64_t a, std::int64_t b) {
    const int bytesPerLine = Geometry.bytesPerLine;
    // Repaints whole lines, from the first digit column to the last character column, so both
    // panes are covered. With 16 bytes a line, offsets 20 to 40 give rows 1 to 2.
    InvalidateBox(2, a / bytesPerLine, ColCount() - 1, b / bytesPerLine);
}

// ---- The document ----

bool TBytevisor::LoadFromFile(const QString& name) {
    return LoadFromFile(std::filesystem::path(QFile::encodeName(name).toStdString()));
}

// Returns false with an empty, read-only document when the file cannot be opened as a plain file;
// FilePath_ then keeps its earlier value.
bool TBytevisor::LoadFromFile(const std::filesystem::path& file) {
    WorkStopped_ = false;
    const std::string& path = file.native();
    // Only a plain file is a document: a FIFO would block the open, a device such as /dev/zero
    // has no end. The type is checked before opening (which must not block) and again on what
    // was opened.
    struct stat info {};
    platform::UniqueFd source(
        ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
            : -1);
    // `info` is filled again from the descriptor, so the mode bits tested below belong to the file
    // that was opened, even if the name has since come to mean another.
    if (!source.IsOpen() || ::fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Document.Clear();
        ReadOnly_ = true;
        AfterLoad();
        return false;
    }
    // Read-only when we may not write it, or when no one may (the file's read-only attribute,
    // which would not stop the superuser).
    ReadOnly_ =
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 || (info.st_mode & 0222) == 0;
    // The document is the opened file, one piece: nothing is read or copied.
    Document.Open(std::move(source));
    // Set before AfterLoad, whose OnDocumentReplaced listeners may ask for the name.
    SetFilePath(file);
    AfterLoad();
    return true;
}

void TBytevisor::SetWorkRunner(bytegrid::WorkRunner* runner) {
    // Runner_ is never null: a null argument brings back the grid's own immediate runner. The
    // runner is not owned and must outlive its use here.
    Runner_ = runner != nullptr ? runner : &ImmediateRunner_;
}

// Returns only when the work is over. If the work throws, the exception passes on after the grid
// has been thawed, and WorkStopped_ stays false.
bool TBytevisor::RunLongWork(bytegrid::WorkKind kind, const std::filesystem::path& file,
                             const bytegrid::Work& work) {
    WorkStopped_ = false;
    // Events may be handled while the work runs elsewhere: the grid then paints the picture it
    // showed, never the document half-way through.
    if (Runner_ != &ImmediateRunner_ && viewport()->isVisible())
        FrozenView_ = viewport()->grab();
    // Set after the grab above, because paintEvent under Busy_ would paint the still empty picture
    // into it.
    Busy_ = true;
    // A destructor does the thawing, so the grid comes back to life on a normal return and on an
    // exception alike.
    const struct Thaw {
        TBytevisor* self;
        ~Thaw() {
            self->Busy_ = false;
            self->FrozenView_ = QPixmap();
            self->viewport()->update();
            self->NotifyStateChanged(); // what was put off while it ran may look again
        }
    } thaw{this};
    WorkStopped_ = !Runner_->Run(kind, file, work);
    return !WorkStopped_;
}

void TBytevisor::paintEvent(QPaintEvent* event) {
    if (!Busy_) {
        TCustomGrid::paintEvent(event);
        return;
    }
    // The document is not touched on this path, as another thread may be reading it. With no
    // picture taken, only the background appears.
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.drawPixmap(0, 0, FrozenView_);
}

void TBytevisor::SetFilePath(const std::filesystem::path& path) {
    FilePath_ = path;
    // Shown with replacement characters where the name is not valid text; used as it is.
    FileName_ = QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Expects the caller to have put the new document in place already, and resets the rest around it.
void TBytevisor::AfterLoad() {
    emit OnDocumentReplaced();
    // Has to come before the working copy is emptied: undo and redo steps hold pieces that point
    // into it.
    ResetUndo();
    // Nothing refers to the bytes kept for the last document any more.
    WorkingCopy.Empty();
    ChangeMarks.Clear();
    // The grid needs its new row count before the caret is sent to the first digit of the first
    // byte.
    UpdateGridSize();
    Modified_ = false;
    Selecting = false;
    MoveCurrent(2, 0);
}

bool TBytevisor::SaveToFile(const QString& name) {
    return SaveToFile(std::filesystem::path(QFile::encodeName(name).toStdString()));
}

// Tries the in-place save first and writes the whole file when that does not apply. After false,
// WorkStopped() tells a stop from a failure, and SaveError_ stays 0 for a stop.
bool TBytevisor::SaveToFile(const std::filesystem::path& target) {
    const platform::WaitCursor hourglass;
    SaveError_ = 0;
    AclLost_ = false;
    // An empty result means in-place saving does not apply and the code below takes over; a
    // contained false is final and is not tried again.
    if (const std::optional<bool> inPlace = SaveInPlace(target)) {
        if (*inPlace)
            AfterSave(target);
        return *inPlace;
    }
    // A file that has gone meanwhile leaves nothing to back up.
    std::error_code noFile;
    // A backup is made only when the document's own changed file is about to be overwritten;
    // saving under another name makes none.
    const bool backUp =
        CreateBackup && Modified_ && FilePath_ == target && std::filesystem::exists(target, noFile);
    const std::filesystem::path backup =
        backUp ? BackupFilePath(target, QFile::encodeName(BackupExtension).toStdString())
               : std::filesystem::path();
    // The old file becomes the backup by a second name, never a second copy, when the new one
    // is written beside it; a link at the target, or a target written in place, is copied.
    struct stat named {};
    const bool renameBackup =
        backUp && ::lstat(target.c_str(), &named) == 0 && S_ISREG(named.st_mode);
    const std::int64_t size = DataSize();
    bool saved = false;
    int error = 0;
    // The new contents (and a copied backup) are written in full before either takes its name,
    // so a stop leaves the target and its backup as they were.
    if (!RunLongWork(bytegrid::WorkKind::Saving, target, [&](bytegrid::WorkControl& control) {
            bytegrid::PendingWrite write(
                [this](int fd, const platform::CopyProgress& progress) {
                    return Document.WriteTo(fd, progress);
                },
                target, bytegrid::LinkAtTarget::WriteThrough,
                [&](std::int64_t done) { control.Step(done, size); });
            if (!write.Ready()) {
                error = write.Error();
                return;
            }
            std::optional<bytegrid::PendingCopy> copy;
            // A copy is needed when the old file cannot simply receive a second name: the target
            // is not a regular file itself, or the new contents are not staged beside it.
            // Otherwise `copy` stays empty and NameAsBackup does the work below.
            if (backUp && !(renameBackup && write.Staged())) {
                const std::int64_t old = static_cast<std::int64_t>(named.st_size);
                copy.emplace(target, backup, [&](std::int64_t done) { control.Step(done, old); });
                if (!copy->Ready()) {
                    error = copy->Error();
                    return;
                }
            }
            control.Step(size, size); // the last moment a stop can be taken back
            // The backup takes its name first, while the target still holds the old contents; if
            // that fails, the new file is not committed. When no backup is wanted, the condition
            // is false and the commit follows directly. errno is read straight after NameAsBackup,
            // before another call can change it.
            if (copy ? !copy->Commit() : backUp && !bytegrid::NameAsBackup(target, backup))
                error = copy ? copy->Error() : errno;
            else if (!write.Commit())
                error = write.Error();
            else
                saved = true;
            // Asked here because `write` ends with this function.
            AclLost_ = saved && write.AclLost();
        }))
        return false;
    if (!saved) {
        SaveError_ = error;
        return false;
    }
    AfterSave(target);
    return true;
}

// Three answers: nothing, when the caller should write the whole file; true, when the changes are
// in the file; false, when it failed or was stopped.
std::optional<bool> TBytevisor::SaveInPlace(const std::filesystem::path& target) {
    if (!SaveChangesInPlace || FilePath_ != target || !Modified_)
        return std::nullopt;
    platform::UniqueFd file(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen())
        return std::nullopt;
    std::optional<std::vector<bytegrid::ByteRange>> ranges = Document.ChangesInPlace(file.Get());
    std::error_code ignored;
    // symlink_status does not follow links, so even a dangling link under the journal's name
    // counts as present. A journal already there is left alone and the whole file is written
    // instead.
    if (!ranges || std::filesystem::exists(
                       std::filesystem::symlink_status(bytegrid::JournalPath(target), ignored)))
        return std::nullopt; // the whole file is written, as for any other save
    // Takes over the descriptor and the ranges, so neither may be used from here on; the byte
    // total for progress is asked of `save`.
    bytegrid::InPlaceSave save(target, std::move(file), std::move(*ranges));
    const std::int64_t bytes = save.Bytes();
    bool saved = false;
    bool refused = false;
    // Keeping the old bytes can be stopped; once the file is being written it is not.
    if (!RunLongWork(bytegrid::WorkKind::Saving, target, [&](bytegrid::WorkControl& control) {
            const auto step = [&](std::int64_t done) {
                control.Step(done, bytes);
            };
            // A journal that was refused leads to a whole-file save, any other failure is reported
            // through save.Error(). In both cases the target has not been written to.
            if (!save.WriteJournal(step)) {
                refused = save.JournalRefused();
                return;
            }
            control.Step(bytes, bytes);
            // The new bytes are fetched from the document as they are needed, on whatever thread
            // the runner uses.
            saved = save.WriteChanges([this](std::int64_t offset, std::span<std::uint8_t> out) {
                Document.Read(offset, out);
            });
        }))
        return false;
    if (refused)
        return std::nullopt; // the file is untouched: written whole, as for any other save
    SaveError_ = save.Error();
    return saved;
}

void TBytevisor::AfterSave(const std::filesystem::path& target) {
    ChangeMarks.Clear();
    Modified_ = false;
    ReadOnly_ = false;
    SetFilePath(target);
    // As in AfterLoad, history goes before ReopenAs may empty the working copy.
    ResetUndo();
    ReopenAs(target);
    InvalidateGrid();
}

// Swaps the edited pieces for the saved file so that the working copy can be emptied. A size other
// than the document's means the file is not what was written, and then the pieces and the working
// copy both stay.
void TBytevisor::ReopenAs(const std::filesystem::path& target) {
    platform::UniqueFd saved(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!saved.IsOpen() || ::fstat(saved.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != DataSize())
        return; // the pieces still hold what was saved
    Document.Open(std::move(saved));
    WorkingCopy.Empty();
    WindowStart_ = -1;
}

// Nothing is created on disk: the document is empty, carries the name and is read-only until a
// successful save clears that.
void TBytevisor::CreateEmptyFile(const QString& name) {
    Document.Clear();
    SetFilePath(QFile::encodeName(name).toStdString());
    ClearSelection(false);
    ReadOnly_ = true;
    AfterLoad();
}

void TBytevisor::SetReadOnly(bool flag) {
    // Works one way only: passing false changes nothing. The flag is cleared by a save or set anew
    // by a load.
    if (flag && !ReadOnly_) {
        ReadOnly_ = true;
        NotifyStateChanged();
    }
}

std::uint8_t TBytevisor::ReadByte(std::int64_t pos) const {
    // The zero is what comes back when the read delivers no byte.
    std::uint8_t value = 0;
    Document.Read(pos, {&value, 1});
    return value;
}

void TBytevisor::ReadBytes(std::int64_t pos, std::span<std::uint8_t> bytes) const {
    ReadBlock(bytes.data(), pos, static_cast<std::int64_t>(bytes.size()));
}

void TBytevisor::ReadBlock(std::uint8_t* dest, std::int64_t pos, std::int64_t count) const {
    const std::int64_t got = Document.Read(pos, {dest, static_cast<std::size_t>(count)});
    // Bytes the document could not supply become zeros, so the whole destination is defined: with
    // 16 asked for and 10 read, the last 6 are zero.
    std::fill(dest + got, dest + count, std::uint8_t{0});
}

void TBytevisor::AppendRaw(const std::uint8_t* data, std::int64_t count) {
    InsertRaw(data, count, DataSize());
}

void TBytevisor::InsertRaw(const std::uint8_t* data, std::int64_t count, std::int64_t pos) {
    // Has to be taken before the splice, which makes an empty document non-empty.
    const bool wasEmpty = DataSize() == 0;
    // A negative count is treated as 0 and inserts nothing.
    SpliceDocument(pos, 0, {data, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))});
    AfterInsertion(wasEmpty);
}

void TBytevisor::AfterInsertion(bool wasEmpty) {
    if (wasEmpty)
        ChangeMarks.Clear();
    UpdateGridSize();
}

void TBytevisor::SpliceDocument(std::int64_t position, std::int64_t removed,
                                std::span<const std::uint8_t> inserted) {
    Document.Replace(position, removed, Document.Keep(inserted)); // only keeping can fail
    WindowStart_ = -1;
    emit OnDocumentChanged(position, removed, static_cast<std::int64_t>(inserted.size()));
}

// Refuses a change to an empty document unless it inserts or appends. It does not look at
// ReadOnly_, and it leaves grid size, marks and caret to its caller.
bool TBytevisor::Edit(UndoKind kind, std::int64_t position, std::int64_t count,
                      std::int64_t oldCount, std::span<const std::uint8_t> inserted) {
    if (!ChangeAllowed(kind)) {
        NotifyStateChanged();
        return false;
    }
    // A full disk throws here, before the undo record: nothing has changed.
    return EditWith(kind, position, count, oldCount, Document.Keep(inserted));
}

bool TBytevisor::EditWith(UndoKind kind, std::int64_t position, std::int64_t count,
                          std::int64_t oldCount, const std::vector<bytegrid::Piece>& added) {
    // Comes before the replacement, since the undo record slices the pieces about to be taken out.
    // Its result is not looked at, so ChangeAllowed must already hold for `kind`.
    PrepareChange(kind, position, count, oldCount);
    const std::int64_t removed = RemovedCount(kind, count, oldCount);
    Document.Replace(position, removed, added);
    emit OnDocumentChanged(position, removed, bytegrid::PiecesLength(added));
    return true;
}

std::vector<std::uint8_t> TBytevisor::BufferFromFile(std::int64_t pos, std::int64_t& count) const {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid BufferFromFile argument");
    // Cut to what lies between `pos` and the end: in a document of 100 bytes, 50 from position 90
    // becomes 10, and a negative count becomes 0.
    count = std::clamp<std::int64_t>(count, 0, DataSize() - pos);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
    try {
        ReadBlock(buffer.data(), pos, count);
    } catch (const std::system_error&) {
        count = 0;
        return {};
    }
    return buffer;
}

// After this call WindowByte may be used for the line that starts at `pos`, as far as the document
// reaches. The window is kept only if it covers the full line.
void TBytevisor::FillWindow(std::int64_t pos) {
    if (WindowStart_ != -1 && WindowStart_ <= pos &&
        pos + Geometry.bytesPerLine <= WindowStart_ + ReadWindowSize)
        return;
    // Starts half a window earlier so that scrolling either way stays inside for a while. For
    // position 100000 it starts at 67232 and ends before 132768; near the beginning it starts at
    // 0.
    const std::int64_t start = std::max<std::int64_t>(pos - ReadWindowSize / 2, 0);
    const std::int64_t count = std::clamp<std::int64_t>(DataSize() - start, 0, ReadWindowSize);
    ReadBlock(ReadWindow.data(), start, count);
    WindowStart_ = start;
}

// Keeps the window true after a single byte changes, without reading it again; a position outside
// it needs nothing.
void TBytevisor::StoreInWindow(std::int64_t pos, std::uint8_t value) {
    if (WindowStart_ != -1 && WindowStart_ <= pos && pos < WindowStart_ + ReadWindowSize)
        ReadWindow[static_cast<std::size_t>(pos - WindowStart_)] = value;
}

// ---- Changes and undo records ----

std::int64_t TBytevisor::RemovedCount(UndoKind kind, std::int64_t count, std::int64_t oldCount) {
    // For a replacement `count` is the number of new bytes and `oldCount` the number that goes: 10
    // bytes put over a selection of 4 take out 4. Insertions and appends take out none.
    switch (kind) {
    case UndoKind::ByteChanged:
        return 1;
    case UndoKind::BytesRemoved:
        return count;
    case UndoKind::SelectionReplaced:
    case UndoKind::BytesOverwritten:
        return oldCount;
    case UndoKind::BufferInserted:
    case UndoKind::BufferAppended:
        break;
    }
    return 0;
}

// Must run before the document changes, because it stores the caret, selection, marks and pieces
// as they are now. When the change is not allowed, nothing is recorded and the redo steps survive.
bool TBytevisor::PrepareChange(UndoKind kind, std::int64_t position, std::int64_t count,
                               std::int64_t oldCount) {
    const bool allowed = ChangeAllowed(kind);
    if (allowed) {
        RedoSteps_.Clear(); // a new change: what was undone can no longer come back
        bytegrid::UndoRecord record = RecordOfState();
        record.kind = kind;
        record.position = position;
        record.count = count;
        record.oldCount = oldCount;
        // Overwriting changes marks, so the earlier ones go into the record: one flag for a single
        // byte, runs for a range.
        if (kind == UndoKind::ByteChanged)
            record.markBefore = ChangeMarks.IsSet(position);
        if (kind == UndoKind::BytesOverwritten)
            record.marksBefore = ChangeMarks.RunsIn(position, position + oldCount);
        // Pieces are values: those of the bytes the change takes out stay valid after it.
        record.removed = Document.Pieces().Slice(position, RemovedCount(kind, count, oldCount));
        UndoStore.Push(std::move(record));
        CanUndo_ = true;
        UndoDescription_ = bytegrid::UndoKindDescription(kind);
        // A single changed byte leaves the window usable because ChangeByte patches it through
        // StoreInWindow; for other kinds the window is forgotten.
        if (kind != UndoKind::ByteChanged)
            WindowStart_ = -1;
        // Set only after RecordOfState has stored the former value, which undo needs to bring back
        // an unmodified state.
        Modified_ = true;
    }
    NotifyStateChanged();
    return allowed;
}

// The caret is kept as an offset, a pane and a digit rather than a cell, so it can still be placed
// after the number of bytes per line changes.
bytegrid::UndoRecord TBytevisor::RecordOfState() const {
    bytegrid::UndoRecord record;
    record.modifiedBefore = Modified_;
    const bytegrid::CellOffset caret = CellToOffset(Col(), Row());
    record.caretOffset = caret.offset;
    record.caretInCharPane = caret.inCharPane;
    // Tells which digit of the byte the caret was on: column 2 gives 0, the high digit, and column
    // 5 gives (5 - 2) % 2 = 1, the low one.
    record.caretNibble = caret.inCharPane ? 0 : static_cast<std::uint8_t>((Col() - 2) % 2);
    record.selFirst = SelFirst_;
    record.selLast = SelLast_;
    record.selAnchor = SelAnchor_;
    return record;
}

// `row` must be the row that shows `offset`, as it is used only for repainting.
void TBytevisor::ChangeByte(std::uint8_t oldValue, std::uint8_t newValue, RowIndex row,
                            std::int64_t offset) {
    // Typing the value already there leaves no undo record, no mark and no modified flag.
    if (newValue == oldValue)
        return;
    if (!Edit(UndoKind::ByteChanged, offset, 1, 0, {&newValue, 1}))
        return;
    StoreInWindow(offset, newValue);
    ChangeMarks.Set(offset);
    const int col = OffsetToCell(offset, false).col;
    // One byte shows in three cells: its two digits and its character in the other pane.
    InvalidateCell(col, row);
    InvalidateCell(col + 1, row);
    InvalidateCell(TwinColumn(col), row);
}

// ---- Focus and scrolling ----

void TBytevisor::FocusGained() {
    // The shape has to exist before it is placed and shown. It starts out of sight at (-50, -50).
    CreateCaretShape();
    SetCaretPos({-50, -50});
    ShowCaret();
    InvalidateGrid();
}

void TBytevisor::FocusLost() {
    HideCaret();
    DestroyCaret();
    // A selection being dragged ends with the focus, or later mouse movement could go on extending
    // it.
    Selecting = false;
    InvalidateGrid();
}

void TBytevisor::SetBookmarks(const bytegrid::BookmarkList* bookmarks) {
    Bookmarks_ = bookmarks;
    InvalidateGrid();
}

void TBytevisor::SetComparedWith(const TBytevisor* other) {
    ComparedWith_ = other;
    InvalidateGrid();
}

void TBytevisor::TopLeftChanged() {
    emit OnScrolled();
    // An empty rectangle means the current cell is not on screen.
    const QRect rect = CellRect(Col(), Row());
    HideCaret();
    SetCaretPos(!rect.isEmpty() ? rect.topLeft()
                                : QPoint(-50, -50)); // out of sight when scrolled away
    if (hasFocus())
        ShowCaret();
}

// ---- Display properties ----

void TBytevisor::SetBytesPerLine(int value) {
    // Checked before anything is changed; zero would also make InvalidateRange divide by zero.
    if (value < 1 || value > 256)
        throw std::invalid_argument("Invalid BytesPerLine argument");
    if (value == Geometry.bytesPerLine)
        return;
    BeginUpdate();
    // Moving the caret passes through CanMoveTo, which maintains the selection, so the three
    // offsets are saved here and put back after the move.
    const std::int64_t anchor = SelAnchor_, first = SelFirst_, last = SelLast_;
    // Read under the old geometry and turned back into a cell under the new one. Byte 20 is on row
    // 1 with 16 bytes a line and on row 2 with 8.
    const bytegrid::CellOffset caret = CellToOffset(Col(), Row());
    Geometry.bytesPerLine = value;
    HexColumns_ = 2 * value;
    UpdateGridSize();
    const bytegrid::Cell cell = OffsetToCell(caret.offset, caret.inCharPane);
    MoveCurrent(cell.col, cell.row);
    SelAnchor_ = anchor;
    SelFirst_ = first;
    SelLast_ = last;
    EndUpdate();
}

void TBytevisor::SetBytesPerColumn(int value) {
    // A group needs at least one byte: 0 or less would leave the columns without groups to count.
    const int nibbles = 2 * std::max(value, 1);
    if (nibbles == Geometry.nibblesPerGroup)
        return;
    Geometry.nibblesPerGroup = nibbles;
    // Grouping alters only the column widths, not which byte a cell stands for, so the caret and
    // selection need no adjustment.
    UpdateLayout();
    InvalidateGrid();
}

void TBytevisor::SetOffsetDisplay(TOffsetDisplayStyle value) {
    if (value == OffsetDisplay_)
        return;
    OffsetDisplay_ = value;
    UpdateOffsetColumn();
    InvalidateGrid();
}

void TBytevisor::SetOffsetSeparator(char value) {
    if (value == OffsetSeparator_)
        return;
    OffsetSeparator_ = value;
    InvalidateGrid();
}

void TBytevisor::SetCaretStyle(TCaretStyle value) {
    if (value == CaretStyle_)
        return;
    CaretStyle_ = value;
    // Without focus there is no caret to rebuild; FocusGained creates it in the new style later.
    if (hasFocus()) {
        CreateCaretShape();
        SetCaretPos({-50, -50});
        ShowCaret();
        InvalidateGrid();
    }
}

void TBytevisor::SetFocusFrame(bool value) {
    if (value == FocusFrame_)
        return;
    FocusFrame_ = value;
    InvalidateGrid();
}

void TBytevisor::SetOEMTranslate(bool value) {
    if (value == OEMTranslate_)
        return;
    OEMTranslate_ = value;
    // Only switching on clears the other translation; switching off leaves it as it is.
    if (value)
        EbcdicTranslate_ = false;
    InvalidateGrid();
}

void TBytevisor::SetEbcdicTables(const ByteTable& toAscii, const ByteTable& toEbcdic) {
    EbcdicToAscii_ = toAscii;
    AsciiToEbcdic_ = toEbcdic;
    // Builds the table for searches that ignore case: a byte goes to ASCII, to lower case and
    // back. With the usual tables, EBCDIC C1 (A) becomes 41, then 61, then 81 (a).
    for (std::size_t b = 0; b < EbcdicFold_.size(); ++b)
        EbcdicFold_[b] = toEbcdic[platform::AnsiLower(toAscii[b])];
    if (EbcdicTranslate_)
        InvalidateGrid();
}

void TBytevisor::SetEbcdicTranslate(bool value) {
    if (value == EbcdicTranslate_)
        return;
    EbcdicTranslate_ = value;
    if (value)
        OEMTranslate_ = false;
    InvalidateGrid();
}

void TBytevisor::SetFontColor(TColor value) {
    if (value == FontColor_)
        return;
    FontColor_ = value;
    InvalidateGrid();
}

void TBytevisor::SetShowMarkerColumn(bool value) {
    if (value == Geometry.showMarkerColumn)
        return;
    Geometry.showMarkerColumn = value;
    // The column itself stays, so columns to its right keep their numbers; only widths are
    // computed again.
    UpdateLayout();
}

// Reached through the ColorsOwner interface when Colors_ changes. A new background also goes into
// the palette, which is where paintEvent takes its fill colour from while work runs.
void TBytevisor::ColorsChanged(bool background) {
    glyphs_.clear();
    if (background) {
        QPalette colors = palette();
        colors.setColor(QPalette::Base, ToQColor(Colors_.GetBackground()));
        setPalette(colors);
        viewport()->repaint();
    } else {
        InvalidateGrid();
    }
}

QString BackupFileName(const QString& name, const QString& extension) {
    return QFile::decodeName(
        QByteArray::fromStdString(BackupFilePath(QFile::encodeName(name).toStdString(),
                                                 QFile::encodeName(extension).toStdString())
                                      .native()));
}

std::filesystem::path BackupFilePath(const std::filesystem::path& file,
                                     const std::string& extension) {
    const std::string& name = file.native();
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // The dot counts only after the last slash: with ".bak", "/d/a.tar.gz" becomes "/d/a.tar.bak",
    // while "/d.x/file" has its dot in the folder's name and becomes "/d.x/file.bak".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot) + extension;
    return name + extension;
}
