/*
 * Keeps a second, read-only grid beside the document's grid and holds the two in step. CompareWith
 * opens the file, puts both grids in a splitter and links them; EndClick undoes this in reverse.
 * Signals from either grid go to Follow, which carries caret and top row across, while following_
 * stops the echo from coming back. Count and Jump build a fresh Comparison, run it through the
 * first grid's long-work runner and report in the status panel. Whether second_ is null tells the
 * rest of the code if a comparison is on.
 */
#include "CompareCommands.h"

#include "Bytevisor.h"
#include "CallRecords.h"
#include "Dialogs.h"
#include "PlainTranslation.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace {

// After an edit the differences are counted again once the typing pauses.
constexpr int RecountDelayMs = 500;

} // namespace

// The grid is the QObject parent, so this object is destroyed with it at the latest. The
// connections made here last as long as the object and so test second_ each time; those to the
// second grid are made in CompareWith and vanish with that grid.
CompareCommands::CompareCommands(TBytevisor& grid, platform::Dialogs& dialogs, QLabel& status,
                                 std::function<void(TBytevisor&)> configure)
    : QObject(&grid)
    , grid_(grid)
    , dialogs_(dialogs)
    , status_(status)
    , configure_(std::move(configure)) {
    status_.hide();
    recount_ = new QTimer(this);
    recount_->setSingleShot(true);
    recount_->setInterval(RecountDelayMs);
    connect(recount_, &QTimer::timeout, this, &CompareCommands::Count);
    connect(&grid_, &TBytevisor::OnStateChanged, this, [this] {
        if (second_ != nullptr) {
            Follow(grid_, *second_);
            CopyView();
        }
    });
    connect(&grid_, &TBytevisor::OnScrolled, this, [this] {
        if (second_ != nullptr)
            Follow(grid_, *second_);
    });
    // The second grid's marks depend on the document's bytes too, so it is repainted at once. Each
    // further edit starts the single-shot timer again, so a burst of typing costs one count, 500
    // ms after its last change.
    connect(&grid_, &TBytevisor::OnDocumentChanged, this, [this] {
        if (second_ == nullptr)
            return;
        second_->InvalidateGrid();
        recount_->start();
    });
    // Another document: the comparison was of the one before.
    connect(&grid_, &TBytevisor::OnDocumentReplaced, this, [this] {
        if (second_ != nullptr)
            EndClick();
    });
}

// As a child of the grid this may run while the grid itself is being torn down, so nothing here
// calls grid_. If the second grid went first, the QPointer is already null.
CompareCommands::~CompareCommands() {
    // Gone with the document's grid: the second grid, still there a moment longer, no longer
    // looks at it.
    if (second_ != nullptr)
        second_->SetComparedWith(nullptr);
}

QString CompareCommands::StatusText() const {
    return status_.text(); // cleared when a comparison ends
}

QString CompareCommands::Caption(const QString& base) const {
    if (second_ == nullptr)
        return base;
    return base + QCoreApplication::translate("CompareCommands", " - сравнение с [") +
           second_->FileName() + QLatin1Char(']');
}

// A cancelled dialog leaves a running comparison as it was. The folder is remembered before the
// file is tried, so the next dialog starts there even if the file could not be opened.
void CompareCommands::CompareClick() {
    const QString chosen = dialogs_.ChooseOpenFile(grid_.window(), folder_);
    if (chosen.isEmpty())
        return;
    folder_ = QFileInfo(chosen).absolutePath();
    CompareWith(platform::NativePath(chosen));
}

// A running comparison ends first, even if the new file then fails. Whatever can fail comes before
// the layout is touched, so on false the document's grid still stands where it was and the
// unique_ptr drops the unused one.
bool CompareCommands::CompareWith(const std::filesystem::path& file) {
    if (second_ != nullptr)
        EndClick();
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.native()));
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    auto second = std::make_unique<TBytevisor>();
    configure_(*second);
    if (!fd.IsOpen() || !second->LoadFromFile(file)) {
        dialogs_.ShowMessage(
            grid_.window(),
            {name + QStringLiteral("\r\n") +
                 QString::fromLocal8Bit(std::strerror(fd.IsOpen() ? EINVAL : errno)),
             QString(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
        return false;
    }
    secondFd_ = std::move(fd);
    file_ = file;
    second->setObjectName(QStringLiteral("Bytevisor2"));
    second->SetReadOnly(true);
    QLayout* layout = grid_.parentWidget()->layout();
    splitter_ = new QSplitter(Qt::Horizontal, grid_.parentWidget());
    splitter_->setObjectName(QStringLiteral("CompareSplitter"));
    splitter_->setChildrenCollapsible(false);
    // The splitter must take the grid's place while the layout still holds the grid; addWidget
    // then moves the grid into the splitter. The other way round, the layout would have no entry
    // left to replace.
    layout->replaceWidget(&grid_, splitter_);
    splitter_->addWidget(&grid_);
    // From here the splitter owns the second grid, as addWidget makes it the parent.
    second_ = second.release();
    splitter_->addWidget(second_);
    // Equal sizes share the width evenly, as QSplitter treats them as weights; at least 1 keeps
    // both sides above zero when the width is 0 or 1.
    const int half = std::max(splitter_->width() / 2, 1);
    splitter_->setSizes({half, half});
    second_->SetWorkRunner(&grid_.Runner());
    second_->SetEbcdicTables(orvalo::EbcdicToAscii, orvalo::AsciiToEbcdic);
    grid_.SetComparedWith(second_);
    second_->SetComparedWith(&grid_);
    // Settings are copied before the second grid's signals are connected, so nothing it reports
    // meanwhile can move the document's caret.
    CopyView();
    connect(second_, &TBytevisor::OnStateChanged, this, [this] { Follow(*second_, grid_); });
    connect(second_, &TBytevisor::OnScrolled, this, [this] { Follow(*second_, grid_); });
    Follow(grid_, *second_);
    status_.show();
    emit ComparisonChanged();
    Count();
    return true;
}

// The order matters: the timer stops so that no late count runs, the first grid lets go of its
// pointer to the second, and the grid leaves the splitter, which would otherwise delete it along
// with its other children.
void CompareCommands::EndClick() {
    if (second_ == nullptr)
        return;
    recount_->stop();
    grid_.SetComparedWith(nullptr);
    QLayout* layout = splitter_->parentWidget()->layout();
    layout->replaceWidget(splitter_, &grid_);
    // Changing a widget's parent hides it, so it has to be shown again.
    grid_.show();
    delete splitter_; // and the second grid with it
    splitter_ = nullptr;
    second_ = nullptr;
    secondFd_ = platform::UniqueFd();
    status_.clear();
    status_.hide();
    grid_.setFocus();
    emit ComparisonChanged();
}

// Both sizes are taken at the time of the call, so a comparison is built for each use and not
// kept. Its readers hold `this` and the bare descriptor number, and so must not be used after
// EndClick.
bytegrid::ByteComparison CompareCommands::Comparison() const {
    // The compared file is read through a descriptor of its own: long work reads it on another
    // thread while its grid may paint.
    const int fd = secondFd_.Get();
    return bytegrid::ByteComparison(
        {[this](std::int64_t offset, std::span<std::uint8_t> bytes) {
             grid_.ReadBytes(offset, bytes);
         },
         grid_.DataSize()},
        {[fd](std::int64_t offset, std::span<std::uint8_t> bytes) {
             // Cut short by another program: what is gone compares as zeros.
             const long long got = platform::ReadFullyAt(fd, bytes.data(), bytes.size(), offset);
             // A failed read (-1) zeroes the whole buffer; 3 bytes got out of 8 leave the first 3
             // and zero the other 5.
             std::fill(bytes.begin() + std::max<long long>(got, 0), bytes.end(), 0);
         },
         second_->DataSize()});
}

// The lambda fills `count` by reference, and the value is used only if the work ran to its end; a
// broken-off count shows a message in place of partial figures.
void CompareCommands::Count() {
    if (second_ == nullptr)
        return;
    const bytegrid::ByteComparison comparison = Comparison();
    bytegrid::DifferenceCount count;
    const bool done = grid_.RunLongWork(
        bytegrid::WorkKind::Searching, file_, [&](bytegrid::WorkControl& control) {
            count = comparison.Count(
                [&control](std::int64_t done, std::int64_t total) { control.Step(done, total); });
        });
    second_->InvalidateGrid();
    if (!done) {
        Say(QCoreApplication::translate("CompareCommands", "Различия не подсчитаны"));
        return;
    }
    // Differing bytes at 10, 11, 12 and 40 read as 4 bytes in 2 places; %n lets the translation
    // choose the plural form for each number.
    Say(QString::fromStdString(
        platform::Tr("CompareCommands", "Различий: %n байт", nullptr, count.bytes) + ' ' +
        platform::Tr("CompareCommands", "в %n местах", nullptr, count.runs)));
}

void CompareCommands::NextClick() {
    Jump(true);
}

void CompareCommands::PreviousClick() {
    Jump(false);
}

// The search starts from the document's caret, whichever grid has the focus. Only the grid that
// holds the found offset is moved here; the other comes along through Follow.
void CompareCommands::Jump(bool forward) {
    if (second_ == nullptr)
        return;
    const bytegrid::ByteComparison comparison = Comparison();
    const std::int64_t caret = grid_.GetCursorPosition();
    std::optional<std::int64_t> found;
    const bool done = grid_.RunLongWork(
        bytegrid::WorkKind::Searching, file_, [&](bytegrid::WorkControl& control) {
            const auto step = [&control](std::int64_t done, std::int64_t total) {
                control.Step(done, total);
            };
            found = forward ? comparison.NextRun(caret, step) : comparison.PreviousRun(caret, step);
        });
    second_->InvalidateGrid();
    if (!done)
        return;
    // The search ran to its end, so an empty result means no further run in this direction. The
    // message stands in the panel until the next one replaces it.
    if (!found) {
        Say(QCoreApplication::translate("CompareCommands", "Различий больше нет"));
        return;
    }
    // A difference in the longer file's tail lies beyond the document: the second grid goes.
    if (*found < grid_.DataSize())
        grid_.Seek(*found, 0, true);
    else
        second_->Seek(*found, 0, true);
}

void CompareCommands::Say(const QString& text) {
    status_.setText(text);
}

// Moving `to` makes it signal in turn, which would call this again with the grids swapped;
// following_ breaks that loop. An empty `to` has no last byte to clamp to, so it is left alone.
void CompareCommands::Follow(TBytevisor& from, TBytevisor& to) {
    if (following_ || to.DataSize() == 0)
        return;
    following_ = true;
    // With 100 bytes in `from` and 60 in `to`, a caret at 80 puts the other at 59. Going back,
    // `from` at 59 of 60 would pull `to` from 80 down to 59; inTail prevents that.
    const std::int64_t caret = std::min(from.GetCursorPosition(), to.DataSize() - 1);
    // A caret in the longer file's tail stays there while the other rests on its last byte.
    const bool inTail = to.GetCursorPosition() >= from.DataSize() &&
                        from.GetCursorPosition() == from.DataSize() - 1;
    if (to.GetCursorPosition() != caret && !inTail)
        to.Seek(caret, 0, false);
    to.SetTopRow(std::min(from.TopRow(), to.RowCount() - 1));
    following_ = false;
}

// Needs a live second_, which its callers make sure of. It runs on every state change of the first
// grid, so each setter is skipped where the values already agree. Equal bytes per line also make
// row numbers mean the same offsets in both grids, which Follow relies on for the top row.
void CompareCommands::CopyView() {
    TBytevisor& to = *second_;
    if (to.BytesPerLine() != grid_.BytesPerLine())
        to.SetBytesPerLine(grid_.BytesPerLine());
    if (to.BytesPerColumn() != grid_.BytesPerColumn())
        to.SetBytesPerColumn(grid_.BytesPerColumn());
    if (to.OffsetDisplay() != grid_.OffsetDisplay())
        to.SetOffsetDisplay(grid_.OffsetDisplay());
    if (to.CaretStyle() != grid_.CaretStyle())
        to.SetCaretStyle(grid_.CaretStyle());
    if (to.OEMTranslate() != grid_.OEMTranslate())
        to.SetOEMTranslate(grid_.OEMTranslate());
    if (to.EbcdicTranslate() != grid_.EbcdicTranslate())
        to.SetEbcdicTranslate(grid_.EbcdicTranslate());
    if (to.GridLineWidth() != grid_.GridLineWidth())
        to.SetGridLineWidth(grid_.GridLineWidth());
    if (to.ShowMarkerColumn() != grid_.ShowMarkerColumn())
        to.SetShowMarkerColumn(grid_.ShowMarkerColumn());
    to.setFont(grid_.font());
}
