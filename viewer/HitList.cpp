/*
 * Keeps the offsets of a search in a table model and shows them in a dock, where choosing a row
 * selects that match in the grid. Show hands the model the offsets and one length common to them;
 * the bytes of a row are not stored but read from the grid when the view asks for them. Since the
 * offsets fit only the document that was searched, the grid's change signals empty the list.
 */
#include "HitList.h"

#include "Bytevisor.h"
#include "DockFont.h"
#include "PlainTranslation.h"
#include "ShownText.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <system_error>

THitModel::THitModel(TBytevisor& grid, QObject* parent)
    : QAbstractTableModel(parent)
    , grid_(grid) {}

// The offsets and the length change together between the two reset calls, so the view does not ask
// for rows of the old list in between. Clear goes the same way with an empty list.
void THitModel::SetHits(std::vector<std::int64_t> hits, std::int64_t length) {
    beginResetModel();
    hits_ = std::move(hits);
    length_ = length;
    endResetModel();
}

// A table has no child rows, so a valid parent gives 0. The cast to int holds as long as the list
// is capped as FindAll caps it, at MostListed.
int THitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int THitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant THitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const std::int64_t hit = Hit(index.row());
    if (index.column() == 0) {
        return OffsetText(hit, grid_.OffsetDisplay() == bytegrid::odHex);
    }
    // The match in brackets, a few bytes either side; a long match is cut to 16 bytes.
    const std::int64_t from = std::max<std::int64_t>(0, hit - Around);
    // Example: a match of 20 bytes at offset 2 in a document of 100. From is 0, as 2 - 4 is below
    // zero; shown is 16 and to is 22. The text has 2 bytes before the bracket, 16 inside it with
    // the mark of a cut, and 4 after it.
    const std::int64_t shown = std::min<std::int64_t>(length_, 16);
    const std::int64_t to = std::min(grid_.DataSize(), hit + shown + Around);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)));
    try {
        grid_.ReadBytes(from, bytes);
    } catch (const std::system_error&) {
        // A failed read costs only this cell its text: the exception must not escape into the
        // view, which calls this while painting.
        return QStringLiteral("—");
    }
    // From here on positions count within the bytes read: the match starts at `at` and ends before
    // `end`. In the example above these are 2 and 18.
    const auto at = static_cast<std::size_t>(hit - from);
    const std::size_t end = std::min(bytes.size(), at + static_cast<std::size_t>(shown));
    QString text = HexText(bytes.data(), at);
    text += (text.isEmpty() ? QStringLiteral("[") : QStringLiteral(" [")) +
            HexText(bytes.data() + at, end - at) +
            (shown < length_ ? QStringLiteral(" …]") : QStringLiteral("]"));
    const QString after = HexText(bytes.data() + end, bytes.size() - end);
    if (!after.isEmpty())
        text += QLatin1Char(' ') + after;
    return text;
}

QVariant THitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QCoreApplication::translate("HitList", "Смещение")
                        : QCoreApplication::translate("HitList", "Байты");
}

THitList::THitList(TBytevisor& grid, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("HitList", "Найденное"), parent)
    , grid_(grid) {
    // Qt's main window saves and restores dock positions by object name, so this name should stay
    // the same.
    setObjectName(QStringLiteral("HitList"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    UseSystemFont(*this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    count_ = new QLabel(body);
    count_->setObjectName(QStringLiteral("HitCount"));
    column->addWidget(count_);
    model_ = new THitModel(grid, this);
    view_ = new QTableView(body);
    view_->setObjectName(QStringLiteral("Hits"));
    view_->setAccessibleName(QCoreApplication::translate("HitList", "Найденное"));
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Every row the same height, known without asking each: a million rows scroll at once.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    column->addWidget(view_, 1);
    setWidget(body);
    // Both signals lead to GoTo: clicked for the mouse, activated for the keyboard. If one action
    // raises both, the same selection is merely set twice.
    connect(view_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { GoTo(index.row()); });
    connect(view_, &QTableView::activated, this,
            [this](const QModelIndex& index) { GoTo(index.row()); });
    // The offsets tell of the document as it was searched.
    connect(&grid_, &TBytevisor::OnDocumentChanged, this, [this] {
        // An empty list is left as it is, so that ordinary editing does not reset the model at
        // every change.
        if (model_->rowCount() > 0)
            Clear();
    });
    // A replaced document clears without that test, so the count of a search that found nothing
    // goes too.
    connect(&grid_, &TBytevisor::OnDocumentReplaced, this, &THitList::Clear);
}

// The number of listed offsets is taken before the vector is moved away, as it is needed for the
// text. With 1,000,000 listed of 1,500,000, the label gives the full count and adds how many are
// in the list.
void THitList::Show(std::vector<std::int64_t> hits, std::int64_t length, std::int64_t total) {
    const auto listed = static_cast<std::int64_t>(hits.size());
    model_->SetHits(std::move(hits), length);
    QString text = QString::fromStdString(platform::Tr("HitList", "Найдено: %n", nullptr, total));
    if (listed < total)
        text += QLatin1Char(' ') +
                QCoreApplication::translate("HitList", "(в списке первые %1)").arg(listed);
    count_->setText(text);
    view_->resizeColumnToContents(0);
}

void THitList::Clear() {
    model_->Clear();
    count_->clear();
}

QString THitList::CountText() const {
    return count_->text();
}

// The row is checked here because Hit does not check it. The selection is set from the last byte
// of the match to its first: for 4 bytes at offset 100, start is 103 and end is 100, both
// inclusive.
void THitList::GoTo(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const std::int64_t hit = model_->Hit(row);
    grid_.SetSelStart(hit + model_->Length() - 1);
    grid_.SetSelEnd(hit);
}
