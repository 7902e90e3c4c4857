/*
 * Shows the record or block header under the grid's caret, field by field, and leads back from a
 * clicked field to its bytes in the grid. Refresh is the centre: it locates the position and hands
 * over to ShowHeader or ShowRecord. ShowRecord keeps a snapshot of what it last drew in shown_, so
 * that moves within one record only shift the row mark; whatever else overwrites the panel must
 * clear that snapshot. recordStart_ ties the rows to file offsets and is -1 while no record is
 * shown. A compared grid, if set, fills one more column and the marks for differing fields.
 */
#include "RecordPanel.h"

#include "Bytevisor.h"
#include "CodePages.h"
#include "DockFont.h"
#include "RecordChecks.h"
#include "RecordLines.h"
#include "RecordLocator.h"
#include "RecordTable.h"
#include "ShownText.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using orvalo::RecordPlace;

// The order matters: it matches the header labels, and the code treats the columns up to
// LengthColumn as fixed and those from BytesColumn to OutputColumn as a run.
enum Column {
    NumberColumn,
    OffsetColumn,
    LengthColumn,
    BytesColumn,
    CharsColumn,
    OutputColumn,
    SecondColumn // the compared file's field, while a file is compared
};

// Cells as plain text on a plain background: the panel repaints rows at every caret move, and
// the style's full item drawing costs several times as much. Each cell's laid-out text is kept
// until its text changes, so a row that only changes its mark is cheap to repaint.
class PlainCells final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Selection wins over the difference mark, so a differing field that is selected shows the
        // highlight colour.
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QVariant marked = index.data(Qt::BackgroundRole); // a field that differs
        painter->fillRect(option.rect, selected           ? option.palette.highlight()
                                       : marked.isValid() ? marked.value<QBrush>()
                                                          : option.palette.base());
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        const QString text = index.data().toString();
        // Eight slots are set aside per row although seven columns exist: row 2, column 5 uses
        // slot 21. More than eight columns would make the rows share slots.
        QStaticText& shown = texts_[index.row() * 8 + index.column()];
        if (shown.text() != text) {
            shown.setText(text);
            shown.setTextFormat(Qt::PlainText);
            shown.prepare(painter->transform(), option.font);
        }
        const int top =
            option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
        // Static text is placed by its top left corner, not by its baseline, hence the centring by
        // the full font height above.
        painter->drawStaticText(option.rect.left() + 4, top, shown);
    }

private:
    // Mutable because paint is const, yet has to fill this cache.
    mutable std::array<QStaticText, 8 * orvalo::FieldCount> texts_;
};

} // namespace

// Builds every widget once; later calls only change texts, marks and visibility. The grid is held
// by reference and must outlive the panel's use of it.
TRecordPanel::TRecordPanel(TBytevisor& grid, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("RecordViews", "Запись"), parent)
    , grid_(grid) {
    setObjectName(QStringLiteral("RecordPanel"));
    // Floating is left out, so the panel can be closed or moved between dock areas but not
    // detached into a window.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    UseSystemFont(*this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    // Texts that change with every caret move must not change the panel's size: that would lay
    // the whole window out again, grid included, at each step.
    place_ = new QLabel(body);
    place_->setObjectName(QStringLiteral("RecordPlace"));
    place_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header_ = new QLabel(body);
    header_->setObjectName(QStringLiteral("RecordHeader"));
    header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fields_ = new QTableWidget(static_cast<int>(orvalo::FieldCount), 7, body);
    fields_->setObjectName(QStringLiteral("RecordFields"));
    fields_->setAccessibleName(QCoreApplication::translate("RecordViews", "Поля записи"));
    fields_->setHorizontalHeaderLabels({QCoreApplication::translate("RecordViews", "Поле"),
                                        QCoreApplication::translate("RecordViews", "Смещение"),
                                        QCoreApplication::translate("RecordViews", "Длина"),
                                        QCoreApplication::translate("RecordViews", "Байты"),
                                        QCoreApplication::translate("RecordViews", "Символы"),
                                        QCoreApplication::translate("RecordViews", "Вывод"),
                                        QCoreApplication::translate("RecordViews", "Второй файл")});
    fields_->verticalHeader()->hide();
    fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fields_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click gives the table focus, the Tab key does not.
    fields_->setFocusPolicy(Qt::ClickFocus);
    // Cheap to repaint at every caret move: no eliding, no wrapping, no header marks.
    fields_->setTextElideMode(Qt::ElideNone);
    fields_->setShowGrid(false);
    fields_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // the cells cover it
    fields_->setItemDelegate(new PlainCells(fields_));
    fields_->setWordWrap(false);
    fields_->horizontalHeader()->setHighlightSections(false);
    // The header follows a selection model of its own: the table's row marks would repaint
    // the whole header at every caret move.
    fields_->horizontalHeader()->setSelectionModel(
        new QItemSelectionModel(fields_->model(), fields_->horizontalHeader()));
    for (int row = 0; row < fields_->rowCount(); ++row) {
        const orvalo::RecordField field = orvalo::RecordFields[row];
        // Indexed by column below, so its order must follow the enum. These three cells are never
        // rewritten after this loop.
        const QString fixed[] = {QString::number(row + 1), QString::number(field.offset),
                                 QString::number(field.length)};
        for (int col = 0; col < fields_->columnCount(); ++col) {
            auto* item = new QTableWidgetItem(col <= LengthColumn ? fixed[col] : QString());
            // The table takes ownership. Every cell gets an item here, which is why the later code
            // uses item() without a null check.
            fields_->setItem(row, col, item);
        }
    }
    // The columns' widths once, for the widest field (15 bytes): fixed from then on.
    const int widest = 3;
    // Sample texts that serve only to measure: 15 bytes in hexadecimal take 15 * 3 - 1 = 44
    // characters. They stand in one row, as a column's width follows its widest cell.
    fields_->item(widest, BytesColumn)->setText(QStringLiteral("DD ").repeated(14) + "DD");
    fields_->item(widest, CharsColumn)->setText(QString(15, QLatin1Char('0')));
    fields_->item(widest, OutputColumn)->setText(QString(15, QLatin1Char('0')));
    fields_->resizeColumnsToContents();
    fields_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All 14 rows always show; it asks for every column's width but makes do with the field's
    // number, place and characters, the rest a sideways scroll away.
    const int frame = 2 * fields_->frameWidth();
    const int scrollBar = fields_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    fields_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    fields_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int narrowest = frame;
    for (const int col : {NumberColumn, OffsetColumn, LengthColumn, CharsColumn})
        narrowest += fields_->columnWidth(col);
    fields_->setMinimumWidth(narrowest);
    // The height has room for the horizontal scroll bar as well, so that it does not cover the
    // last row when it appears.
    fields_->setFixedHeight(fields_->horizontalHeader()->sizeHint().height() + frame + scrollBar +
                            fields_->rowCount() * fields_->verticalHeader()->defaultSectionSize());
    // The samples have done their work once the widths are set, and must not show as data.
    for (int col = BytesColumn; col <= OutputColumn; ++col)
        fields_->item(widest, col)->setText(QString());
    // The second file's column holds the same kind of text as the output column, so it borrows its
    // measured width. It stays hidden until SetCompared gets a grid.
    fields_->setColumnWidth(SecondColumn, fields_->columnWidth(OutputColumn));
    fields_->setColumnHidden(SecondColumn, true);
    // Only a real click emits this signal; the row mark set by ShowRecord does not, so following
    // the caret never changes the grid's selection in turn.
    connect(fields_, &QTableWidget::cellClicked, this, [this](int row, int) { SelectField(row); });
    line_ = new QLineEdit(body);
    line_->setObjectName(QStringLiteral("RecordLine"));
    line_->setAccessibleName(QCoreApplication::translate("RecordViews", "Строка записи"));
    line_->setReadOnly(true);
    column->addWidget(place_);
    column->addWidget(header_);
    column->addWidget(fields_);
    problems_ = new QLabel(body);
    problems_->setObjectName(QStringLiteral("RecordProblems"));
    // The width is ignored as for the other labels, but the height may follow the number of
    // problem lines.
    problems_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    problems_->setStyleSheet(QStringLiteral("color: #b00000"));
    column->addWidget(line_);
    column->addWidget(problems_);
    column->addStretch(1); // the lines stay together at the top
    // Texts that change paint their own background, so the panel and the window beneath them
    // are not painted again at every change.
    for (QWidget* changing : {static_cast<QWidget*>(place_), static_cast<QWidget*>(header_),
                              static_cast<QWidget*>(line_), static_cast<QWidget*>(problems_)})
        changing->setAutoFillBackground(true);
    setWidget(body);
}

QString TRecordPanel::PlaceText() const {
    return place_->text();
}

// Hiding the label leaves its text, so this returns the last header shown even while a record is
// on display.
QString TRecordPanel::HeaderText() const {
    return header_->text();
}

QString TRecordPanel::LineText() const {
    return line_->text();
}

QString TRecordPanel::ProblemsText() const {
    return problems_->text();
}

// An empty list hides the label, so it takes no room in the layout.
void TRecordPanel::ShowProblems(const QStringList& lines) {
    problems_->setText(lines.join(QLatin1Char('\n')));
    problems_->setVisible(!lines.isEmpty());
}

void TRecordPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // Refresh does nothing while the panel is hidden, so the caret may have moved on since; this
    // catches up.
    Refresh();
}

// A hidden panel needs no refresh, as showEvent makes one.
void TRecordPanel::ScheduleRefresh() {
    if (isVisible())
        follower_.Schedule(); // each time it shows where the caret is
}

void TRecordPanel::Refresh() {
    // Comes before the early return, so the follower is told of skipped refreshes too.
    follower_.Started();
    // Long work may be changing the document; the grid says when it is done.
    if (!isVisible() || grid_.Busy())
        return;
    const std::int64_t size = grid_.DataSize();
    // With a selection its first byte decides, not the caret; after SelectField that is the first
    // byte of the clicked field.
    const std::int64_t offset = grid_.SelCount() > 0
                                    ? grid_.SelFirst()
                                    : static_cast<std::int64_t>(grid_.GetCursorPosition());
    // An empty document has no byte to locate, so -1 is passed in place of the caret's position.
    const RecordPlace place = orvalo::LocateRecord(size > 0 ? offset : -1, size);
    switch (place.kind) {
    case RecordPlace::Kind::Outside:
        place_->setText(QCoreApplication::translate("RecordViews", "Вне блоков"));
        header_->hide();
        fields_->hide();
        line_->hide();
        ShowProblems({});
        // Clearing the snapshot makes a return to the same record draw it anew, and the -1 below
        // makes SelectField ignore clicks.
        shown_ = {};
        recordStart_ = -1;
        return;
    case RecordPlace::Kind::Header:
        // Blocks and records count from 0 inside and from 1 on screen.
        place_->setText(QCoreApplication::translate("RecordViews", "Блок %1 из %2, заголовок")
                            .arg(place.block + 1)
                            .arg(place.blocks));
        ShowHeader(place.block);
        return;
    case RecordPlace::Kind::Record:
        place_->setText(QCoreApplication::translate("RecordViews", "Блок %1 из %2, запись %3 из %4")
                            .arg(place.block + 1)
                            .arg(place.blocks)
                            .arg(place.record + 1)
                            .arg(orvalo::RecordsPerBlock));
        ShowRecord(orvalo::RecordStart(place.block, place.record), place.field);
        return;
    }
}

void TRecordPanel::ShowHeader(std::int64_t block) {
    fields_->hide();
    line_->hide();
    recordStart_ = -1;
    std::int64_t count = static_cast<std::int64_t>(orvalo::BlockHeaderSize);
    std::vector<std::uint8_t> bytes =
        grid_.BufferFromFile(static_cast<std::int64_t>(orvalo::BlockStart(block)), count);
    // Translated before both uses, so the text shown and the check below work on the same
    // characters.
    if (grid_.EbcdicTranslate()) {
        for (std::uint8_t& b : bytes)
            b = orvalo::EbcdicToAscii[b];
    }
    header_->setText(QCoreApplication::translate("RecordViews", "Заголовок: ") +
                     ShownText(bytes.data(), bytes.size()));
    header_->show();
    QStringList problems;
    // The check takes a span of exactly the header's size, so a header cut short by the end of the
    // file is shown but not checked.
    if (bytes.size() == orvalo::BlockHeaderSize) {
        if (const auto problem = orvalo::CheckHeader(
                std::span<const std::uint8_t, orvalo::BlockHeaderSize>(bytes.data(), bytes.size())))
            problems.append(QString::fromStdString(problem->reason));
    }
    ShowProblems(problems);
    // The problems label now holds the header's problems, so the last record's snapshot no longer
    // matches the panel. Without this, going back to that record would leave them standing.
    shown_ = {};
}

// `field` counts from 1 and the rows from 0. The bytes are read on each call, but the cells are
// rewritten only when the snapshot differs from the one last drawn: a caret moving from one field
// to the next of the same record just moves the row mark.
void TRecordPanel::ShowRecord(std::int64_t recordStart, int field) {
    header_->hide();
    fields_->show();
    line_->show();
    std::int64_t count = static_cast<std::int64_t>(orvalo::RecordSize);
    // The translation settings belong to the snapshot beside the bytes, since the same bytes read
    // differently under another setting.
    Shown now{recordStart,
              grid_.EbcdicTranslate(),
              grid_.OEMTranslate(),
              grid_.BufferFromFile(static_cast<std::int64_t>(recordStart), count),
              {}};
    // Only a whole record is read from the second file. If that file ends earlier, `second` stays
    // empty and ShowSecond marks every field as differing.
    if (compared_ != nullptr &&
        recordStart + static_cast<std::int64_t>(orvalo::RecordSize) <= compared_->DataSize()) {
        std::int64_t secondCount = static_cast<std::int64_t>(orvalo::RecordSize);
        now.second = compared_->BufferFromFile(recordStart, secondCount);
    }
    // The size test also protects the copy into the fixed array; a short read leaves the cells and
    // the snapshot as they were.
    if (now.bytes.size() == orvalo::RecordSize && !(now == shown_)) {
        std::array<std::uint8_t, orvalo::RecordSize> record{};
        std::copy(now.bytes.begin(), now.bytes.end(), record.begin());
        // Only the copy is translated. now.bytes stays raw for the bytes column, the characters
        // column and the comparison with the second file.
        if (now.ebcdic)
            orvalo::TranslateRecord(record, orvalo::EbcdicToAscii);
        const orvalo::CallRecord translated{record};
        const auto formatted = orvalo::FormattedFields(translated);
        for (int row = 0; row < fields_->rowCount(); ++row) {
            const orvalo::RecordField at = orvalo::RecordFields[row];
            const std::uint8_t* raw = now.bytes.data() + at.offset;
            QString chars;
            // Takes the raw byte through the grid's own display mapping, so the characters follow
            // the grid's settings.
            for (std::size_t i = 0; i < at.length; ++i)
                chars += QChar(platform::Cp1251ToUnicode(grid_.GetDisplayChar(raw[i])));
            fields_->item(row, BytesColumn)->setText(HexText(raw, at.length));
            fields_->item(row, CharsColumn)->setText(chars);
            // The conditional yields a temporary, which the reference keeps alive to the end of
            // the loop body. A record without formatted fields gets empty output cells.
            const std::string& output = formatted ? (*formatted)[row] : std::string();
            fields_->item(row, OutputColumn)
                ->setText(
                    ShownText(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
        }
        QStringList problems;
        // The slot is classified from both the raw and the translated bytes. Slots of another kind
        // are not checked, so they list no problems.
        if (orvalo::ClassifySlot(orvalo::RecordBytes(now.bytes.data(), orvalo::RecordSize),
                                 record) == orvalo::SlotKind::Record) {
            for (const orvalo::RecordProblem& problem : orvalo::CheckRecord(record))
                problems.append(QCoreApplication::translate("RecordViews", "Поле %1: %2")
                                    .arg(problem.field)
                                    .arg(QString::fromStdString(problem.reason)));
        }
        ShowSecond(now);
        ShowProblems(problems);
        if (formatted) {
            orvalo::ByteBuffer line;
            const std::uint8_t star = '*';
            orvalo::WriteFormattedRecord(line, translated, {&star, 1});
            const auto view = line.View();
            // The formatted record ends with a line end, which a single-line edit has no use for,
            // so it is cut off by its size.
            line_->setText(ShownText(view.data(), view.size() - sizeof orvalo::LineEnd));
            // Setting the text leaves the cursor at the end; going back to 0 shows a long line
            // from its beginning.
            line_->setCursorPosition(0);
        } else {
            line_->setText(
                QCoreApplication::translate("RecordViews", "Запись пропускается (поле 1 = F)"));
        }
        // Comes last because the move empties `now`, which ShowSecond and the row loop still read.
        shown_ = std::move(now);
    }
    // Set whether or not the cells were redrawn; SelectField adds the field's offset to it.
    recordStart_ = recordStart;
    // The field's row marked as selected; the current cell stays, which spares the header a
    // repaint at every move.
    fields_->selectionModel()->select(fields_->model()->index(field - 1, 0),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

// The panel does not own the grid it is given: pass null before that grid is destroyed. Clearing
// the snapshot forces a full redraw, at once if the panel is visible and otherwise when it is next
// shown.
void TRecordPanel::SetCompared(const TBytevisor* second) {
    compared_ = second;
    fields_->setColumnHidden(SecondColumn, second == nullptr);
    shown_ = {};
    Refresh();
}

// Also runs when nothing is compared: then no field differs, and the texts and marks of an earlier
// comparison are wiped.
void TRecordPanel::ShowSecond(const Shown& now) {
    const bool have = now.second.size() == orvalo::RecordSize;
    const orvalo::TableRow second =
        have ? orvalo::DecodeRow(0,
                                 std::span<const std::uint8_t, orvalo::RecordSize>(
                                     now.second.data(), orvalo::RecordSize),
                                 now.ebcdic)
             : orvalo::TableRow{};
    static const QBrush Differs(QColor(255, 192, 203)); // as the grids mark differing bytes
    for (int row = 0; row < fields_->rowCount(); ++row) {
        const orvalo::RecordField at = orvalo::RecordFields[row];
        // Compares raw bytes, not the decoded text, so fields that read alike but are stored
        // differently are still marked. A field at offset 10 with length 5 compares bytes 10 to
        // 14.
        const bool differs =
            compared_ != nullptr &&
            (!have ||
             !std::equal(now.bytes.begin() + static_cast<std::ptrdiff_t>(at.offset),
                         now.bytes.begin() + static_cast<std::ptrdiff_t>(at.offset + at.length),
                         now.second.begin() + static_cast<std::ptrdiff_t>(at.offset)));
        const std::string& text = second.fields[static_cast<std::size_t>(row)];
        fields_->item(row, SecondColumn)
            ->setText(
                have ? ShownText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())
                     : QString());
        // An invalid QVariant removes the mark, and the delegate then paints the normal
        // background. The number column is marked too because it comes first, and FieldDiffers
        // reads the mark there.
        for (const int col : {NumberColumn, SecondColumn})
            fields_->item(row, col)->setData(Qt::BackgroundRole,
                                             differs ? QVariant(Differs) : QVariant());
    }
}

// `field` counts from 1 and must name an existing row, as the item is used unchecked.
QString TRecordPanel::SecondText(int field) const {
    return fields_->item(field - 1, SecondColumn)->text();
}

// Reads the mark itself, so the answer is as of the last drawing of the record.
bool TRecordPanel::FieldDiffers(int field) const {
    return fields_->item(field - 1, NumberColumn)->data(Qt::BackgroundRole).isValid();
}

// Clicks count only while a record is shown. The selection runs from the field's last byte back to
// its first: with the record at 1000, offset 10 and length 5, it starts at 1014 and ends at 1010,
// both included.
void TRecordPanel::SelectField(int row) {
    if (recordStart_ < 0 || row < 0 || row >= fields_->rowCount())
        return;
    const orvalo::RecordField at = orvalo::RecordFields[row];
    const auto first =
        static_cast<std::int64_t>(recordStart_ + static_cast<std::int64_t>(at.offset));
    grid_.SetSelStart(first + static_cast<std::int64_t>(at.length) - 1);
    grid_.SetSelEnd(first);
}
