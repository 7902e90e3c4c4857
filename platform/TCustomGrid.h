#pragma once

// A grid of cells over a scroll area, as the byte grid component expects of its base: counts,
// fixed leading columns, per-column widths, one row height, grid lines, a current cell guarded by
// a veto hook, a cell-painting callback, standard key navigation, mouse cell selection, focus and
// scroll notifications, a caret combined with the screen by XOR, and a deferred message.
//
// Scrolling goes by whole rows and columns: the vertical scroll bar counts rows, scaled when there
// are more than its range holds; the horizontal one counts scrolling columns. Fixed columns stay
// put when the view scrolls sideways.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QImage>
#include <cstdint>
#include <vector>

namespace platform {

class TCustomGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows are counted in 64 bits: a document of a terabyte at 16 bytes a row has 2^36 of them.
    using RowIndex = std::int64_t;

    explicit TCustomGrid(QWidget* parent = nullptr);

    [[nodiscard]] int ColCount() const { return static_cast<int>(colWidths_.size()); }
    [[nodiscard]] RowIndex RowCount() const { return rowCount_; }
    [[nodiscard]] int FixedCols() const { return fixedCols_; }
    [[nodiscard]] int ColWidth(int col) const { return colWidths_[static_cast<std::size_t>(col)]; }
    [[nodiscard]] int DefaultRowHeight() const { return rowHeight_; }
    [[nodiscard]] int GridLineWidth() const { return gridLineWidth_; }
    void SetColCount(int count);
    void SetRowCount(RowIndex count);
    void SetFixedCols(int count);
    void SetColWidth(int col, int width);
    void SetDefaultRowHeight(int height);
    void SetGridLineWidth(int width);

    // The current cell: the caret.
    [[nodiscard]] int Col() const { return col_; }
    [[nodiscard]] RowIndex Row() const { return row_; }
    // Asks SelectCell, then makes (col, row) current, repaints old and new and scrolls it into
    // view. False when vetoed or out of range.
    bool MoveCurrent(int col, RowIndex row);

    [[nodiscard]] RowIndex TopRow() const { return topRow_; }
    [[nodiscard]] int LeftCol() const { return leftCol_; }
    void SetTopRow(RowIndex row);
    void SetLeftCol(int col);
    // The width that shows every column without a horizontal scroll bar: the columns, the
    // frame and a vertical scroll bar that is shown.
    [[nodiscard]] int FullWidth() const;
    // Rows and scrolling columns wholly inside the view (at least 1).
    [[nodiscard]] int VisibleRowCount() const;
    [[nodiscard]] int VisibleColCount() const;

    // A cell's rectangle in viewport coordinates; empty when the cell is not visible.
    [[nodiscard]] QRect CellRect(int col, RowIndex row) const;
    // The rectangle spanning the visible part of a block of cells.
    [[nodiscard]] QRect BoxRect(int left, RowIndex top, int right, RowIndex bottom) const;
    // The cell under a viewport point; false outside the cells.
    bool CellAt(const QPoint& point, int& col, RowIndex& row) const;
    void InvalidateCell(int col, RowIndex row);
    void InvalidateBox(int left, RowIndex top, int right, RowIndex bottom);
    void InvalidateGrid();

    // Suspends and resumes repainting (nested calls count).
    void BeginUpdate();
    void EndUpdate();

    // The caret: a bitmap drawn over the screen by XOR, blinking while shown.
    void CreateCaret(const QImage& shape);
    void DestroyCaret();
    void SetCaretPos(const QPoint& topLeft);
    void ShowCaret();
    void HideCaret();
    [[nodiscard]] QPoint CaretPos() const { return caretPos_; }
    [[nodiscard]] bool CaretVisible() const { return caretVisible_ && !caret_.isNull(); }

    // Queues DeferredMessage(param) to run on this object's thread once control returns to the
    // event loop.
    void PostDeferred(int param);

    // Draws the visible cells onto `painter` as a paint event would, for tests and printing.
    void PaintCells(QPainter& painter, const QRect& area);

protected:
    // The veto hook: false keeps the current cell where it is.
    virtual bool SelectCell(int col, RowIndex row);
    // Paints one cell inside `rect`; the grid paints nothing inside cells itself.
    virtual void DrawCell(QPainter& painter, int col, RowIndex row, const QRect& rect) = 0;
    virtual void TopLeftChanged() {}
    virtual void DeferredMessage(int /*param*/) {}
    virtual void FocusGained() {}
    virtual void FocusLost() {}
    // Standard navigation for a key: arrows, page keys, Ctrl+arrows scroll, Backspace as Left.
    void NavigateByKey(QKeyEvent* event);
    // After a left press has let the grid move the current cell.
    virtual void CellPressed(QMouseEvent* /*event*/) {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    [[nodiscard]] int Pitch(int col) const { return ColWidth(col) + gridLineWidth_; }
    [[nodiscard]] int RowPitch() const { return rowHeight_ + gridLineWidth_; }
    [[nodiscard]] int FixedWidth() const;
    [[nodiscard]] int ColumnX(int col) const; // -1 when the column is scrolled out of view
    [[nodiscard]] RowIndex MaxTopRow() const;
    // The vertical scroll bar's value for a top row and back: the rows themselves while they
    // fit its range, scaled when they do not, so that the thumb still reaches every row.
    [[nodiscard]] int RowToBar(RowIndex row) const;
    [[nodiscard]] RowIndex BarToRow(int value) const;
    // Makes `row` the top row, the scroll bar following.
    void ScrollToRow(RowIndex row);
    [[nodiscard]] int MaxLeftCol() const;
    void UpdateScrollBars();
    void ScrollIntoView(int col, RowIndex row);
    void InvalidateCaret();

    std::vector<int> colWidths_;
    RowIndex rowCount_ = 1;
    int fixedCols_ = 0;
    int rowHeight_ = 24;
    int gridLineWidth_ = 1;
    int col_ = 0;
    RowIndex row_ = 0;
    RowIndex topRow_ = 0;
    int leftCol_ = 0;
    int updateLocks_ = 0;
    bool syncingScrollBars_ = false;
    int wheelRest_ = 0; // eighths of a degree not yet scrolled

    QImage caret_;
    QPoint caretPos_{-50, -50};
    bool caretVisible_ = false;
    bool caretBlinkOn_ = true;
    QBasicTimer blink_;
};

} // namespace platform
