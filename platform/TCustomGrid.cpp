/*
 * Draws and scrolls a grid whose rows may be too many for a scroll bar, with some columns fixed at
 * the left. The view starts at topRow_ and leftCol_; geometry, hit testing and painting count from
 * these two. The top row is set directly and the vertical bar follows, while the left column is
 * set through the horizontal bar, whose move comes back to scrollContentsBy. Changes to counts and
 * sizes go through UpdateScrollBars, which brings both back into range. Keys and mouse either
 * scroll or call MoveCurrent, which SelectCell can refuse.
 */
#include "TCustomGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace platform {

namespace {

// registerEventType hands out a number no other registered event uses, so event() can cast on the
// type alone.
const QEvent::Type DeferredEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class DeferredEvent : public QEvent {
public:
    explicit DeferredEvent(int param)
        : QEvent(DeferredEventType)
        , param_(param) {}
    [[nodiscard]] int Param() const { return param_; }

private:
    int param_;
};

// The scroll bar's range when the rows do not fit it.
constexpr int ScaledBarRange = 1 << 30;

} // namespace

TCustomGrid::TCustomGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
    , colWidths_(5, 64) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt then no longer clears the viewport before a paint, so paintEvent has to cover the whole
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    fixedCols_ = 1;
    col_ = 1;
}

// New columns take the width of the last one. At least one column stays unfixed, which keeps the
// clamps below valid: with count 1, fixedCols_, col_ and leftCol_ all become 0.
void TCustomGrid::SetColCount(int count) {
    count = std::max(count, 1);
    colWidths_.resize(static_cast<std::size_t>(count), colWidths_.empty() ? 64 : colWidths_.back());
    fixedCols_ = std::min(fixedCols_, count - 1);
    col_ = std::clamp(col_, fixedCols_, count - 1);
    leftCol_ = std::clamp(leftCol_, fixedCols_, count - 1);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetRowCount(RowIndex count) {
    rowCount_ = std::max<RowIndex>(count, 1);
    row_ = std::min(row_, rowCount_ - 1);
    topRow_ = std::min(topRow_, MaxTopRow());
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetFixedCols(int count) {
    fixedCols_ = std::clamp(count, 0, ColCount() - 1);
    col_ = std::max(col_, fixedCols_);
    leftCol_ = std::max(leftCol_, fixedCols_);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= ColCount() || colWidths_[static_cast<std::size_t>(col)] == width)
        return;
    colWidths_[static_cast<std::size_t>(col)] = std::max(width, 0);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int height) {
    rowHeight_ = std::max(height, 1);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetGridLineWidth(int width) {
    gridLineWidth_ = std::max(width, 0);
    UpdateScrollBars();
    InvalidateGrid();
}

// A target out of range is refused, not clamped, so Up in row 0 does nothing. SelectCell is asked
// before anything changes. The old cell is invalidated while col_ and row_ still name it, the new
// one after.
bool TCustomGrid::MoveCurrent(int col, RowIndex row) {
    if (col < fixedCols_ || col >= ColCount() || row < 0 || row >= rowCount_)
        return false;
    if (!SelectCell(col, row))
        return false;
    InvalidateCell(col_, row_);
    col_ = col;
    row_ = row;
    InvalidateCell(col_, row_);
    ScrollIntoView(col, row);
    return true;
}

int TCustomGrid::FixedWidth() const {
    int width = 0;
    for (int c = 0; c < fixedCols_; ++c)
        width += Pitch(c);
    return width;
}

int TCustomGrid::ColumnX(int col) const {
    if (col < fixedCols_) {
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += Pitch(c);
        return x;
    }
    if (col < leftCol_)
        return -1;
    int x = FixedWidth();
    for (int c = leftCol_; c < col; ++c)
        x += Pitch(c);
    return x;
}

// Counts whole rows: a height of 100 with a pitch of 18 gives 5. The answer is at least 1, so that
// paging still moves in a very low window.
int TCustomGrid::VisibleRowCount() const {
    return std::max(1, viewport()->height() / RowPitch());
}

int TCustomGrid::FullWidth() const {
    int width = 2 * frameWidth();
    for (int c = 0; c < ColCount(); ++c)
        width += Pitch(c);
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn || verticalScrollBar()->isVisible())
        width += verticalScrollBar()->sizeHint().width();
    return width;
}

int TCustomGrid::VisibleColCount() const {
    const int room = viewport()->width() - FixedWidth();
    int used = 0;
    int count = 0;
    for (int c = leftCol_; c < ColCount(); ++c) {
        used += Pitch(c);
        if (used > room)
            break;
        ++count;
    }
    return std::max(1, count);
}

TCustomGrid::RowIndex TCustomGrid::MaxTopRow() const {
    return std::max<RowIndex>(0, rowCount_ - VisibleRowCount());
}

// Up to a last top row of 2^30 the bar counts rows; beyond that it is scaled. With last = 2^32 a
// step is four rows: row 7 gives 7 · 2^30 / 2^32 = 1.
int TCustomGrid::RowToBar(RowIndex row) const {
    const RowIndex last = MaxTopRow();
    if (last <= ScaledBarRange)
        return static_cast<int>(row);
    // row · range / last without overflow: both factors stay below 2^63 / 2^30.
    return static_cast<int>(static_cast<__int128>(row) * ScaledBarRange / last);
}

// The way back loses the remainder: with last = 2^32, value 1 gives row 4 even if it was set for
// row 7, so an exact row must not be sent through the bar and back.
TCustomGrid::RowIndex TCustomGrid::BarToRow(int value) const {
    const RowIndex last = MaxTopRow();
    if (last <= ScaledBarRange)
        return value;
    return static_cast<RowIndex>(static_cast<__int128>(value) * last / ScaledBarRange);
}

// Adds widths from the last column leftwards until the room is used up. A last column wider than
// the room is itself the answer; when all fit, the first unfixed column is.
int TCustomGrid::MaxLeftCol() const {
    // The leftmost first column with which the last column is still wholly in view.
    const int room = viewport()->width() - FixedWidth();
    int used = 0;
    int col = ColCount() - 1;
    for (; col >= fixedCols_; --col) {
        used += Pitch(col);
        if (used > room)
            return std::min(col + 1, ColCount() - 1);
    }
    return fixedCols_;
}

// Both positions are clamped before the bars are set from them. The flag tells scrollContentsBy
// that the bars are following the view, so it does not take a rounded row back from them.
void TCustomGrid::UpdateScrollBars() {
    syncingScrollBars_ = true;
    topRow_ = std::clamp<RowIndex>(topRow_, 0, MaxTopRow());
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    const bool scaled = MaxTopRow() > ScaledBarRange;
    verticalScrollBar()->setRange(0, RowToBar(MaxTopRow()));
    verticalScrollBar()->setPageStep(scaled ? std::max(1, RowToBar(VisibleRowCount()))
                                            : VisibleRowCount());
    verticalScrollBar()->setValue(RowToBar(topRow_));
    horizontalScrollBar()->setRange(0, MaxLeftCol() - fixedCols_);
    horizontalScrollBar()->setPageStep(VisibleColCount());
    horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
    syncingScrollBars_ = false;
}

void TCustomGrid::SetTopRow(RowIndex row) {
    row = std::clamp<RowIndex>(row, 0, MaxTopRow());
    if (row == topRow_)
        return;
    ScrollToRow(row);
}

// Expects a row already in range; SetTopRow clamps it and drops calls that change nothing, so
// TopLeftChanged is not called for them.
void TCustomGrid::ScrollToRow(RowIndex row) {
    // A scaled bar may not move for a few rows, so the top row is set here, not taken from it.
    syncingScrollBars_ = true;
    verticalScrollBar()->setValue(RowToBar(row));
    syncingScrollBars_ = false;
    topRow_ = row;
    InvalidateGrid();
    TopLeftChanged();
}

// Sets only the bar: scrollContentsBy then stores leftCol_, repaints and calls TopLeftChanged.
// Nothing is lost on the way, because the horizontal bar has one step per column.
void TCustomGrid::SetLeftCol(int col) {
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    if (col == leftCol_)
        return;
    horizontalScrollBar()->setValue(col - fixedCols_);
}

// Also runs for a horizontal move, where the vertical bar is unchanged. With four rows to a step
// and top row 7 shown as value 1, the comparison keeps 7; reading the bar would jump to row 4.
void TCustomGrid::scrollContentsBy(int, int) {
    if (syncingScrollBars_)
        return;
    // The user moved a bar: a scaled thumb names a row only as closely as its steps go.
    if (RowToBar(topRow_) != verticalScrollBar()->value())
        topRow_ = BarToRow(verticalScrollBar()->value());
    leftCol_ = horizontalScrollBar()->value() + fixedCols_;
    InvalidateGrid();
    TopLeftChanged();
}

// Scrolls no further than needed: with 5 rows in view, a row 12 below them gives top row 8,
// showing 8 to 12.
void TCustomGrid::ScrollIntoView(int col, RowIndex row) {
    if (row < topRow_)
        SetTopRow(row);
    else if (row >= topRow_ + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
    if (col >= fixedCols_) {
        if (col < leftCol_) {
            SetLeftCol(col);
        } else {
            // Move the left edge right until the column fits.
            int left = leftCol_;
            const int room = viewport()->width() - FixedWidth();
            auto spanWidth = [this, col](int from) {
                int width = 0;
                for (int c = from; c <= col; ++c)
                    width += Pitch(c);
                return width;
            };
            // Stops at col itself at the latest, so a column wider than the room shows from its
            // left edge.
            while (left < col && spanWidth(left) > room)
                ++left;
            SetLeftCol(left);
        }
    }
}

QRect TCustomGrid::CellRect(int col, RowIndex row) const {
    if (col < 0 || col >= ColCount() || row < topRow_ || row >= rowCount_)
        return {};
    // Tested as a RowIndex before the cast below: a distant row's difference may not fit an int.
    if (row - topRow_ > viewport()->height())
        return {};
    const int x = ColumnX(col);
    const int y = static_cast<int>(row - topRow_) * RowPitch();
    if (x < 0 || x >= viewport()->width() || y >= viewport()->height())
        return {};
    return {x, y, ColWidth(col), rowHeight_};
}

// Clips the rows first, so the cost depends on what is visible and not on the block's size. The
// bottom limit includes one row past the whole ones, which may be partly in view.
QRect TCustomGrid::BoxRect(int left, RowIndex top, int right, RowIndex bottom) const {
    top = std::max(top, topRow_);
    bottom = std::min<RowIndex>({bottom, rowCount_ - 1, topRow_ + VisibleRowCount()});
    if (top > bottom)
        return {};
    // One pass over the visible columns, fixed ones first, for the block's horizontal span.
    int x = 0;
    int x0 = viewport()->width();
    int x1 = 0;
    const auto take = [&](int col) {
        if (col >= left && col <= right && ColWidth(col) > 0) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + ColWidth(col));
        }
        x += Pitch(col);
    };
    for (int col = 0; col < fixedCols_; ++col)
        take(col);
    for (int col = leftCol_; col < ColCount() && x < viewport()->width(); ++col)
        take(col);
    if (x0 >= x1)
        return {};
    const int y0 = static_cast<int>(top - topRow_) * RowPitch();
    const int y1 = static_cast<int>(bottom - topRow_) * RowPitch() + rowHeight_;
    return QRect(x0, y0, x1 - x0, y1 - y0).intersected(viewport()->rect());
}

// row may be written even when the answer is false, col only when it is true. Fixed columns are
// tried first, then those from leftCol_ on.
bool TCustomGrid::CellAt(const QPoint& point, int& col, RowIndex& row) const {
    if (point.x() < 0 || point.y() < 0)
        return false;
    row = topRow_ + point.y() / RowPitch();
    if (row >= rowCount_)
        return false;
    int x = 0;
    for (int c = 0; c < fixedCols_; ++c) {
        x += Pitch(c);
        if (point.x() < x) {
            col = c;
            return true;
        }
    }
    for (int c = leftCol_; c < ColCount(); ++c) {
        x += Pitch(c);
        if (point.x() < x) {
            col = c;
            return true;
        }
    }
    return false;
}

void TCustomGrid::InvalidateCell(int col, RowIndex row) {
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TCustomGrid::InvalidateBox(int left, RowIndex top, int right, RowIndex bottom) {
    const QRect rect = BoxRect(left, top, right, bottom);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TCustomGrid::InvalidateGrid() {
    viewport()->update();
}

// Calls nest, and only the outermost pair switches painting. update() does nothing in between, so
// EndUpdate repaints everything; an EndUpdate without a begin is ignored.
void TCustomGrid::BeginUpdate() {
    if (updateLocks_++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TCustomGrid::EndUpdate() {
    if (updateLocks_ > 0 && --updateLocks_ == 0) {
        viewport()->setUpdatesEnabled(true);
        InvalidateGrid();
    }
}

// The old caret's place is invalidated before its image goes, since the rectangle is taken from
// the image's size. The new caret stays hidden until ShowCaret.
void TCustomGrid::CreateCaret(const QImage& shape) {
    InvalidateCaret();
    caret_ = shape.convertToFormat(QImage::Format_RGB32);
    caretVisible_ = false;
}

void TCustomGrid::DestroyCaret() {
    InvalidateCaret();
    caret_ = QImage();
    caretVisible_ = false;
    blink_.stop();
}

void TCustomGrid::SetCaretPos(const QPoint& topLeft) {
    if (topLeft == caretPos_)
        return;
    InvalidateCaret();
    caretPos_ = topLeft;
    caretBlinkOn_ = true;
    InvalidateCaret();
}

void TCustomGrid::ShowCaret() {
    caretVisible_ = true;
    caretBlinkOn_ = true;
    // The flash time is a whole cycle: 1000 ms gives a toggle every 500. With 0 or less no timer
    // is started here and the caret is simply lit.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0)
        blink_.start(flash / 2, this);
    InvalidateCaret();
}

void TCustomGrid::HideCaret() {
    caretVisible_ = false;
    blink_.stop();
    InvalidateCaret();
}

void TCustomGrid::InvalidateCaret() {
    if (!caret_.isNull())
        viewport()->update(QRect(caretPos_, caret_.size()));
}

void TCustomGrid::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretBlinkOn_ = !caretBlinkOn_;
        InvalidateCaret();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// The queue owns the event and delivers it to event() once control is back in the event loop, so
// DeferredMessage does not run inside the caller.
void TCustomGrid::PostDeferred(int param) {
    QCoreApplication::postEvent(this, new DeferredEvent(param));
}

bool TCustomGrid::event(QEvent* event) {
    if (event->type() == DeferredEventType) {
        DeferredMessage(static_cast<DeferredEvent*>(event)->Param());
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool TCustomGrid::SelectCell(int, RowIndex) {
    return true;
}

void TCustomGrid::PaintCells(QPainter& painter, const QRect& area) {
    const int pitch = RowPitch();
    // Rows are found by division, so only those that touch the area are drawn: with pitch 20 and
    // top row 100, pixels 30 to 75 give rows 101 to 103.
    const RowIndex firstRow = topRow_ + std::max(0, area.top()) / pitch;
    const RowIndex lastRow = std::min<RowIndex>(rowCount_ - 1, topRow_ + area.bottom() / pitch);
    const QColor lines = palette().color(QPalette::Mid);
    for (RowIndex row = firstRow; row <= lastRow; ++row) {
        const int y = static_cast<int>(row - topRow_) * pitch;
        int x = 0;
        const auto paint = [&](int col) {
            const QRect rect(x, y, ColWidth(col), rowHeight_);
            if (rect.right() >= area.left() && rect.left() <= area.right() && rect.width() > 0)
                DrawCell(painter, col, row, rect);
            if (gridLineWidth_ > 0) {
                painter.fillRect(QRect(x + ColWidth(col), y, gridLineWidth_, pitch), lines);
                painter.fillRect(QRect(x, y + rowHeight_, Pitch(col), gridLineWidth_), lines);
            }
            x += Pitch(col);
        };
        for (int col = 0; col < fixedCols_; ++col)
            paint(col);
        for (int col = leftCol_; col < ColCount() && x <= area.right(); ++col)
            paint(col);
    }
    // The caret comes last because XOR needs the freshly drawn cells beneath it: white pixels of
    // the image invert them, black ones leave them. In the dark phase of the blink the cells are
    // simply drawn without it.
    if (CaretVisible() && caretBlinkOn_ && hasFocus()) {
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(caretPos_, caret_);
        painter.setCompositionMode(mode);
    }
}

void TCustomGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // Cells paint themselves; only what lies right of the last column or below the last row
    // needs the background.
    int right = FixedWidth();
    for (int col = leftCol_; col < ColCount() && right < viewport()->width(); ++col)
        right += Pitch(col);
    // One row more than fit covers the partly visible last one; taking the smaller number before
    // multiplying keeps the product small enough for the cast.
    const int bottom = static_cast<int>(
        std::min<RowIndex>(rowCount_ - topRow_, viewport()->height() / RowPitch() + 1) *
        RowPitch());
    const QColor background = palette().color(QPalette::Base);
    painter.fillRect(area.intersected(QRect(right, 0, viewport()->width(), viewport()->height())),
                     background);
    painter.fillRect(area.intersected(QRect(0, bottom, viewport()->width(), viewport()->height())),
                     background);
    PaintCells(painter, area);
}

void TCustomGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes VisibleRowCount and with it the top row's limit; a new width does the
    // same for the left column.
    UpdateScrollBars();
}

void TCustomGrid::NavigateByKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int visible = VisibleRowCount();
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl)
            SetTopRow(topRow_ - 1);
        else
            MoveCurrent(col_, row_ - 1);
        break;
    case Qt::Key_Down:
        if (ctrl)
            SetTopRow(topRow_ + 1);
        else
            MoveCurrent(col_, row_ + 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        if (ctrl)
            SetLeftCol(leftCol_ - VisibleColCount());
        else
            MoveCurrent(col_ - 1, row_);
        break;
    case Qt::Key_Right:
        if (ctrl)
            SetLeftCol(leftCol_ + VisibleColCount());
        else
            MoveCurrent(col_ + 1, row_);
        break;
    case Qt::Key_PageUp:
        if (ctrl) {
            MoveCurrent(col_, topRow_);
        } else {
            // The target is computed first, then the view scrolls, then the cell moves, so it
            // keeps its place on screen: top 20 and row 22 with 5 rows in view give top 15 and row
            // 17.
            const RowIndex target = std::max<RowIndex>(0, row_ - visible);
            SetTopRow(topRow_ - visible);
            MoveCurrent(col_, target);
        }
        break;
    case Qt::Key_PageDown:
        if (ctrl) {
            MoveCurrent(col_, std::min<RowIndex>(rowCount_ - 1, topRow_ + visible - 1));
        } else {
            const RowIndex target = std::min<RowIndex>(rowCount_ - 1, row_ + visible);
            SetTopRow(topRow_ + visible);
            MoveCurrent(col_, target);
        }
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void TCustomGrid::keyPressEvent(QKeyEvent* event) {
    NavigateByKey(event);
}

void TCustomGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    RowIndex row = 0;
    // A press in a fixed column leaves the current cell alone, but CellPressed is called for it
    // too. It comes after the move, when col_ and row_ are up to date.
    if (CellAt(event->position().toPoint(), col, row) && col >= fixedCols_)
        MoveCurrent(col, row);
    CellPressed(event);
}

// The second press of a double click: the same cell choice, told apart by the event's type.
void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls one row at a time.
    if (point.y() < 0 && topRow_ > 0)
        SetTopRow(topRow_ - 1);
    else if (point.y() >= viewport()->height())
        SetTopRow(topRow_ + 1);
    // The point is drawn back inside after scrolling, so the cell at the edge can become current
    // while the pointer is outside.
    point.setY(std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
    int col = 0;
    RowIndex row = 0;
    if (CellAt(point, col, row) && col >= fixedCols_ && (col != col_ || row != row_))
        MoveCurrent(col, row);
}

// Three rows a notch, counted in rows rather than in steps of a scroll bar that may be scaled.
void TCustomGrid::wheelEvent(QWheelEvent* event) {
    // Fine wheels send parts of a notch, which add up here: two turns of 70, with 120 to a notch,
    // give one notch and leave 20. A positive turn lowers the top row, a negative one raises it.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        SetTopRow(topRow_ - RowIndex{QApplication::wheelScrollLines()} * notches);
    event->accept();
}

void TCustomGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    FocusGained();
}

void TCustomGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    FocusLost();
}

} // namespace platform
