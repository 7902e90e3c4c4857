#include "RecordPanel.h"

#include "Bytevisor.h"
#include "CodePages.h"
#include "RecordLines.h"
#include "RecordLocator.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using orvalo::RecordPlace;

enum Column { NumberColumn, OffsetColumn, LengthColumn, BytesColumn, CharsColumn, OutputColumn };

// Code page 1251 bytes as text, a control byte as ".".
QString ShownText(const std::uint8_t* bytes, std::size_t count) {
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        text += bytes[i] < 0x20 ? QChar('.') : QChar(platform::Cp1251ToUnicode(bytes[i]));
    return text;
}

QString HexText(const std::uint8_t* bytes, std::size_t count) {
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

} // namespace

TRecordPanel::TRecordPanel(TBytevisor& grid, QWidget* parent)
    : QDockWidget(QStringLiteral("Запись"), parent)
    , grid_(grid) {
    setObjectName(QStringLiteral("RecordPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    place_ = new QLabel(body);
    place_->setObjectName(QStringLiteral("RecordPlace"));
    header_ = new QLabel(body);
    header_->setObjectName(QStringLiteral("RecordHeader"));
    fields_ = new QTableWidget(static_cast<int>(orvalo::FieldCount), 6, body);
    fields_->setObjectName(QStringLiteral("RecordFields"));
    fields_->setAccessibleName(QStringLiteral("Поля записи"));
    fields_->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Смещение"),
                                        QStringLiteral("Длина"), QStringLiteral("Байты"),
                                        QStringLiteral("Символы"), QStringLiteral("Вывод")});
    fields_->verticalHeader()->hide();
    fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fields_->setSelectionMode(QAbstractItemView::SingleSelection);
    fields_->setFocusPolicy(Qt::ClickFocus);
    for (int row = 0; row < fields_->rowCount(); ++row) {
        const orvalo::RecordField field = orvalo::RecordFields[row];
        const QString fixed[] = {QString::number(row + 1), QString::number(field.offset),
                                 QString::number(field.length)};
        for (int col = 0; col < fields_->columnCount(); ++col) {
            auto* item = new QTableWidgetItem(col <= LengthColumn ? fixed[col] : QString());
            fields_->setItem(row, col, item);
        }
    }
    fields_->resizeColumnsToContents();
    connect(fields_, &QTableWidget::cellClicked, this, [this](int row, int) { SelectField(row); });
    line_ = new QLabel(body);
    line_->setObjectName(QStringLiteral("RecordLine"));
    line_->setWordWrap(true);
    line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(place_);
    column->addWidget(header_);
    column->addWidget(fields_, 1);
    column->addWidget(line_);
    setWidget(body);
}

QString TRecordPanel::PlaceText() const {
    return place_->text();
}

QString TRecordPanel::HeaderText() const {
    return header_->text();
}

QString TRecordPanel::LineText() const {
    return line_->text();
}

void TRecordPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    Refresh();
}

void TRecordPanel::Refresh() {
    if (!isVisible())
        return;
    const std::int64_t size = grid_.DataSize();
    const std::int64_t offset = grid_.SelCount() > 0
                                    ? grid_.SelFirst()
                                    : static_cast<std::int64_t>(grid_.GetCursorPosition());
    const RecordPlace place = orvalo::LocateRecord(size > 0 ? offset : -1, size);
    switch (place.kind) {
    case RecordPlace::Kind::Outside:
        place_->setText(QStringLiteral("Вне блоков"));
        header_->hide();
        fields_->hide();
        line_->hide();
        shown_ = {};
        recordStart_ = -1;
        return;
    case RecordPlace::Kind::Header:
        place_->setText(
            QStringLiteral("Блок %1 из %2, заголовок").arg(place.block + 1).arg(place.blocks));
        ShowHeader(place.block);
        return;
    case RecordPlace::Kind::Record:
        place_->setText(QStringLiteral("Блок %1 из %2, запись %3 из %4")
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
    std::int32_t count = static_cast<std::int32_t>(orvalo::BlockHeaderSize);
    std::vector<std::uint8_t> bytes =
        grid_.BufferFromFile(static_cast<std::int32_t>(orvalo::BlockStart(block)), count);
    if (grid_.EbcdicTranslate()) {
        for (std::uint8_t& b : bytes)
            b = orvalo::EbcdicToAscii[b];
    }
    header_->setText(QStringLiteral("Заголовок: ") + ShownText(bytes.data(), bytes.size()));
    header_->show();
    shown_ = {};
}

void TRecordPanel::ShowRecord(std::int64_t recordStart, int field) {
    header_->hide();
    fields_->show();
    line_->show();
    std::int32_t count = static_cast<std::int32_t>(orvalo::RecordSize);
    Shown now{recordStart, grid_.EbcdicTranslate(), grid_.OEMTranslate(),
              grid_.BufferFromFile(static_cast<std::int32_t>(recordStart), count)};
    if (now.bytes.size() == orvalo::RecordSize && !(now == shown_)) {
        std::array<std::uint8_t, orvalo::RecordSize> record{};
        std::copy(now.bytes.begin(), now.bytes.end(), record.begin());
        if (now.ebcdic)
            orvalo::TranslateRecord(record, orvalo::EbcdicToAscii);
        const orvalo::CallRecord translated{record};
        const auto formatted = orvalo::FormattedFields(translated);
        for (int row = 0; row < fields_->rowCount(); ++row) {
            const orvalo::RecordField at = orvalo::RecordFields[row];
            const std::uint8_t* raw = now.bytes.data() + at.offset;
            QString chars;
            for (std::size_t i = 0; i < at.length; ++i)
                chars += QChar(platform::Cp1251ToUnicode(grid_.GetDisplayChar(raw[i])));
            fields_->item(row, BytesColumn)->setText(HexText(raw, at.length));
            fields_->item(row, CharsColumn)->setText(chars);
            const std::string& output = formatted ? (*formatted)[row] : std::string();
            fields_->item(row, OutputColumn)
                ->setText(
                    ShownText(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
        }
        if (formatted) {
            orvalo::ByteBuffer line;
            const std::uint8_t star = '*';
            orvalo::WriteFormattedRecord(line, translated, {&star, 1});
            const auto view = line.View();
            line_->setText(ShownText(view.data(), view.size() - sizeof orvalo::LineEnd));
        } else {
            line_->setText(QStringLiteral("Запись пропускается (поле 1 = F)"));
        }
        fields_->resizeColumnsToContents();
        shown_ = std::move(now);
    }
    recordStart_ = recordStart;
    fields_->selectRow(field - 1);
}

void TRecordPanel::SelectField(int row) {
    if (recordStart_ < 0 || row < 0 || row >= fields_->rowCount())
        return;
    const orvalo::RecordField at = orvalo::RecordFields[row];
    const auto first =
        static_cast<std::int32_t>(recordStart_ + static_cast<std::int64_t>(at.offset));
    grid_.SetSelStart(first + static_cast<std::int32_t>(at.length) - 1);
    grid_.SetSelEnd(first);
}
