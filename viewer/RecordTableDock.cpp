/*
 * Shows call records as a table docked beside the grid, with a filter bar, sorting, copying and
 * export. A row number is only a position in the list of shown slots; the dock turns it into a
 * slot, decodes that slot when it is painted or copied, and keeps a small cache. Filtering,
 * sorting and export run as long work on the grid, and a stopped filter or sort leaves the list as
 * it was. Edits are noted when they happen and applied by a later refresh while the dock is
 * visible. Choosing a row moves the grid's caret, and moving the caret selects its row.
 */
#include "RecordTableDock.h"

#include "Bytevisor.h"
#include "CommandRules.h"
#include "Dialogs.h"
#include "DockFont.h"
#include "FileSaving.h"
#include "PlainTranslation.h"
#include "ShownText.h"
#include "UniqueFd.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

namespace {

using orvalo::TableColumnCount;

// The default case indexes the fields without a range check, so the column must be one of the
// table's own. The column at FirstFieldColumn reads fields[0], which Title() names 1.
QString CellText(const orvalo::TableRow& row, int column) {
    switch (column) {
    case orvalo::BlockColumn:
        return QString::number(row.Block());
    case orvalo::RecordColumn:
        return QString::number(row.Record());
    case orvalo::OffsetColumn:
        return QString::number(row.Offset());
    case orvalo::ProblemsColumn:
        return QString::fromStdString(row.problems);
    default:
        return ShownText(row.fields[static_cast<std::size_t>(column - orvalo::FirstFieldColumn)]);
    }
}

// The column titles, for the header above the rows.
class TitleModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A header view takes its sections from columnCount() and headerData() alone, so the model has
    // neither rows nor cell data.
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : TableColumnCount;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return TRecordRows::Title(section);
    }
};

constexpr int MarkWidth = 4; // the red mark of a row with problems

// What a screen reader learns of the rows: the current row, read from the document when asked.
class RowsAccessible final : public QAccessibleWidget {
public:
    explicit RowsAccessible(TRecordRows* rows)
        : QAccessibleWidget(rows, QAccessible::List) {}
    QString text(QAccessible::Text kind) const override {
        // The value is built afresh on each question, so it matches the row that is current at
        // that moment. Other kinds, such as the name, come from the widget's own properties.
        if (kind == QAccessible::Value)
            return static_cast<TRecordRows*>(widget())->CurrentRowText();
        return QAccessibleWidget::text(kind);
    }
};

// Qt offers each class name of the object in turn; null tells it to go on to its other factories
// and the base classes. The widget check comes before the cast because the key alone is only a
// string.
QAccessibleInterface* MakeRowsAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("TRecordRows") && object->isWidgetType())
        return new RowsAccessible(static_cast<TRecordRows*>(object));
    return nullptr;
}

} // namespace

// ---- The rows ----

TRecordRows::TRecordRows(RecordRowSource& source, QWidget* parent)
    : TCustomGrid(parent)
    , source_(source) {
    // Before anything asks for the rows' interface: it is made once, on the first question.
    static const bool accessible = [] {
        QAccessible::installFactory(MakeRowsAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("RecordRows"));
    setAccessibleName(QCoreApplication::translate("RecordViews", "Таблица записей"));
    SetColCount(TableColumnCount);
    SetGridLineWidth(1);
    const QFontMetrics metrics(font());
    SetDefaultRowHeight(metrics.height() + 4);
    titles_ = new QHeaderView(Qt::Horizontal, this);
    titles_->setObjectName(QStringLiteral("RecordTitles"));
    // A view does not own its model, so the titles are made its parent and it is deleted with
    // them.
    titles_->setModel(new TitleModel(titles_));
    titles_->setSectionsClickable(true);
    titles_->setHighlightSections(false);
    titles_->setSortIndicatorShown(false);
    titles_->setStretchLastSection(false);
    // Each width is measured from a sample as long as the widest text expected, or from the title
    // if that is wider. A field written 5 characters wide is measured as 00000. The first column
    // also gets room for the red mark, which DrawCell() takes off again on the left.
    for (int column = 0; column < TableColumnCount; ++column) {
        QString widest = QString(12, QLatin1Char('0'));
        if (column == orvalo::RecordColumn)
            widest = QStringLiteral("00");
        else if (column == orvalo::BlockColumn)
            widest = QString(7, QLatin1Char('0'));
        else if (column == orvalo::ProblemsColumn)
            widest = QString(40, QLatin1Char('x'));
        else if (column >= orvalo::FirstFieldColumn)
            widest = QString(
                static_cast<qsizetype>(orvalo::FormattedFieldWidths[static_cast<std::size_t>(
                    column - orvalo::FirstFieldColumn)]),
                QLatin1Char('0'));
        const int width = std::max(metrics.horizontalAdvance(widest),
                                   titles_->fontMetrics().horizontalAdvance(Title(column)) + 16) +
                          8 + (column == 0 ? MarkWidth : 0);
        SetColWidth(column, width);
        // A section covers the column and its grid line, or the titles would drift from the
        // columns by one pixel more at each column. With a line of 1, a column 60 wide gets a
        // section of 61.
        titles_->resizeSection(column, width + GridLineWidth());
    }
    connect(titles_, &QHeaderView::sectionClicked, this, &TRecordRows::TitleClicked);
    // Connected after the loop above has sized the sections, so only later resizes are written
    // back to the columns. It undoes the same sum: a section dragged to 61 gives a column of 60,
    // and never less than 1.
    connect(titles_, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!titles_->isSectionHidden(column) && size > 0) // hiding sizes a title to nothing
            SetColWidth(column, std::max(size - GridLineWidth(), 1));
    });
    // Opens a strip above the viewport for the titles; PlaceTitles() lays them into it on each
    // resize.
    setViewportMargins(0, titles_->sizeHint().height(), 0, 0);
    // The source is asked here, inside the constructor, so its list of rows must exist before this
    // widget is made.
    SetRowCount(source_.RowCount());
}

QString TRecordRows::Title(int column) {
    switch (column) {
    case orvalo::BlockColumn:
        return QCoreApplication::translate("RecordViews", "Блок");
    case orvalo::RecordColumn:
        return QCoreApplication::translate("RecordViews", "Запись");
    case orvalo::OffsetColumn:
        return QCoreApplication::translate("RecordViews", "Смещение");
    case orvalo::ProblemsColumn:
        return QCoreApplication::translate("RecordViews", "Проблемы");
    default:
        return QString::number(column - orvalo::FirstFieldColumn + 1);
    }
}

// The titles fill the gap between the frame and the viewport. With a frame of 1 and a margin of 24
// the viewport starts at 25, and the strip runs from 1 with a height of 24.
void TRecordRows::PlaceTitles() {
    const QRect view = viewport()->geometry();
    titles_->setGeometry(view.left(), frameWidth(), view.width(), view.top() - frameWidth());
}

void TRecordRows::resizeEvent(QResizeEvent* event) {
    TCustomGrid::resizeEvent(event);
    PlaceTitles();
}

// With one fixed column and LeftCol() at 4, sections 1 to 3 are hidden and section 4 comes right
// after the fixed one. Scrolling back shows them again.
void TRecordRows::TopLeftChanged() {
    // The fixed columns stay put and the grid shows the others from LeftCol(): so do the titles,
    // those scrolled out of sight hidden rather than the whole strip moved.
    for (int column = FixedCols(); column < ColCount(); ++column)
        titles_->setSectionHidden(column, column < LeftCol());
}

void TRecordRows::ShowSortMark(int column, orvalo::SortOrder order) {
    titles_->setSortIndicatorShown(order != orvalo::SortOrder::FileOrder);
    titles_->setSortIndicator(order == orvalo::SortOrder::FileOrder ? -1 : column,
                              order == orvalo::SortOrder::Descending ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder);
}

// To be called whenever the source's list of rows has changed. It only cuts off what lies past the
// new end; row numbers that still exist stay selected even if they now stand for other records,
// and the dock's FollowCaret() puts the current row right.
void TRecordRows::RowsChanged() {
    const std::int64_t count = source_.RowCount();
    SetRowCount(count);
    if (current_ >= count)
        current_ = -1;
    if (anchor_ >= count)
        anchor_ = current_;
    // Ranges starting past the end go first. The rest are disjoint and in order, so only the last
    // can still reach too far: with 10 rows left, 8 to 15 becomes 8 to 9 and 12 to 14 is dropped.
    selected_.erase(selected_.lower_bound(count), selected_.end());
    if (!selected_.empty() && selected_.rbegin()->second >= count)
        selected_.rbegin()->second = count - 1;
    InvalidateGrid();
}

// Keeps a picture of the rows to paint while long work runs, when rows not decoded before cannot
// be read. Each call needs a Thaw() after it. A second call keeps the first picture, and a hidden
// table has none and paints only its background.
void TRecordRows::Freeze() {
    // The grab paints through paintEvent(), so it must come before the flag is set; otherwise it
    // would capture the empty frozen picture.
    if (!isFrozen_ && isVisible())
        frozen_ = viewport()->grab();
    isFrozen_ = true;
}

void TRecordRows::Thaw() {
    isFrozen_ = false;
    frozen_ = QPixmap();
    viewport()->update();
}

void TRecordRows::paintEvent(QPaintEvent* event) {
    if (!isFrozen_) {
        TCustomGrid::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    // The picture keeps the size it was taken at, so a view that has grown since needs its
    // background filled around it.
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.drawPixmap(0, 0, frozen_);
}

// Empty when there is no current row or when the source cannot give it at the moment.
QString TRecordRows::CurrentRowText() const {
    const orvalo::TableRow* row = current_ >= 0 ? source_.Row(current_) : nullptr;
    if (row == nullptr)
        return {};
    QStringList cells;
    for (int column = 0; column < TableColumnCount; ++column)
        cells.append(Title(column) + QStringLiteral(": ") + CellText(*row, column));
    return cells.join(QStringLiteral(", "));
}

void TRecordRows::TellCurrentRow() {
    // Building the text may decode a record, which is wasted when no assistive tool is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, CurrentRowText());
    QAccessible::updateAccessibility(&event);
}

// The selection maps the first row of each range to its last, with no two ranges overlapping. With
// 2 to 5 and 9 to 9 selected, row 4 finds the range after it, steps back to 2 to 5 and is inside;
// row 7 steps back to the same range and is past its end.
bool TRecordRows::IsSelected(std::int64_t row) const {
    auto range = selected_.upper_bound(row);
    if (range == selected_.begin())
        return false;
    --range;
    return row <= range->second;
}

// Goes through the ranges in order, so the rows come out ascending and without repeats, whatever
// order they were clicked in.
std::vector<std::int64_t> TRecordRows::SelectedRows() const {
    std::vector<std::int64_t> rows;
    for (const auto& [first, last] : selected_) {
        for (std::int64_t row = first; row <= last; ++row)
            rows.push_back(row);
    }
    return rows;
}

// Adds the rows between the two ends, given in either order, and keeps the ranges disjoint and
// apart, which IsSelected() and RowsChanged() rely on. With 2 to 4 and 8 to 9 selected, adding 7
// to 5 first takes in 2 to 4, as 4 touches 5, then 8 to 9, as 8 touches 7, and leaves the single
// range 2 to 9.
void TRecordRows::SelectRange(std::int64_t from, std::int64_t to) {
    std::int64_t first = std::min(from, to);
    std::int64_t last = std::max(from, to);
    // Ranges that touch or overlap it become part of it.
    auto range = selected_.upper_bound(first);
    if (range != selected_.begin() && std::prev(range)->second + 1 >= first)
        --range;
    while (range != selected_.end() && range->first <= last + 1) {
        first = std::min(first, range->first);
        last = std::max(last, range->second);
        range = selected_.erase(range);
    }
    selected_.emplace(first, last);
}

// Makes this row the whole selection, or clears it for -1. Unlike ClickRow() it does not emit
// CurrentRowChosen, so that following the caret does not send the caret to the start of the
// record.
void TRecordRows::SelectOnly(std::int64_t row) {
    selected_.clear();
    current_ = anchor_ = row;
    if (row >= 0) {
        selected_.emplace(row, row);
        // Asks for a column no further left than the first one in view, so that a change of row
        // does not also ask for a column scrolled out of sight.
        MoveCurrent(std::max(Col(), LeftCol()), row);
    }
    InvalidateGrid();
    TellCurrentRow();
}

// The one way in for mouse and keys. A plain click selects the row alone, Shift selects from the
// anchor to the row and leaves the anchor where it was, and Ctrl switches the single row and makes
// it the anchor. Shift is tested first, so it wins when both are held.
void TRecordRows::ClickRow(std::int64_t row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= source_.RowCount())
        return;
    if (modifiers & Qt::ShiftModifier) {
        selected_.clear();
        SelectRange(anchor_ >= 0 ? anchor_ : row, row);
        if (anchor_ < 0)
            anchor_ = row;
    } else if (modifiers & Qt::ControlModifier) {
        if (IsSelected(row)) {
            auto range = std::prev(selected_.upper_bound(row));
            // The ends are copied before the range is erased, since erasing ends the life of what
            // the iterator points to. Taking row 5 out of 3 to 8 leaves 3 to 4 and 6 to 8; taking
            // out row 3 leaves only 4 to 8.
            const auto [first, last] = *range;
            selected_.erase(range);
            if (first < row)
                selected_.emplace(first, row - 1);
            if (row < last)
                selected_.emplace(row + 1, last);
        } else {
            SelectRange(row, row);
        }
        anchor_ = row;
    } else {
        selected_.clear();
        selected_.emplace(row, row);
        anchor_ = row;
    }
    current_ = row;
    MoveCurrent(std::max(Col(), LeftCol()), row);
    InvalidateGrid();
    TellCurrentRow();
    emit CurrentRowChosen(row);
}

// Rows past either end are brought back to the nearest one, so callers may pass sums such as the
// current row less a page. An empty table has no row to clamp to and is left alone.
void TRecordRows::MoveTo(std::int64_t row, bool extend) {
    const std::int64_t count = source_.RowCount();
    if (count == 0)
        return;
    ClickRow(std::clamp<std::int64_t>(row, 0, count - 1),
             extend ? Qt::ShiftModifier : Qt::NoModifier);
}

bool TRecordRows::event(QEvent* event) {
    // Ctrl+C is the table's own, whatever the window's menus make of it.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the keys to keyPressEvent() as an ordinary press
        // instead of triggering a shortcut with the same combination.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
    }
    return TCustomGrid::event(event);
}

void TRecordRows::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        emit CopyAsked();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Without a current row the paging keys count from row 0. Up and Down test for that case
    // themselves, or the first press of Down would land on row 1 and skip row 0.
    const std::int64_t at = std::max<std::int64_t>(current_, 0);
    // A page keeps one row of the old view in sight: 20 visible rows move by 19. It is at least 1,
    // so the keys still work in a very low table.
    const int page = std::max(VisibleRowCount() - 1, 1);
    switch (event->key()) {
    case Qt::Key_Up:
        MoveTo(current_ < 0 ? 0 : at - 1, extend);
        return;
    case Qt::Key_Down:
        MoveTo(current_ < 0 ? 0 : at + 1, extend);
        return;
    case Qt::Key_PageUp:
        MoveTo(at - page, extend);
        return;
    case Qt::Key_PageDown:
        MoveTo(at + page, extend);
        return;
    case Qt::Key_Home:
        MoveTo(0, extend);
        return;
    case Qt::Key_End:
        MoveTo(source_.RowCount() - 1, extend);
        return;
    case Qt::Key_Left:
        SetLeftCol(LeftCol() - 1);
        return;
    case Qt::Key_Right:
        SetLeftCol(LeftCol() + 1);
        return;
    default:
        // Goes straight to the scroll area, past whatever TCustomGrid does with keys, as the mouse
        // handler below does for other buttons.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TRecordRows::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    RowIndex row = 0;
    if (CellAt(event->position().toPoint(), col, row))
        ClickRow(row, event->modifiers());
}

void TRecordRows::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    int col = 0;
    RowIndex row = 0;
    // Dragging extends from the anchor set by the press. Moves within the current row are ignored,
    // since each ClickRow() emits CurrentRowChosen and so makes the grid seek.
    if (CellAt(event->position().toPoint(), col, row) && row != current_)
        ClickRow(row, Qt::ShiftModifier);
}

void TRecordRows::DrawCell(QPainter& painter, int col, RowIndex row, const QRect& rect) {
    const QPalette& colors = palette();
    const orvalo::TableRow* shown = row < source_.RowCount() ? source_.Row(row) : nullptr;
    // The source gives no row while long work holds the document or when the read fails; the cell
    // is then left blank and filled in by a later paint.
    if (shown == nullptr) {
        painter.fillRect(rect, colors.color(QPalette::Base));
        return;
    }
    const bool selected = IsSelected(row);
    painter.fillRect(rect,
                     selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::Base));
    QRect text = rect.adjusted(4, 0, -2, 0);
    if (col == 0) {
        if (!shown->problems.empty())
            painter.fillRect(QRect(rect.left(), rect.top(), MarkWidth, rect.height()), Qt::red);
        // The text moves aside whether or not the mark is drawn, so that the column stays aligned.
        text.adjust(MarkWidth, 0, 0, 0);
    }
    // Records the formatted layout leaves out are greyed.
    const QPalette::ColorGroup group = shown->leftOut ? QPalette::Disabled : QPalette::Active;
    painter.setPen(colors.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const bool number = col < orvalo::FirstFieldColumn;
    painter.drawText(text, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft),
                     CellText(*shown, col));
    // Only the top and bottom edges are drawn, so the lines of neighbouring cells join into one
    // outline along the row.
    if (row == current_ && hasFocus()) {
        painter.setPen(QPen(colors.color(QPalette::Text), 1, Qt::DotLine));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
}

// ---- The dock ----

TRecordTable::TRecordTable(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("RecordViews", "Таблица записей"), parent)
    , grid_(grid)
    , dialogs_(dialogs) {
    setObjectName(QStringLiteral("RecordTable"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    UseSystemFont(*this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto* filter = new QToolBar(body);
    filter->setObjectName(QStringLiteral("RecordFilter"));
    text_ = new QLineEdit(filter);
    text_->setObjectName(QStringLiteral("FilterText"));
    text_->setPlaceholderText(QCoreApplication::translate("RecordViews", "Найти в записях"));
    text_->setAccessibleName(QCoreApplication::translate("RecordViews", "Найти в записях"));
    text_->setClearButtonEnabled(true);
    filter->addWidget(text_);
    where_ = new QComboBox(filter);
    where_->setObjectName(QStringLiteral("FilterWhere"));
    where_->setAccessibleName(QCoreApplication::translate("RecordViews", "Где искать"));
    where_->addItem(QCoreApplication::translate("RecordViews", "Все поля"));
    // The order of the entries matters, as ApplyFilter() reads the index as the place to search: 0
    // is all fields, 1 to 14 are the fields by number, and the entry added after them stands for
    // the problems.
    for (std::size_t field = 1; field <= orvalo::FieldCount; ++field)
        where_->addItem(QCoreApplication::translate("RecordViews", "Поле %1").arg(field));
    where_->addItem(QCoreApplication::translate("RecordViews", "Проблемы"));
    filter->addWidget(where_);
    const auto dayEdit = [&](const QString& label, const char* name) {
        auto* caption = new QLabel(label, filter);
        caption->setContentsMargins(6, 0, 2, 0);
        filter->addWidget(caption);
        auto* edit = new QLineEdit(filter);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(QCoreApplication::translate("RecordViews", "ДД/ММ"));
        edit->setAccessibleName(QCoreApplication::translate("RecordViews", "Дата ") + label);
        edit->setMaxLength(5);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(
                                QCoreApplication::translate("RecordViews", "ДД/ММ")) +
                            16);
        caption->setBuddy(edit);
        filter->addWidget(edit);
        connect(edit, &QLineEdit::returnPressed, this, &TRecordTable::ApplyFilter);
        return edit;
    };
    from_ = dayEdit(QCoreApplication::translate("RecordViews", "с"), "FromDay");
    to_ = dayEdit(QCoreApplication::translate("RecordViews", "по"), "ToDay");
    onlyProblems_ =
        filter->addAction(QCoreApplication::translate("RecordViews", "Только с ошибками"));
    onlyProblems_->setCheckable(true);
    filter->addAction(QCoreApplication::translate("RecordViews", "Применить"), this,
                      &TRecordTable::ApplyFilter);
    filter->addAction(QCoreApplication::translate("RecordViews", "Сбросить"), this,
                      &TRecordTable::ResetFilter);
    connect(text_, &QLineEdit::returnPressed, this, &TRecordTable::ApplyFilter);
    column->addWidget(filter);

    auto* tools = new QToolBar(body);
    tools->setObjectName(QStringLiteral("RecordTableTools"));
    showLeftOut_ = tools->addAction(QCoreApplication::translate("RecordViews", "Пропускаемые"));
    showLeftOut_->setCheckable(true);
    showLeftOut_->setChecked(true);
    showLeftOut_->setToolTip(QCoreApplication::translate(
        "RecordTable", "Показывать записи, которые не выводятся (поле 1 = F)"));
    // Connected to triggered, not toggled: only the user's click runs the filter, while
    // ResetFilter(), DocumentReplaced() and LeftOutToggled() can set the check from code without
    // starting a pass.
    connect(showLeftOut_, &QAction::triggered, this, &TRecordTable::LeftOutToggled);
    QAction* exportRows =
        tools->addAction(QCoreApplication::translate("RecordViews", "Сохранить строки как..."),
                         this, &TRecordTable::ExportRows);
    exportRows->setIconText(exportRows->text()); // a tool button would drop the "..."
    column->addWidget(tools);

    // Must precede the making of the rows, whose constructor asks this object for its row count.
    shown_ = orvalo::ShownSlots::All(orvalo::SlotCount(grid_.DataSize()));
    rows_ = new TRecordRows(*this, body);
    column->addWidget(rows_, 1);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("RecordTableStatus"));
    column->addWidget(status_);
    setWidget(body);

    connect(rows_, &TRecordRows::CurrentRowChosen, this, &TRecordTable::RowChosen);
    connect(rows_, &TRecordRows::CopyAsked, this,
            [this] { QApplication::clipboard()->setText(SelectedText()); });
    connect(rows_, &TRecordRows::TitleClicked, this, &TRecordTable::SortBy);
    connect(&grid_, &TBytevisor::OnDocumentChanged, this, &TRecordTable::DocumentChanged);
    connect(&grid_, &TBytevisor::OnDocumentReplaced, this, &TRecordTable::DocumentReplaced);
    connect(&grid_, &TBytevisor::OnStateChanged, this, &TRecordTable::ScheduleRefresh);
    // Remembered so that Refresh() can tell a switch of the translation from other changes of
    // state.
    ebcdic_ = grid_.EbcdicTranslate();
    UpdateStatus();
}

TRecordTable::~TRecordTable() = default;

// The bytes are read from the grid as it is at the time of reading, but the size and the
// translation are fixed here. A source is therefore made anew for each piece of work and not kept
// across edits.
orvalo::TableSource TRecordTable::Source() const {
    return {[this](std::int64_t offset, std::span<std::uint8_t> bytes) {
                grid_.ReadBytes(offset, bytes);
            },
            grid_.DataSize(), grid_.EbcdicTranslate()};
}

// Gives the decoded row or null when it is out of range or cannot be read now. The pointer leads
// into the cache and is lost when that is cleared, by an edit, a switch of translation or a later
// call that finds it full, so use it before asking for another row. Keys are slots, not rows, so
// sorting and filtering leave the cache valid.
const orvalo::TableRow* TRecordTable::Row(std::int64_t row) {
    if (row < 0 || row >= shown_.Count())
        return nullptr;
    const std::int64_t slot = shown_.Slot(row);
    if (const auto found = decoded_.find(slot); found != decoded_.end())
        return &found->second;
    // Long work may be reading the document: rows not read before wait for it.
    if (grid_.Busy())
        return nullptr;
    if (decoded_.size() >= 1024)
        decoded_.clear(); // a few screens' worth is all it keeps
    // A failed read stores nothing, so the next request for the row tries again.
    try {
        return &decoded_.emplace(slot, orvalo::ReadRow(Source(), slot)).first->second;
    } catch (const std::system_error&) {
        return nullptr;
    }
}

QString TRecordTable::RowText(std::int64_t row) {
    const orvalo::TableRow* shown = Row(row);
    if (shown == nullptr)
        return {};
    QStringList cells;
    for (int column = 0; column < TableColumnCount; ++column)
        cells.append(CellText(*shown, column));
    return cells.join(QLatin1Char('\t'));
}

// The titles come first, then one line for each selected row, with tabs between the cells. A row
// that cannot be read leaves an empty line, so the number of lines still matches the selection.
QString TRecordTable::SelectedText() {
    QStringList lines;
    QStringList titles;
    for (int column = 0; column < TableColumnCount; ++column)
        titles.append(TRecordRows::Title(column));
    lines.append(titles.join(QLatin1Char('\t')));
    for (const std::int64_t row : rows_->SelectedRows())
        lines.append(RowText(row));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TRecordTable::StatusText() const {
    return status_->text();
}

void TRecordTable::UpdateStatus() {
    const std::int64_t size = grid_.DataSize();
    const std::int64_t slotCount = orvalo::SlotCount(size);
    if (slotCount == 0) {
        status_->setText(QCoreApplication::translate("RecordViews", "Нет целых блоков"));
        return;
    }
    QString text = QString::fromStdString(platform::Format(
        platform::Tr("RecordViews", "Показано %1 из %n записей", nullptr, slotCount),
        {std::to_string(shown_.Count())}));
    // Bytes after the last whole block belong to no slot and never show as rows, so the status
    // names them: a file of two blocks and 10 bytes more reports 10.
    if (const std::int64_t rest = size % static_cast<std::int64_t>(orvalo::BlockSize); rest > 0)
        text += QString::fromStdString(
            platform::Tr("RecordViews", "; после последнего целого блока %n байт", nullptr, rest));
    status_->setText(text);
}

// Builds a new list of slots as long work and takes it over, with its filter and order, only when
// the work is finished. With refilter every slot of the document is tested; without it the present
// list is only sorted again, so the filter passed must be the one in force.
bool TRecordTable::Run(bytegrid::WorkKind kind, const orvalo::RowFilter& filter, int column,
                       orvalo::SortOrder order, bool refilter) {
    const orvalo::TableSource source = Source();
    orvalo::ShownSlots result;
    rows_->Freeze();
    const bool done =
        grid_.RunLongWork(kind, grid_.FilePath(), [&](bytegrid::WorkControl& control) {
            const orvalo::PassProgress step = [&control](std::int64_t done, std::int64_t total) {
                control.Step(done, total);
            };
            // The present list is copied, not moved, since the work may still be stopped and the
            // old list must then stay whole.
            orvalo::ShownSlots base = refilter ? orvalo::FilterSlots(source, filter, step) : shown_;
            // A filter's rows come in file order already.
            const bool inFileOrder = refilter || base.IsAll();
            // The sort is skipped only when file order is wanted and the list already has it.
            // Going back to file order from a sorted, filtered list still needs a pass to put the
            // slots in their places.
            result = order == orvalo::SortOrder::FileOrder && inFileOrder
                         ? std::move(base)
                         : orvalo::SortSlots(source, base, column, order, step);
        });
    rows_->Thaw();
    if (!done)
        return false; // stopped: the table stays as it was
    shown_ = std::move(result);
    filter_ = filter;
    // File order has no column, so the next click on the same title counts as a new column and
    // starts with ascending order.
    sortColumn_ = order == orvalo::SortOrder::FileOrder ? -1 : column;
    sortOrder_ = order;
    rows_->ShowSortMark(sortColumn_, sortOrder_);
    rows_->RowsChanged();
    UpdateStatus();
    FollowCaret();
    return true;
}

void TRecordTable::ApplyFilter() {
    orvalo::RowFilter filter;
    filter.text = orvalo::Cp1251FromUtf8(text_->text().toStdString());
    const int where = where_->currentIndex();
    filter.where = where == static_cast<int>(orvalo::FieldCount) + 1
                       ? orvalo::RowFilter::WhereProblems
                       : where;
    // An empty day leaves that end of the span open. A day that cannot be parsed ends the method
    // before anything runs, so the table keeps its former filter and the focus goes to the field
    // to correct.
    for (const auto& [edit, day] : {std::pair{from_, &filter.from}, std::pair{to_, &filter.to}}) {
        const QString typed = edit->text().trimmed();
        if (typed.isEmpty())
            continue;
        *day = orvalo::ParseDay(typed.toStdString());
        if (!*day) {
            dialogs_.ShowMessage(
                this,
                {QCoreApplication::translate("RecordViews", "Дата \"%1\": нужно ДД/ММ").arg(typed),
                 QString(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
            edit->setFocus();
            return;
        }
    }
    filter.onlyProblems = onlyProblems_->isChecked();
    filter.showLeftOut = showLeftOut_->isChecked();
    // The sorting in force is passed along, so a new filter keeps the order the user chose.
    Run(bytegrid::WorkKind::Searching, filter, sortColumn_, sortOrder_, true);
}

void TRecordTable::FocusFilter() {
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

void TRecordTable::ResetFilter() {
    text_->clear();
    where_->setCurrentIndex(0);
    from_->clear();
    to_->clear();
    onlyProblems_->setChecked(false);
    showLeftOut_->setChecked(true);
    ShowAll();
}

// Needs no reading of the document, as the full list follows from its size alone. Noted edits are
// dropped because no row's presence depends on its contents any more. This makes it the way out
// when a rebuild is stopped.
void TRecordTable::ShowAll() {
    filter_ = {};
    sortColumn_ = -1;
    sortOrder_ = orvalo::SortOrder::FileOrder;
    shown_ = orvalo::ShownSlots::All(orvalo::SlotCount(grid_.DataSize()));
    overwritten_.clear();
    shifted_ = false;
    rows_->ShowSortMark(-1, sortOrder_);
    rows_->RowsChanged();
    UpdateStatus();
    FollowCaret();
}

// Starts from the filter in force, not from the fields above the table, so text typed but not yet
// applied has no effect. If the pass is stopped, the button goes back to what the table really
// shows.
void TRecordTable::LeftOutToggled() {
    orvalo::RowFilter filter = filter_;
    filter.showLeftOut = showLeftOut_->isChecked();
    if (!Run(bytegrid::WorkKind::Searching, filter, sortColumn_, sortOrder_, true))
        showLeftOut_->setChecked(filter_.showLeftOut);
}

void TRecordTable::SortBy(int column) {
    using orvalo::SortOrder;
    SortOrder order = SortOrder::Ascending;
    // Clicks on one title go from ascending to descending to file order and then start over; a
    // click on another title starts with ascending.
    if (column == sortColumn_)
        order = sortOrder_ == SortOrder::Ascending ? SortOrder::Descending : SortOrder::FileOrder;
    Run(bytegrid::WorkKind::Sorting, filter_, column, order, false);
}

// A stopped run would leave the old list, whose slots no longer name the same records after bytes
// were inserted or removed. All records are shown instead.
void TRecordTable::Rebuild() {
    if (!Run(bytegrid::WorkKind::Searching, filter_, sortColumn_, sortOrder_, true))
        ShowAll();
}

void TRecordTable::ExportRows() {
    const platform::SaveFileAnswer answer = dialogs_.ChooseFileAndTypeToSave(
        this, QCoreApplication::translate("RecordViews", "Сохранить строки как..."),
        {QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON Lines (*.jsonl)")}, exportFolder_);
    // The optional check is asked only once a file is chosen, and its refusal ends the export
    // without a message.
    if (answer.path.isEmpty() || (mayReadDocument && !mayReadDocument()))
        return;
    exportFolder_ = QFileInfo(answer.path).absolutePath();
    const QString suffix = QFileInfo(answer.path).suffix().toLower();
    // A known suffix wins over the type chosen in the dialog: calls.jsonl is written as JSON Lines
    // even with CSV chosen. With any other suffix, such as calls.txt, the type decides, 0 being
    // CSV.
    const orvalo::RecordFormat format =
        suffix == QLatin1String("jsonl") || suffix == QLatin1String("json")
            ? orvalo::RecordFormat::JsonLines
        : suffix == QLatin1String("csv") || answer.type == 0 ? orvalo::RecordFormat::Csv
                                                             : orvalo::RecordFormat::JsonLines;
    const std::filesystem::path target = platform::NativePath(answer.path);
    const orvalo::TableSource source = Source();
    int error = 0;
    bool saved = false;
    rows_->Freeze();
    const bool done =
        grid_.RunLongWork(bytegrid::WorkKind::Saving, target, [&](bytegrid::WorkControl& control) {
            bytegrid::PendingWrite write(
                [&](int fd, const platform::CopyProgress&) {
                    return orvalo::ExportRows(
                        source, shown_, format,
                        [fd](std::span<const std::uint8_t> bytes) {
                            return platform::WriteFully(fd, bytes.data(), bytes.size());
                        },
                        [&control](std::int64_t done, std::int64_t total) {
                            control.Step(done, total);
                        });
                },
                target, bytegrid::LinkAtTarget::WriteThrough);
            // The target itself is replaced only by Commit(), so a failure while writing ends here
            // with the old file untouched.
            if (!write.Ready()) {
                error = write.Error();
                return;
            }
            control.Step(1, 1); // the last moment a stop leaves the target as it was
            if (!write.Commit())
                error = write.Error();
            else
                saved = true;
        });
    rows_->Thaw();
    // A stop was the user's own choice and gets no message; only finished work that did not save
    // is reported.
    if (!done || saved)
        return;
    const QString reason = WriteFailureReason(error);
    dialogs_.ShowMessage(this,
                         {QCoreApplication::translate("RecordViews", "Не могу записать файл\r\n") +
                              QFile::decodeName(QByteArray::fromStdString(target.native())) +
                              (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason),
                          QString(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
}

void TRecordTable::DocumentReplaced() {
    decoded_.clear();
    ebcdic_ = grid_.EbcdicTranslate();
    // ShowAll() lists every slot, the left-out ones too, so the button has to read as on.
    showLeftOut_->setChecked(true);
    ShowAll();
}

// Only notes what the edit means for the list, since testing records may take a long pass.
// Overwriting one byte, with 1 removed and 1 inserted, puts only the records it touches in
// question; inserting one byte moves all that follow. The cache is dropped in both cases.
void TRecordTable::DocumentChanged(std::int64_t position, std::int64_t removed,
                                   std::int64_t inserted) {
    decoded_.clear();
    // A full list does not depend on contents, so it is brought up to date at once, and only a
    // change of size can alter its number of slots.
    if (shown_.IsAll()) {
        if (removed != inserted)
            shown_ = orvalo::ShownSlots::All(orvalo::SlotCount(grid_.DataSize()));
        rows_->RowsChanged();
        UpdateStatus();
    } else if (removed == inserted) {
        overwritten_.emplace_back(position, removed);
    } else {
        shifted_ = true; // every record after it moved: the filter runs again
    }
    ScheduleRefresh();
}

// Applies the edits noted by DocumentChanged(). After a shift the whole filter runs again, which
// covers the overwrites as well, so their notes are dropped first.
void TRecordTable::TakeEdits() {
    if (shifted_) {
        shifted_ = false;
        overwritten_.clear();
        Rebuild();
        return;
    }
    if (overwritten_.empty())
        return;
    const orvalo::TableSource source = Source();
    const std::int64_t slotCount = orvalo::SlotCount(source.size);
    constexpr auto blockSize = static_cast<std::int64_t>(orvalo::BlockSize);
    constexpr auto perBlock = static_cast<std::int64_t>(orvalo::RecordsPerBlock);
    for (const auto& [position, length] : std::exchange(overwritten_, {})) {
        // Takes the slots of each block the edit touches: one inside block 2 gives 2 * perBlock up
        // to, but not including, 3 * perBlock. The end is held to the slot count, as bytes after
        // the last whole block have no slots.
        const std::int64_t first = position / blockSize * perBlock;
        const std::int64_t last =
            std::min(slotCount, ((position + length - 1) / blockSize + 1) * perBlock);
        for (std::int64_t slot = first; slot < last; ++slot) {
            const std::int64_t start = orvalo::SlotOffset(slot);
            // Leaves out records of those blocks that the edit does not reach. A record of 60
            // bytes at 100 ends before 160, so an edit at 160 skips it and one at 159 tests it.
            if (start + static_cast<std::int64_t>(orvalo::RecordSize) <= position ||
                start >= position + length)
                continue;
            const bool matches = filter_.Matches(orvalo::ReadRow(source, slot));
            const std::optional<std::int64_t> row = shown_.RowOf(slot, !Ordered());
            // Only a record that starts or stops matching changes the list; one that matched
            // before and still does keeps its place. A new one is inserted where the present order
            // puts it.
            if (row && !matches)
                shown_.Remove(*row);
            else if (!row && matches)
                shown_.Insert(orvalo::SortedRowFor(source, shown_, sortColumn_, sortOrder_, slot),
                              slot);
        }
    }
    rows_->RowsChanged();
    UpdateStatus();
}

// Nothing is scheduled while the dock is hidden, so showing it catches up with the edits and caret
// moves made meanwhile.
void TRecordTable::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    Refresh();
}

void TRecordTable::ScheduleRefresh() {
    if (isVisible())
        follower_.Schedule();
}

void TRecordTable::Refresh() {
    follower_.Started();
    // Returning here loses nothing: the noted edits stay noted until a refresh that can read the
    // document.
    if (!isVisible() || grid_.Busy())
        return;
    // A switch of translation changes what the rows say without an edit to the bytes, so no change
    // notice clears the cache and it is done here.
    if (grid_.EbcdicTranslate() != ebcdic_) {
        ebcdic_ = grid_.EbcdicTranslate();
        decoded_.clear();
        shifted_ = shifted_ || !shown_.IsAll(); // what the rows say changed: tested again
        rows_->viewport()->update();
    }
    // Edits come before the caret, because its row is looked up in the list they may change.
    TakeEdits();
    FollowCaret();
}

void TRecordTable::FollowCaret() {
    if (!isVisible())
        return;
    const std::int64_t size = grid_.DataSize();
    // A selection counts by its first byte, so selecting across several records marks the row
    // where it starts.
    const std::int64_t offset = grid_.SelCount() > 0 ? grid_.SelFirst() : grid_.GetCursorPosition();
    // An empty document still has a caret at some offset; -1 stands in for it so that no slot is
    // found.
    const std::optional<std::int64_t> slot = orvalo::SlotAt(size > 0 ? offset : -1, size);
    const std::optional<std::int64_t> row = slot ? shown_.RowOf(*slot, !Ordered()) : std::nullopt;
    // Choosing a row makes the grid seek, which can lead back here. Without this return, a Shift
    // selection of rows 3 to 8 would shrink to the row just clicked.
    if (row && *row == rows_->CurrentRow() && rows_->IsSelected(*row))
        return; // the table's own choice, or nothing new
    // A caret outside any record, or in one the filter hides, clears the selection instead of
    // leaving a row marked that it is not in.
    rows_->SelectOnly(row.value_or(-1));
}

// Sends the grid to the first byte of the row's record. FollowCaret() then finds that row already
// current, which ends the exchange between the two views.
void TRecordTable::RowChosen(std::int64_t row) {
    if (row < 0 || row >= shown_.Count())
        return;
    grid_.Seek(orvalo::SlotOffset(shown_.Slot(row)), 0, true);
}
