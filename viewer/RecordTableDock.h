#pragma once

// The record table: a dock under the grid with every record of the document's whole blocks as a
// row (block, record, offset, the 14 fields as the formatted layout writes them, the problems
// by the check rules). Rows are decoded from their 60 bytes only when painted or asked for, so a
// file of millions of records opens at once. A filter, a sort by any column and an export of
// the shown rows run as long work; the table follows the document and the grid's caret.

#include "CaretFollower.h"
#include "LongWork.h"
#include "RecordTable.h"
#include "TCustomGrid.h"

#include <QDockWidget>
#include <QPixmap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class QAction;
class QComboBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class TBytevisor;

namespace platform {
class Dialogs;
}

// Where the rows come from, asked row by row.
class RecordRowSource {
public:
    virtual ~RecordRowSource() = default;
    [[nodiscard]] virtual std::int64_t RowCount() const = 0;
    // The row, decoded (and kept for a while); null while it cannot be read (long work runs).
    [[nodiscard]] virtual const orvalo::TableRow* Row(std::int64_t row) = 0;
};

// The rows as a grid: one line per row, several may be selected, column titles above that sort
// when clicked.
class TRecordRows : public platform::TCustomGrid {
    Q_OBJECT
public:
    TRecordRows(RecordRowSource& source, QWidget* parent = nullptr);

    // The count of rows changed, or what they show: repaints them.
    void RowsChanged();
    // Makes `row` the current row and the only one selected, scrolled into view; none for -1.
    void SelectOnly(std::int64_t row);
    [[nodiscard]] std::int64_t CurrentRow() const { return current_; }
    // The current row as a screen reader reads it: each column's title and text.
    [[nodiscard]] QString CurrentRowText() const;
    [[nodiscard]] bool IsSelected(std::int64_t row) const;
    // The selected rows, in order.
    [[nodiscard]] std::vector<std::int64_t> SelectedRows() const;
    // Shift/Ctrl with a row as a click would make them; for tests and keys alike.
    void ClickRow(std::int64_t row, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] QHeaderView* Titles() const { return titles_; }
    // While long work reads the document, the rows show the picture they showed.
    void Freeze();
    void Thaw();
    // A column title with the sort mark: ascending, descending or none.
    void ShowSortMark(int column, orvalo::SortOrder order);
    static QString Title(int column);

signals:
    // The user made `row` current (a click or a key).
    void CurrentRowChosen(std::int64_t row);
    void CopyAsked();
    void TitleClicked(int column);

protected:
    void DrawCell(QPainter& painter, int col, RowIndex row, const QRect& rect) override;
    void TopLeftChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceTitles();
    void MoveTo(std::int64_t row, bool extend);
    void SelectRange(std::int64_t from, std::int64_t to);
    void TellCurrentRow();

    RecordRowSource& source_;
    QHeaderView* titles_ = nullptr;
    std::int64_t current_ = -1;
    std::int64_t anchor_ = -1;
    std::map<std::int64_t, std::int64_t> selected_; // first row → last row, apart
    QPixmap frozen_;
    bool isFrozen_ = false;
};

class TRecordTable : public QDockWidget, private RecordRowSource {
    Q_OBJECT
public:
    TRecordTable(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TRecordTable() override;

    [[nodiscard]] TRecordRows* Rows() const { return rows_; }
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] std::int64_t ShownCount() const { return shown_.Count(); }
    [[nodiscard]] std::int64_t SlotOfRow(std::int64_t row) const { return shown_.Slot(row); }
    // A row as Ctrl+C copies it: its cells separated by TABs.
    [[nodiscard]] QString RowText(std::int64_t row);
    // What Ctrl+C copies: the titles, then the selected rows.
    [[nodiscard]] QString SelectedText();

    // The filter's controls, for tests.
    [[nodiscard]] QLineEdit* FilterText() const { return text_; }
    [[nodiscard]] QComboBox* FilterWhere() const { return where_; }
    [[nodiscard]] QLineEdit* FromDay() const { return from_; }
    [[nodiscard]] QLineEdit* ToDay() const { return to_; }
    [[nodiscard]] QAction* OnlyProblems() const { return onlyProblems_; }
    [[nodiscard]] QAction* ShowLeftOut() const { return showLeftOut_; }

    // Asked before the rows are read at length for an export; false stops it (none: go on).
    std::function<bool()> mayReadDocument;

    // The filter's text gets the keyboard, all of it selected.
    void FocusFilter();

    // The commands of the dock's toolbar and titles.
    void ApplyFilter();
    void ResetFilter();
    void SortBy(int column);
    void ExportRows();
    void LeftOutToggled();

    // Follows the caret once the events at hand are handled, no sooner than RefreshIntervalMs
    // after the last time.
    void ScheduleRefresh();
    [[nodiscard]] bool RefreshPending() const { return follower_.Pending(); }
    static constexpr qint64 RefreshIntervalMs = 50;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] std::int64_t RowCount() const override { return shown_.Count(); }
    const orvalo::TableRow* Row(std::int64_t row) override;

    [[nodiscard]] orvalo::TableSource Source() const;
    // The filter and sort applied again to the document as it is now; all rows when stopped.
    void Rebuild();
    // Runs the filter and the sort over the document; false when stopped.
    bool Run(bytegrid::WorkKind kind, const orvalo::RowFilter& filter, int column,
             orvalo::SortOrder order, bool refilter);
    void ShowAll();
    void DocumentChanged(std::int64_t position, std::int64_t removed, std::int64_t inserted);
    void DocumentReplaced();
    // Pending edits taken into the rows: the records they changed tested again.
    void TakeEdits();
    void Refresh();
    void FollowCaret();
    void RowChosen(std::int64_t row);
    void UpdateStatus();
    [[nodiscard]] bool Ordered() const { return sortOrder_ != orvalo::SortOrder::FileOrder; }

    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    TRecordRows* rows_ = nullptr;
    QLineEdit* text_ = nullptr;
    QComboBox* where_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QAction* onlyProblems_ = nullptr;
    QAction* showLeftOut_ = nullptr;
    QLabel* status_ = nullptr;

    orvalo::RowFilter filter_;
    int sortColumn_ = -1;
    orvalo::SortOrder sortOrder_ = orvalo::SortOrder::FileOrder;
    orvalo::ShownSlots shown_;
    bool ebcdic_ = false;
    std::unordered_map<std::int64_t, orvalo::TableRow> decoded_; // by slot, a screen's worth
    // Edits not yet taken into a filtered or sorted table: overwritten ranges, or a shift.
    std::vector<std::pair<std::int64_t, std::int64_t>> overwritten_;
    bool shifted_ = false;
    CaretFollower follower_{*this, [this] { Refresh(); }, RefreshIntervalMs};
    QString exportFolder_;
};
