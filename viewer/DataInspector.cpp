/*
 * Shows the bytes at the grid's caret in one table row per form and turns a value typed into a row
 * back into bytes of the document. Grid notifications go through the follower to Refresh, which
 * reads the bytes, remembers where they were read and fills the value column. An edit takes the
 * opposite path: the delegate notes the remembered position when its editor opens, queues the
 * typed text to WriteValue, and that encodes it, overwrites the bytes and refreshes. Display and
 * writing build their converter in the same way, so both follow the current byte order and
 * character settings.
 */
#include "DataInspector.h"

#include "Bytevisor.h"
#include "Dialogs.h"
#include "DockFont.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <system_error>

using bytegrid::InspectorRefusal;
using bytegrid::InspectorRow;

namespace {

// Indexed by the numeric value of InspectorRow, so the order here must match that enumeration. An
// entry too few would still compile and leave a null pointer at the end. The names are only marked
// for translation here; the constructor translates them.
constexpr std::array<const char*, bytegrid::InspectorRowCount> RowNames = {
    QT_TRANSLATE_NOOP("DataInspector", "Целое 8 бит со знаком"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 8 бит без знака"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 16 бит со знаком"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 16 бит без знака"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 32 бита со знаком"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 32 бита без знака"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 64 бита со знаком"),
    QT_TRANSLATE_NOOP("DataInspector", "Целое 64 бита без знака"),
    QT_TRANSLATE_NOOP("DataInspector", "Вещественное 32 бита"),
    QT_TRANSLATE_NOOP("DataInspector", "Вещественное 64 бита"),
    QT_TRANSLATE_NOOP("DataInspector", "Двоичное"),
    QT_TRANSLATE_NOOP("DataInspector", "Восьмеричное"),
    QT_TRANSLATE_NOOP("DataInspector", "Символ"),
    QT_TRANSLATE_NOOP("DataInspector", "Текст"),
    QT_TRANSLATE_NOOP("DataInspector", "Зонное десятичное"),
    QT_TRANSLATE_NOOP("DataInspector", "Упакованное десятичное"),
    QT_TRANSLATE_NOOP("DataInspector", "Дата записи ДД/ММ"),
    QT_TRANSLATE_NOOP("DataInspector", "Время записи ЧЧ:ММ:СС"),
    QT_TRANSLATE_NOOP("DataInspector", "Время Unix 32 бита (UTC)"),
    QT_TRANSLATE_NOOP("DataInspector", "Время Unix 64 бита (UTC)"),
};

// A value typed into the table goes to the grid, never into the cell: the cell shows what the
// bytes hold once they are written.
class ValueEditor final : public QStyledItemDelegate {
public:
    ValueEditor(TDataInspector& inspector, QObject* parent)
        : QStyledItemDelegate(parent)
        , inspector_(inspector) {}

    // Stores in the editor itself the position the rows were read from, because the caret and the
    // shown position may both move before the edit ends.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A pasted text as long as a write may be, not cut at the line editor's own limit.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(TDataInspector::MostWrittenBytes);
        // The value typed goes where the values shown were read.
        editor->setProperty("writeAt", QVariant::fromValue<qint64>(inspector_.ShownAt()));
        return editor;
    }

    // The model is deliberately left unwritten. Row, text and position are copied into the queued
    // call, since neither the editor nor the index can be relied on by the time it runs. The
    // inspector is the call's context object, so Qt drops the call if the inspector is destroyed
    // first.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const QString text = editor->property("text").toString();
        const std::int64_t at = editor->property("writeAt").value<qint64>();
        // After the editor is gone: a refusal's message box must not meet a live editor.
        QMetaObject::invokeMethod(
            &inspector_,
            [inspector = &inspector_, row = index.row(), text, at] {
                inspector->WriteValue(static_cast<InspectorRow>(row), text, at);
            },
            Qt::QueuedConnection);
    }

private:
    TDataInspector& inspector_;
};

} // namespace

// The signals are connected last: filling the empty box already changes its current index, and a
// Refresh at that moment would find no table yet.
TDataInspector::TDataInspector(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("DataInspector", "Инспектор данных"), parent)
    , grid_(grid)
    , dialogs_(dialogs)
    , follower_(
          *this, [this] { Refresh(); }, RefreshIntervalMs) {
    setObjectName(QStringLiteral("DataInspector"));
    // Without DockWidgetFloatable the dock can be moved between dock areas but not detached into a
    // window of its own.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    UseSystemFont(*this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    auto* orderRow = new QHBoxLayout;
    auto* orderLabel =
        new QLabel(QCoreApplication::translate("DataInspector", "Порядок &байтов:"), body);
    order_ = new QComboBox(body);
    order_->setObjectName(QStringLiteral("ByteOrder"));
    order_->addItems({QCoreApplication::translate("DataInspector", "Младший байт первым"),
                      QCoreApplication::translate("DataInspector", "Старший байт первым")});
    orderLabel->setBuddy(order_);
    orderRow->addWidget(orderLabel);
    orderRow->addWidget(order_, 1);
    column->addLayout(orderRow);
    rows_ = new QTableWidget(static_cast<int>(bytegrid::InspectorRowCount), 2, body);
    rows_->setObjectName(QStringLiteral("InspectorRows"));
    rows_->setAccessibleName(QCoreApplication::translate("DataInspector", "Инспектор данных"));
    rows_->setHorizontalHeaderLabels({QCoreApplication::translate("DataInspector", "Вид"),
                                      QCoreApplication::translate("DataInspector", "Значение")});
    rows_->verticalHeader()->hide();
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setEditTriggers(QAbstractItemView::DoubleClicked);
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    rows_->setItemDelegateForColumn(1, new ValueEditor(*this, rows_));
    rows_->setWordWrap(false);
    rows_->horizontalHeader()->setStretchLastSection(true);
    // Gives each row both of its items up front; Refresh, ValueText and the event filter use them
    // without a null check.
    for (int row = 0; row < rows_->rowCount(); ++row) {
        auto* name = new QTableWidgetItem(
            QCoreApplication::translate("DataInspector", RowNames[static_cast<std::size_t>(row)]));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        rows_->setItem(row, 0, name);
        auto* value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        rows_->setItem(row, 1, value);
    }
    // Must follow the loop, as the width is measured from the names, and the minimum width below
    // builds on it.
    rows_->resizeColumnToContents(0);
    // Room for the longest value, a 64-bit number or a float's shortest text, beside the names.
    rows_->setMinimumWidth(rows_->columnWidth(0) +
                           rows_->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('0'))) +
                           rows_->verticalScrollBar()->sizeHint().width() +
                           2 * rows_->frameWidth());
    rows_->installEventFilter(this);
    column->addWidget(rows_, 1);
    setWidget(body);
    // A new byte order shows at once, while the grid's signals below go through the follower,
    // which merges bursts of them.
    connect(order_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(&grid_, &TBytevisor::OnStateChanged, this, [this] { ScheduleRefresh(); });
    connect(&grid_, &TBytevisor::OnDocumentChanged, this, [this] { ScheduleRefresh(); });
}

bool TDataInspector::BigEndian() const {
    return order_->currentIndex() == 1;
}

// Refreshes through the box's signal, so setting the order already in force does nothing.
void TDataInspector::SetBigEndian(bool big) {
    order_->setCurrentIndex(big ? 1 : 0);
}

// Built anew for each use, so a change in the grid's settings needs no tracking here. The EBCDIC
// tables are handed over by address, not copied.
bytegrid::ByteInspector TDataInspector::Inspector() const {
    bytegrid::InspectorCharacters characters;
    if (grid_.EbcdicTranslate()) {
        characters.toAscii = &grid_.EbcdicToAscii();
        characters.fromAscii = &grid_.AsciiToEbcdic();
    }
    characters.oem = grid_.OEMTranslate();
    return {BigEndian(), characters};
}

void TDataInspector::Refresh() {
    // Stands before the visibility test so that the follower also hears of a refresh that a hidden
    // dock skips.
    follower_.Started();
    if (!isVisible())
        return;
    std::vector<std::uint8_t> bytes;
    const std::int64_t at = grid_.GetCursorPosition();
    shownAt_ = at;
    if (grid_.DataSize() > 0) {
        // Never asks for bytes past the end: with 100 bytes and the caret at 98, at most 2 are
        // read, and with the caret at 100 none.
        bytes.resize(static_cast<std::size_t>(
            std::min<std::int64_t>(bytegrid::ByteInspector::Span, grid_.DataSize() - at)));
        try {
            grid_.ReadBytes(at, bytes);
        } catch (const std::system_error&) {
            // The resize above filled the buffer with zeros, which would otherwise be shown as if
            // the document held them.
            bytes.clear(); // unreadable: every row shows that it has no value
        }
    }
    const bytegrid::ByteInspector inspector = Inspector();
    for (std::size_t row = 0; row < bytegrid::InspectorRowCount; ++row) {
        const std::optional<std::u16string> value =
            inspector.Value(static_cast<InspectorRow>(row), bytes);
        const QString text = value ? QString::fromStdU16String(*value) : QStringLiteral("—");
        QTableWidgetItem* item = rows_->item(static_cast<int>(row), 1);
        if (item->text() != text)
            item->setText(text);
    }
}

// Gives the text as of the last refresh, which may lag behind the caret while one is pending; a
// row without a value gives the dash.
QString TDataInspector::ValueText(InspectorRow row) const {
    return rows_->item(static_cast<int>(row), 1)->text();
}

// Every refusal returns before the grid is touched. The text is encoded in the byte order and
// characters in force now, which may differ from those when the editor opened.
bool TDataInspector::WriteValue(InspectorRow row, const QString& text,
                                std::optional<std::int64_t> writeAt) {
    if (grid_.ReadOnly()) {
        Refuse(QCoreApplication::translate("DataInspector", "Документ открыт только для чтения."));
        return false;
    }
    // The document may have shrunk since the position was noted: 120 in a document of 100 bytes
    // becomes 100, which leaves no room to write.
    const std::int64_t at =
        std::clamp<std::int64_t>(writeAt.value_or(grid_.GetCursorPosition()), 0, grid_.DataSize());
    // The room up to the document's end, capped at MostWrittenBytes. At 97 of 100 bytes it is 3,
    // fewer than a 32-bit number takes.
    const auto available = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::min<std::int64_t>(grid_.DataSize() - at, MostWrittenBytes)));
    const bytegrid::InspectorEdit edit = Inspector().Encode(row, text.toStdU16String(), available);
    switch (edit.refusal) {
    case InspectorRefusal::None:
        break;
    case InspectorRefusal::Malformed:
        Refuse(QCoreApplication::translate("DataInspector", "Значение записано неверно."));
        return false;
    case InspectorRefusal::OutOfRange:
        Refuse(QCoreApplication::translate("DataInspector", "Значение вне допустимых пределов."));
        return false;
    case InspectorRefusal::PastEnd:
        Refuse(QCoreApplication::translate("DataInspector",
                                           "Значение не умещается до конца документа."));
        return false;
    }
    const bool written = grid_.OverwriteBytes(at, edit.bytes);
    // Reads at the caret, which need not be where the bytes were just written, and runs whether or
    // not the write succeeded.
    Refresh();
    return written;
}

void TDataInspector::Refuse(const QString& reason) {
    dialogs_.ShowMessage(this,
                         {reason, QCoreApplication::translate("DataInspector", "Инспектор данных"),
                          platform::MessageIcon::Exclamation, platform::MessageButtons::Ok});
    Refresh();
}

// Catches up on the moves and changes Refresh ignored while the dock was hidden; Qt already counts
// the dock as visible when this event arrives.
void TDataInspector::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    Refresh();
}

bool TDataInspector::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a row edits its value, as a double-click does (an open editor takes its own keys).
    const QWidget* focus = QApplication::focusWidget();
    // A key that an open editor ignores travels up to the table, so focus inside the table means
    // Enter is not a request to start an edit.
    const bool editing = focus != nullptr && focus != rows_ && rows_->isAncestorOf(focus);
    if (watched == rows_ && event->type() == QEvent::KeyPress && !editing) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && rows_->currentRow() >= 0) {
            // Works although double-click is the only edit trigger set, because editItem does not
            // consult the triggers. The value cell is edited even when the current cell is the
            // name.
            rows_->editItem(rows_->item(rows_->currentRow(), 1));
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}
