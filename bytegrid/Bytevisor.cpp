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
#include <climits>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int StateChangedParam = 7;

} // namespace

TBytevisor::TBytevisor(QWidget* parent, std::filesystem::path workingFolder)
    : TCustomGrid(parent)
    , WorkingCopy(std::move(workingFolder))
    , ReadWindow(ReadWindowSize) {
    Markers_.fill(-1);
    setFont(platform::NamedFont(QStringLiteral("Courier"), 12));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    SetGridLineWidth(0);
    SetColCount(Geometry.ColumnCount());
    SetFixedCols(2);
    for (int c = 0; c < ColCount(); ++c)
        SetColWidth(c, 0);
    ColorsChanged(true);
    ResetUndo();
}

TBytevisor::~TBytevisor() = default; // the working copy removes its file

// ---- Notification and small state operations ----

void TBytevisor::NotifyStateChanged() {
    PostDeferred(StateChangedParam);
}

void TBytevisor::DeferredMessage(int param) {
    if (param == StateChangedParam)
        emit OnStateChanged(this);
}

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

void TBytevisor::ClearSelection(bool repaint) {
    Selecting = false;
    SelectionRestarts_ = false;
    const std::int32_t first = SelFirst_;
    const std::int32_t last = SelLast_;
    SelFirst_ = SelAnchor_ = SelLast_ = -1;
    if (repaint && first >= 0)
        InvalidateRange(first, last);
    NotifyStateChanged();
}

std::int32_t TBytevisor::GetCursorPosition() const {
    return std::clamp(CellToOffset(Col(), Row()).offset, 0, std::max(0, DataSize() - 1));
}

std::int32_t TBytevisor::GetSelStart() const {
    return SelAnchor_ != -1 ? SelAnchor_ : CellToOffset(Col(), Row()).offset;
}

std::int32_t TBytevisor::GetSelEnd() const {
    if (SelAnchor_ == -1)
        return CellToOffset(Col(), Row()).offset;
    return SelAnchor_ == SelLast_ ? SelFirst_ : SelLast_;
}

void TBytevisor::SetSelStart(std::int32_t pos) {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid SelStart");
    ClearSelection(true);
    const bytegrid::Cell cell = OffsetToCell(pos, CellToOffset(Col(), Row()).inCharPane);
    MoveCurrent(cell.col, cell.row);
}

void TBytevisor::SetSelEnd(std::int32_t pos) {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid SelEnd");
    ClearSelection(true);
    ExtendSelection({Col(), Row()}, OffsetToCell(pos, CellToOffset(Col(), Row()).inCharPane));
}

void TBytevisor::ExtendSelection(bytegrid::Cell from, bytegrid::Cell to) {
    const std::int32_t target = CellToOffset(to.col, to.row).offset;
    if (SelAnchor_ == -1) {
        SelAnchor_ = CellToOffset(from.col, from.row).offset;
        SelFirst_ = std::min(target, SelAnchor_);
        SelLast_ = std::max(target, SelAnchor_);
        InvalidateRange(SelFirst_, SelLast_);
    } else {
        const std::int32_t oldFirst = SelFirst_;
        const std::int32_t oldLast = SelLast_;
        if (SelAnchor_ > target) {
            SelFirst_ = target;
            SelLast_ = SelAnchor_;
        } else {
            SelLast_ = target;
            SelFirst_ = SelAnchor_;
        }
        InvalidateRange(std::min(oldFirst, SelFirst_), std::max(oldFirst, SelFirst_));
        InvalidateRange(std::min(oldLast, SelLast_), std::max(oldLast, SelLast_));
    }
    NotifyStateChanged();
}

int TBytevisor::MarkerOfRow(int row) const {
    for (int digit = 0; digit < 10; ++digit) {
        if (Markers_[static_cast<std::size_t>(digit)] == row)
            return digit;
    }
    return -1;
}

// ---- Layout ----

void TBytevisor::UpdateOffsetColumn() {
    OffsetChars_ = bytegrid::OffsetChars(DataSize(), OffsetDisplay_);
    SetColWidth(0, OffsetChars_ * CharWidth_);
}

void TBytevisor::UpdateLayout() {
    const QFontMetrics metrics(font());
    CharWidth_ = metrics.horizontalAdvance(QLatin1Char('w'));
    glyphs_.clear();
    UpdateOffsetColumn();
    for (int c = 1; c < ColCount(); ++c)
        SetColWidth(c, Geometry.ColumnWidthChars(c, OffsetChars_) * CharWidth_);
    RowHeight_ = metrics.height() + 2;
    SetDefaultRowHeight(RowHeight_);
}

void TBytevisor::UpdateGridSize() {
    if (DataSize() < ChangeMarks.Size())
        ChangeMarks.CutTo(DataSize());
    SetColCount(Geometry.ColumnCount());
    SetFixedCols(2);
    SetRowCount(static_cast<int>(Geometry.RowCount(DataSize())));
    WindowStart_ = -1;
    UpdateLayout();
}

void TBytevisor::InvalidateRange(std::int32_t a, std::int32_t b) {
    const int bytesPerLine = Geometry.bytesPerLine;
    InvalidateBox(2, a / bytesPerLine, ColCount() - 1, b / bytesPerLine);
}

// ---- Working file ----

bool TBytevisor::LoadFromFile(const QString& name) {
    return LoadFromFile(std::filesystem::path(QFile::encodeName(name).toStdString()));
}

bool TBytevisor::LoadFromFile(const std::filesystem::path& file) {
    WorkStopped_ = false;
    const std::string& path = file.native();
    // Only a plain file is a document: a FIFO would block the open, a device such as /dev/zero
    // would be copied without end. The type is checked before opening (which must not block)
    // and again on what was opened. A document larger than the offsets reach is refused rather
    // than cut short.
    const auto isDocument = [](const struct stat& info) {
        return S_ISREG(info.st_mode) && info.st_size <= INT32_MAX;
    };
    struct stat info {};
    const platform::UniqueFd source(
        ::stat(path.c_str(), &info) == 0 && isDocument(info)
            ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
            : -1);
    if (!source.IsOpen() || ::fstat(source.Get(), &info) != 0 || !isDocument(info)) {
        WorkingCopy.Close();
        ReadOnly_ = true;
        UpdateGridSize();
        return false;
    }
    // Read-only when we may not write it, or when no one may (the file's read-only attribute,
    // which would not stop the superuser).
    const bool readOnly =
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 || (info.st_mode & 0222) == 0;

    const platform::WaitCursor hourglass;
    // The file is copied beside the current document, which stays until the copy is complete.
    std::optional<bytegrid::WorkingCopy::Loaded> loaded;
    try {
        if (!RunLongWork(bytegrid::WorkKind::Loading, file, [&](bytegrid::WorkControl& control) {
                loaded.emplace(WorkingCopy.LoadBeside(source.Get(), control));
            }))
            return false;
    } catch (...) {
        WorkingCopy.Close();
        ReadOnly_ = readOnly;
        AfterLoad();
        throw;
    }
    WorkingCopy.Adopt(std::move(*loaded));
    ReadOnly_ = readOnly;
    SetFilePath(file);
    AfterLoad();
    return true;
}

void TBytevisor::SetWorkRunner(bytegrid::WorkRunner* runner) {
    Runner_ = runner != nullptr ? runner : &ImmediateRunner_;
}

bool TBytevisor::RunLongWork(bytegrid::WorkKind kind, const std::filesystem::path& file,
                             const bytegrid::Work& work) {
    WorkStopped_ = false;
    // Events may be handled while the work runs elsewhere: the grid then paints the picture it
    // showed, never the working copy half-way through a change.
    if (Runner_ != &ImmediateRunner_ && viewport()->isVisible())
        FrozenView_ = viewport()->grab();
    Busy_ = true;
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
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.drawPixmap(0, 0, FrozenView_);
}

void TBytevisor::SetFilePath(const std::filesystem::path& path) {
    FilePath_ = path;
    // Shown with replacement characters where the name is not valid text; used as it is.
    FileName_ = QFile::decodeName(QByteArray::fromStdString(path.native()));
}

void TBytevisor::AfterLoad() {
    ResetUndo();
    ChangeMarks.Clear();
    UpdateGridSize();
    Modified_ = false;
    Selecting = false;
    MoveCurrent(2, 0);
}

bool TBytevisor::SaveToFile(const QString& name) {
    return SaveToFile(std::filesystem::path(QFile::encodeName(name).toStdString()));
}

bool TBytevisor::SaveToFile(const std::filesystem::path& target) {
    const platform::WaitCursor hourglass;
    // A file that has gone meanwhile leaves nothing to back up.
    std::error_code noFile;
    const bool backUp =
        CreateBackup && Modified_ && FilePath_ == target && std::filesystem::exists(target, noFile);
    const std::filesystem::path backup =
        backUp ? BackupFilePath(target, QFile::encodeName(BackupExtension).toStdString())
               : std::filesystem::path();
    const std::int64_t backupSize =
        backUp ? static_cast<std::int64_t>(std::filesystem::file_size(target, noFile)) : 0;
    const std::int64_t total = backupSize + DataSize();
    bool saved = false;
    int error = 0;
    SaveError_ = 0;
    // The backup and the new contents are both written in full before either takes its name,
    // so a stop leaves the target and its backup as they were.
    if (!RunLongWork(bytegrid::WorkKind::Saving, target, [&](bytegrid::WorkControl& control) {
            std::optional<bytegrid::PendingCopy> copy;
            if (backUp) {
                copy.emplace(target, backup, [&](std::int64_t done) { control.Step(done, total); });
                if (!copy->Ready()) {
                    error = copy->Error();
                    return;
                }
            }
            bytegrid::PendingWrite write = WorkingCopy.PrepareSave(
                target, [&](std::int64_t done) { control.Step(backupSize + done, total); });
            if (!write.Ready()) {
                error = write.Error();
                return;
            }
            control.Step(total, total); // the last moment a stop can be taken back
            if (copy && !copy->Commit())
                error = copy->Error();
            else if (!write.Commit())
                error = write.Error();
            else
                saved = true;
        }))
        return false;
    if (!saved) {
        SaveError_ = error;
        return false;
    }
    ChangeMarks.Clear();
    Modified_ = false;
    ReadOnly_ = false;
    SetFilePath(target);
    ResetUndo();
    InvalidateGrid();
    return true;
}

void TBytevisor::CreateEmptyFile(const QString& name) {
    WorkingCopy.Close();
    SetFilePath(QFile::encodeName(name).toStdString());
    ResetUndo();
    ClearSelection(false);
    ChangeMarks.Clear();
    UpdateGridSize();
    Modified_ = false;
    ReadOnly_ = true;
    MoveCurrent(2, 0);
}

void TBytevisor::SetReadOnly(bool flag) {
    if (flag && !ReadOnly_) {
        ReadOnly_ = true;
        NotifyStateChanged();
    }
}

void TBytevisor::EnsureWorkingCopy() {
    if (WorkingCopy.IsOpen())
        return;
    WorkingCopy.Ensure();
    ChangeMarks.Clear();
}

std::uint8_t TBytevisor::ReadByte(std::int32_t pos) const {
    return WorkingCopy.ReadByte(pos);
}

void TBytevisor::ReadBlock(std::uint8_t* dest, std::int32_t pos, std::int32_t count) const {
    WorkingCopy.Read(pos, {dest, static_cast<std::size_t>(count)});
}

void TBytevisor::WriteBlock(const std::uint8_t* src, std::int32_t pos, std::int32_t count) {
    WorkingCopy.Write(pos, {src, static_cast<std::size_t>(count)});
}

void TBytevisor::WriteByte(std::int32_t pos, std::uint8_t value) {
    WorkingCopy.WriteByte(pos, value);
}

bytegrid::WorkingCopy::Reservation TBytevisor::ReserveGrowth(std::int64_t size) {
    if (size > INT32_MAX)
        throw std::length_error("The document would exceed 2147483647 bytes");
    EnsureWorkingCopy();
    return WorkingCopy.Reserve(size);
}

void TBytevisor::AppendRaw(const std::uint8_t* data, std::int32_t count) {
    InsertRaw(data, count, DataSize());
}

void TBytevisor::InsertRaw(const std::uint8_t* data, std::int32_t count, std::int32_t pos) {
    if (count < 0)
        throw std::length_error("The document would exceed 2147483647 bytes");
    const auto space = ReserveGrowth(static_cast<std::int64_t>(DataSize()) + count);
    const bool wasEmpty = DataSize() == 0;
    if (SpliceDocument(pos, 0, {data, static_cast<std::size_t>(count)}, {}))
        AfterInsertion(wasEmpty);
}

void TBytevisor::AfterInsertion(bool wasEmpty) {
    if (wasEmpty)
        ChangeMarks.Clear();
    UpdateGridSize();
}

bool TBytevisor::SpliceDocument(std::int32_t position, std::int32_t removed,
                                std::span<const std::uint8_t> inserted,
                                std::span<const std::uint8_t> removedBytes) {
    const std::int64_t size = static_cast<std::int64_t>(DataSize()) - removed +
                              static_cast<std::int64_t>(inserted.size());
    const auto space = ReserveGrowth(size);
    if (!RunLongWork(bytegrid::WorkKind::Moving, FilePath_, [&](bytegrid::WorkControl& control) {
            WorkingCopy.Splice(position, removed, inserted, removedBytes, control);
        }))
        return false;
    WorkingCopy.SetSize(size);
    WindowStart_ = -1;
    return true;
}

std::vector<std::uint8_t> TBytevisor::BufferFromFile(std::int32_t pos, std::int32_t& count) const {
    if (pos < 0 || pos >= DataSize())
        throw std::invalid_argument("Invalid BufferFromFile argument");
    if (static_cast<std::int64_t>(pos) + count > DataSize())
        count = DataSize() - pos;
    count = std::max(count, 0);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
    try {
        ReadBlock(buffer.data(), pos, count);
    } catch (const std::system_error&) {
        count = 0;
        return {};
    }
    return buffer;
}

void TBytevisor::FillWindow(std::int32_t pos) {
    if (WindowStart_ != -1 && WindowStart_ <= pos &&
        static_cast<std::int64_t>(pos) + Geometry.bytesPerLine <=
            static_cast<std::int64_t>(WindowStart_) + ReadWindowSize)
        return;
    const std::int32_t start = std::max(pos - ReadWindowSize / 2, 0);
    const std::int32_t count = std::clamp(DataSize() - start, 0, ReadWindowSize);
    ReadBlock(ReadWindow.data(), start, count);
    WindowStart_ = start;
}

void TBytevisor::StoreInWindow(std::int32_t pos, std::uint8_t value) {
    if (WindowStart_ != -1 && WindowStart_ <= pos &&
        static_cast<std::int64_t>(pos) < static_cast<std::int64_t>(WindowStart_) + ReadWindowSize)
        ReadWindow[static_cast<std::size_t>(pos - WindowStart_)] = value;
}

// ---- Changes and undo records ----

bool TBytevisor::PrepareChange(UndoKind kind, std::int32_t position, std::int32_t count,
                               std::int32_t oldCount) {
    const bool allowed =
        DataSize() > 0 || kind == UndoKind::BufferInserted || kind == UndoKind::BufferAppended;
    if (allowed) {
        RedoSteps_.Clear(); // a new change: what was undone can no longer come back
        if (bytegrid::UndoRecordFits(UndoPayloadSize(kind, count, oldCount))) {
            CanUndo_ = true;
            AppendUndoRecord(kind, position, count, oldCount);
            UndoStore.KeepWithinLimit();
            UndoDescription_ = bytegrid::UndoKindDescription(kind);
        } else {
            // Too large for the record format: the change goes ahead without a record, and what
            // went before it can no longer be undone either.
            ResetUndo();
        }
        if (kind != UndoKind::ByteChanged)
            WindowStart_ = -1;
        Modified_ = true;
    }
    NotifyStateChanged();
    return allowed;
}

bool TBytevisor::BeginChange(UndoKind kind, std::int32_t position, std::int32_t count,
                             std::int32_t oldCount) {
    const bool allowed =
        DataSize() > 0 || kind == UndoKind::BufferInserted || kind == UndoKind::BufferAppended;
    if (!allowed) {
        NotifyStateChanged();
        return false;
    }
    PendingRecord_ = bytegrid::UndoRecordFits(UndoPayloadSize(kind, count, oldCount));
    if (PendingRecord_)
        AppendUndoRecord(kind, position, count, oldCount);
    return true;
}

std::span<const std::uint8_t> TBytevisor::PendingRemovedBytes(UndoKind kind) const {
    const bool destroys = kind == UndoKind::BytesRemoved || kind == UndoKind::SelectionReplaced;
    return destroys && PendingRecord_ ? UndoStore.NewestPayload() : std::span<const std::uint8_t>();
}

void TBytevisor::DropChange() {
    if (std::exchange(PendingRecord_, false))
        UndoStore.DropNewest();
    NotifyStateChanged();
}

void TBytevisor::CommitChange(UndoKind kind) {
    RedoSteps_.Clear(); // a new change: what was undone can no longer come back
    if (std::exchange(PendingRecord_, false)) {
        UndoStore.KeepWithinLimit();
        CanUndo_ = true;
        UndoDescription_ = bytegrid::UndoKindDescription(kind);
    } else {
        // Too large for the record format: the change goes ahead without a record, and what
        // went before it can no longer be undone either.
        ResetUndo();
    }
    WindowStart_ = -1;
    Modified_ = true;
    NotifyStateChanged();
}

// The bytes a record keeps: those the change destroys, one byte for the other kinds.
std::int64_t TBytevisor::UndoPayloadSize(UndoKind kind, std::int32_t count, std::int32_t oldCount) {
    switch (kind) {
    case UndoKind::BytesRemoved:
        return count;
    case UndoKind::SelectionReplaced:
        return oldCount;
    default:
        return 1;
    }
}

void TBytevisor::AppendUndoRecord(UndoKind kind, std::int32_t position, std::int32_t count,
                                  std::int32_t oldCount) {
    bytegrid::UndoRecord record;
    record.kind = kind;
    record.modifiedBefore = Modified_;
    const bytegrid::CellOffset caret = CellToOffset(Col(), Row());
    record.caretOffset = caret.offset;
    record.caretInCharPane = caret.inCharPane;
    record.caretNibble = caret.inCharPane ? 0 : static_cast<std::uint8_t>((Col() - 2) % 2);
    record.selFirst = SelFirst_;
    record.selLast = SelLast_;
    record.selAnchor = SelAnchor_;
    record.position = position;
    record.count = count;
    record.oldCount = oldCount;
    if (kind == UndoKind::ByteChanged)
        record.markBefore = ChangeMarks.IsSet(position);
    const std::int64_t size = UndoPayloadSize(kind, count, oldCount);
    UndoStore.Append(record, static_cast<std::size_t>(size), [&](std::span<std::uint8_t> payload) {
        switch (kind) {
        case UndoKind::ByteChanged:
        case UndoKind::BytesRemoved:
        case UndoKind::SelectionReplaced:
            ReadBlock(payload.data(), position, static_cast<std::int32_t>(size));
            break;
        case UndoKind::BufferInserted:
        case UndoKind::BufferAppended:
            payload[0] = 0;
            break;
        }
    });
}

void TBytevisor::ChangeByte(std::uint8_t oldValue, std::uint8_t newValue, int row,
                            std::int32_t offset) {
    if (newValue == oldValue)
        return;
    if (!PrepareChange(UndoKind::ByteChanged, offset, 1, 0))
        return;
    WriteByte(offset, newValue);
    StoreInWindow(offset, newValue);
    ChangeMarks.Set(offset);
    const int col = OffsetToCell(offset, false).col;
    InvalidateCell(col, row);
    InvalidateCell(col + 1, row);
    InvalidateCell(TwinColumn(col), row);
}

// ---- Focus and scrolling ----

void TBytevisor::FocusGained() {
    CreateCaretShape();
    SetCaretPos({-50, -50});
    ShowCaret();
    InvalidateGrid();
}

void TBytevisor::FocusLost() {
    HideCaret();
    DestroyCaret();
    Selecting = false;
    InvalidateGrid();
}

void TBytevisor::TopLeftChanged() {
    const QRect rect = CellRect(Col(), Row());
    HideCaret();
    SetCaretPos(!rect.isEmpty() ? rect.topLeft()
                                : QPoint(-50, -50)); // out of sight when scrolled away
    if (hasFocus())
        ShowCaret();
}

// ---- Display properties ----

void TBytevisor::SetBytesPerLine(int value) {
    if (value < 1 || value > 256)
        throw std::invalid_argument("Invalid BytesPerLine argument");
    if (value == Geometry.bytesPerLine)
        return;
    BeginUpdate();
    const std::int32_t anchor = SelAnchor_, first = SelFirst_, last = SelLast_;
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
    if (value)
        EbcdicTranslate_ = false;
    InvalidateGrid();
}

void TBytevisor::SetEbcdicTables(const ByteTable& toAscii, const ByteTable& toEbcdic) {
    EbcdicToAscii_ = toAscii;
    AsciiToEbcdic_ = toEbcdic;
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
    UpdateLayout();
}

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
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot) + extension;
    return name + extension;
}
