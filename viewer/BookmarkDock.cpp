/*
 * Lists the marked byte ranges of the document open in the grid and keeps them in a store between
 * sessions. Opening a document loads its list, and edits that change the document's length shift
 * or drop entries. Each user command changes the list first, then rebuilds the table from it, then
 * writes the store. The store holds offsets together with a stamp of the file on disk, so nothing
 * is written while the document has unsaved changes. Such changes are marked as unkept and written
 * once the document is unmodified again. The grid is given the same list object.
 */
#include "BookmarkDock.h"

#include "Bytevisor.h"
#include "Dialogs.h"
#include "DockFont.h"
#include "FileStamp.h"
#include "ShownText.h"
#include "StateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

TBookmarkDock::TBookmarkDock(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent)
    : QDockWidget(QCoreApplication::translate("BookmarkDock", "Закладки"), parent)
    , grid_(grid)
    , dialogs_(dialogs)
    , store_(bytegrid::BookmarkStorePath()) {
    // QMainWindow finds a dock by its object name when it saves and restores its layout, so this
    // name must stay the same between releases.
    setObjectName(QStringLiteral("BookmarkDock"));
    // Without DockWidgetFloatable the dock can be closed or moved to another area but not torn off
    // as a window.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    UseSystemFont(*this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    // Two labels, because their messages live differently: the warning says the loaded offsets may
    // not fit the file and stays until a successful write, while the note carries the latest
    // passing message, each new one replacing the last.
    warning_ = new QLabel(body);
    warning_->setObjectName(QStringLiteral("BookmarkWarning"));
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #a00000"));
    warning_->hide();
    column->addWidget(warning_);
    note_ = new QLabel(body);
    note_->setObjectName(QStringLiteral("BookmarkNote"));
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);
    table_ = new QTableWidget(0, 4, body);
    table_->setObjectName(QStringLiteral("Bookmarks"));
    table_->setAccessibleName(QCoreApplication::translate("BookmarkDock", "Закладки"));
    table_->setHorizontalHeaderLabels({QCoreApplication::translate("BookmarkDock", "Смещение"),
                                       QCoreApplication::translate("BookmarkDock", "Длина"),
                                       QCoreApplication::translate("BookmarkDock", "Метка"),
                                       QCoreApplication::translate("BookmarkDock", "Байты")});
    table_->verticalHeader()->hide();
    // The cells are copies of the list's data, so text typed into them would be lost at the next
    // rebuild. Labels change through the rename button instead.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    auto* rename =
        new QPushButton(QCoreApplication::translate("BookmarkDock", "&Переименовать..."), body);
    rename->setObjectName(QStringLiteral("RenameBookmark"));
    auto* remove = new QPushButton(QCoreApplication::translate("BookmarkDock", "&Удалить"), body);
    remove->setObjectName(QStringLiteral("RemoveBookmark"));
    buttons->addWidget(rename);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    setWidget(body);
    connect(rename, &QPushButton::clicked, this, &TBookmarkDock::RenameClick);
    connect(remove, &QPushButton::clicked, this, &TBookmarkDock::RemoveClick);
    // A click and an activation (Enter or a double click, depending on the platform) both go to
    // the bookmark. One gesture may raise both signals, which is harmless because going to the
    // same row twice ends in the same selection.
    connect(table_, &QTableWidget::cellClicked, this,
            [this](int row, int) { GoTo(static_cast<std::size_t>(row)); });
    connect(table_, &QTableWidget::cellActivated, this,
            [this](int row, int) { GoTo(static_cast<std::size_t>(row)); });
    connect(&grid_, &TBytevisor::OnDocumentReplaced, this, &TBookmarkDock::DocumentReplaced);
    connect(&grid_, &TBytevisor::OnDocumentChanged, this, &TBookmarkDock::DocumentChanged);
    // A save makes the document its file again, perhaps under another name, with a new stamp:
    // the list is kept then.
    connect(&grid_, &TBytevisor::OnStateChanged, this, [this] {
        const bool modified = grid_.Modified();
        // Only a change from modified to unmodified counts, or an unmodified document with
        // bookmarks still waiting to be written. Other state changes must not rewrite the store.
        if (!modified && (wasModified_ || unkept_)) {
            std::error_code error;
            const std::filesystem::path now = std::filesystem::absolute(grid_.FilePath(), error);
            if (!error && !grid_.FilePath().empty() && std::filesystem::is_regular_file(now, error))
                document_ = now;
            // An empty list is written too when it is unkept: removing the last bookmark during an
            // edit must reach the store, or the old one would come back at the next opening.
            if (!list_.Empty() || unkept_)
                Keep();
        }
        wasModified_ = modified;
    });
    // The grid receives the address of the member, so later code changes this object in place
    // (clearing, assigning) and never swaps in another.
    grid_.SetBookmarks(&list_);
}

QString TBookmarkDock::WarningText() const {
    // isHidden() reports only the label's own hiding, so the text is still returned while the
    // whole dock is closed. isVisible() would be false then.
    return warning_->isHidden() ? QString() : warning_->text();
}

QString TBookmarkDock::NoteText() const {
    return note_->isHidden() ? QString() : note_->text();
}

// Size and modification time of the file on disk, not of the edited contents. Empty when the
// document has no file or the file no longer exists.
std::optional<bytegrid::DocumentStamp> TBookmarkDock::FileStamp() const {
    if (document_.empty())
        return std::nullopt;
    const platform::FileStamp now = platform::FileStamp::Of(document_);
    if (!now.exists)
        return std::nullopt;
    return bytegrid::DocumentStamp{now.size, now.modifiedNs};
}

// Everything belonging to the previous document is reset first, so that its bookmarks, messages
// and pending write can't be applied to the new one.
void TBookmarkDock::DocumentReplaced() {
    list_.Clear();
    note_->hide();
    warning_->hide();
    unkept_ = false;
    wasModified_ = false;
    std::error_code error;
    document_ = grid_.FilePath().empty() ? std::filesystem::path()
                                         : std::filesystem::absolute(grid_.FilePath(), error);
    // Only a regular file gets stored bookmarks. With the path cleared, the list still works in
    // memory and Keep() just marks it as unkept.
    if (error || !std::filesystem::is_regular_file(document_, error))
        document_.clear();
    if (!document_.empty() && !store_.empty()) {
        if (std::optional<bytegrid::KeptBookmarks> kept =
                bytegrid::LoadBookmarks(store_, document_)) {
            list_ = std::move(kept->list);
            if (kept->dropped > 0) {
                const int dropped = static_cast<int>(kept->dropped);
                note_->setText(QCoreApplication::translate(
                    "BookmarkDock",
                    "Закладок с неверными значениями в файле состояния: %n; они пропущены.",
                    nullptr, dropped));
                note_->show();
            }
            // Shown, not dropped: the user may know better than the stamp.
            if (FileStamp() != kept->stamp) {
                warning_->setText(QCoreApplication::translate(
                    "BookmarkDock", "Файл изменён после того, как закладки были сохранены: они "
                                    "могут указывать не на те байты."));
                warning_->show();
            }
        }
    }
    Refresh();
}

void TBookmarkDock::DocumentChanged(std::int64_t position, std::int64_t removed,
                                    std::int64_t inserted) {
    // Overwriting bytes with the same number of bytes moves nothing, so offsets stay right and the
    // table isn't rebuilt.
    if (list_.Empty() || removed == inserted)
        return;
    const std::vector<bytegrid::Bookmark> dropped = list_.Adjust(position, removed, inserted);
    if (!dropped.empty()) {
        QStringList labels;
        for (const bytegrid::Bookmark& bookmark : dropped)
            labels << QString::fromStdString(bookmark.label);
        note_->setText(
            QCoreApplication::translate("BookmarkDock", "Удалены вместе со своими байтами: %1")
                .arg(labels.join(QStringLiteral(", "))));
        note_->show();
    }
    unkept_ = true;
    Refresh();
}

void TBookmarkDock::Keep() {
    // Unsaved edits block the write because the offsets would be stored with the stamp of a file
    // they don't match.
    if (document_.empty() || store_.empty() || grid_.Modified()) {
        unkept_ = true;
        return;
    }
    const std::optional<bytegrid::DocumentStamp> stamp = FileStamp();
    std::filesystem::path setAside;
    if (stamp && bytegrid::KeepBookmarks(store_, document_, *stamp, list_, &setAside)) {
        unkept_ = false;
        // The list has just been stored with the file's current stamp, so the warning about an
        // older stamp no longer applies.
        warning_->hide();
    } else if (stamp) {
        // As a failed save is said: the bookmarks are in the list only.
        note_->setText(
            QCoreApplication::translate("BookmarkDock", "Не удаётся сохранить закладки в %1.")
                .arg(QFile::decodeName(store_.c_str())));
        note_->show();
        return;
    }
    if (!setAside.empty()) {
        note_->setText(QCoreApplication::translate("BookmarkDock",
                                                   "Файл закладок не читался и сохранён как %1; "
                                                   "начат новый.")
                           .arg(QFile::decodeName(setAside.c_str())));
        note_->show();
    }
}

void TBookmarkDock::Refresh() {
    const auto& items = list_.Items();
    table_->setRowCount(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bytegrid::Bookmark& bookmark = items[i];
        // The preview shows at most 8 bytes and never reads past the end. With 104 bytes of data,
        // a bookmark at 100 of length 20 gives min(20, 4) = 4 bytes; one at 110 gives -6, clamped
        // to 0.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(
            std::min(bookmark.length, grid_.DataSize() - bookmark.offset), 0, 8)));
        QString preview;
        try {
            grid_.ReadBytes(bookmark.offset, bytes);
            preview = HexText(bytes.data(), bytes.size());
            if (bookmark.length > 8)
                preview += QStringLiteral(" …");
        } catch (const std::system_error&) {
            // A read failure costs only this row its preview; the other rows are still filled.
            preview = QStringLiteral("—");
        }
        const QString texts[] = {
            OffsetText(bookmark.offset, grid_.OffsetDisplay() == bytegrid::odHex),
            QString::number(bookmark.length), QString::fromStdString(bookmark.label), preview};
        // The table owns its items, and setItem() deletes the one it replaces, so rebuilding
        // doesn't leak.
        for (int column = 0; column < 4; ++column)
            table_->setItem(static_cast<int>(i), column, new QTableWidgetItem(texts[column]));
    }
    table_->resizeColumnsToContents();
    // The grid shares the list but isn't told of changes to it, so it is asked to repaint here.
    grid_.viewport()->update();
}

int TBookmarkDock::CurrentIndex() const {
    return table_->currentRow();
}

bool TBookmarkDock::Add(bytegrid::Bookmark bookmark) {
    // The range must hold at least one byte and lie wholly inside the data: with 11 bytes, offset
    // 10 of length 1 is accepted and length 2 is refused.
    if (bookmark.offset < 0 || bookmark.length < 1 ||
        bookmark.offset + bookmark.length > grid_.DataSize())
        return false;
    const std::size_t index = list_.Add(std::move(bookmark));
    Refresh();
    // The rebuild comes first, since the row must exist to be selected. Selecting it from code
    // raises neither cellClicked nor cellActivated, so the grid's selection stays put.
    table_->selectRow(static_cast<int>(index));
    Keep();
    return true;
}

void TBookmarkDock::AddClick() {
    if (grid_.DataSize() <= 0)
        return;
    // Without a selection the bookmark covers the single byte at the cursor.
    const bool selected = grid_.SelCount() > 0;
    const std::int64_t offset = selected ? grid_.SelFirst() : grid_.GetCursorPosition();
    const std::int64_t length = selected ? grid_.SelCount() : 1;
    const std::optional<QString> label = dialogs_.AskText(
        this, QCoreApplication::translate("BookmarkDock", "Добавить закладку"),
        QCoreApplication::translate("BookmarkDock", "Метка:"),
        QCoreApplication::translate("BookmarkDock", "Закладка %1").arg(list_.Items().size() + 1));
    // Only a cancelled dialog stops here; an empty label is accepted.
    if (!label)
        return;
    Add({offset, length, label->toStdString()});
    show();
}

void TBookmarkDock::GoTo(std::size_t index) {
    if (index >= list_.Items().size())
        return;
    const bytegrid::Bookmark& bookmark = list_.Items()[index];
    // The selection is set from the last byte back to the first. Offset 16 of length 4 gives 19,
    // then 16; if the data has shrunk to 18 bytes, the start becomes 17.
    grid_.SetSelStart(std::min(bookmark.offset + bookmark.length, grid_.DataSize()) - 1);
    grid_.SetSelEnd(bookmark.offset);
    table_->selectRow(static_cast<int>(index));
}

void TBookmarkDock::NextClick() {
    if (const std::optional<std::size_t> next = list_.Next(grid_.GetCursorPosition()))
        GoTo(*next);
    else
        SayNoMore();
}

void TBookmarkDock::PreviousClick() {
    // From the start of what is selected: a bookmark gone to is selected, the caret on its last
    // byte, and it must not be found again.
    const std::int64_t from = grid_.SelCount() > 0 ? grid_.SelFirst() : grid_.GetCursorPosition();
    if (const std::optional<std::size_t> previous = list_.Previous(from))
        GoTo(*previous);
    else
        SayNoMore();
}

void TBookmarkDock::SayNoMore() {
    note_->setText(QCoreApplication::translate("BookmarkDock", "Закладок больше нет"));
    note_->show();
    // The note sits inside the dock, so a closed dock is opened to make the answer visible.
    show();
}

void TBookmarkDock::RenameClick() {
    const int index = CurrentIndex();
    if (index < 0)
        return;
    const std::optional<QString> label = dialogs_.AskText(
        this, QCoreApplication::translate("BookmarkDock", "Переименовать закладку"),
        QCoreApplication::translate("BookmarkDock", "Метка:"),
        QString::fromStdString(list_.Items()[static_cast<std::size_t>(index)].label));
    if (!label)
        return;
    list_.Rename(static_cast<std::size_t>(index), label->toStdString());
    Refresh();
    table_->selectRow(index);
    Keep();
}

void TBookmarkDock::RemoveClick() {
    const int index = CurrentIndex();
    if (index < 0)
        return;
    list_.Remove(static_cast<std::size_t>(index));
    Refresh();
    Keep();
}

bool TBookmarkDock::Export(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << list_.ToJson();
    // Closing flushes the buffer, so the one check after it catches a failed open, write or flush
    // alike.
    out.close();
    if (!out) {
        Tell(QCoreApplication::translate("BookmarkDock", "Не удалось записать файл закладок."));
        return false;
    }
    return true;
}

bool TBookmarkDock::Import(const std::filesystem::path& file) {
    // A FIFO or device is never waited on, nor a huge file read whole.
    const std::optional<std::string> text = bytegrid::ReadSmallFile(file, true);
    const std::optional<bytegrid::BookmarkList> imported =
        text ? bytegrid::BookmarkList::FromJson(*text) : std::nullopt;
    if (!imported) {
        Tell(QCoreApplication::translate("BookmarkDock", "Файл не является файлом закладок."));
        return false;
    }
    int outside = 0;
    // Imported entries are merged into the current list. They go straight to the list rather than
    // through Add(), so the table and the store are updated once, after the loop. With 100 bytes
    // of data, an entry at 98 of length 4 ends at 102 and is counted as outside.
    for (const bytegrid::Bookmark& bookmark : imported->Items()) {
        if (bookmark.offset + bookmark.length > grid_.DataSize())
            ++outside;
        else if (std::find(list_.Items().begin(), list_.Items().end(), bookmark) ==
                 list_.Items().end())
            list_.Add(bookmark); // one already in the list is not doubled
    }
    Refresh();
    Keep();
    if (outside > 0)
        Tell(QCoreApplication::translate("BookmarkDock",
                                         "Закладок за концом документа пропущено: %1")
                 .arg(outside));
    show();
    return true;
}

void TBookmarkDock::ExportClick() {
    // Proposed beside the document, named after it.
    const QString proposed =
        document_.empty() ? QString()
                          : QFile::decodeName((document_.string() + ".bookmarks.json").c_str());
    QString file = dialogs_.ChooseFileToSave(
        this, QCoreApplication::translate("BookmarkDock", "Экспорт закладок"),
        QStringLiteral("JSON (*.json)"), proposed);
    if (file.isEmpty())
        return;
    // A name typed without an extension gets the filter's.
    if (std::filesystem::path(QFile::encodeName(file).toStdString()).extension().empty())
        file += QStringLiteral(".json");
    Export(QFile::encodeName(file).toStdString());
}

void TBookmarkDock::ImportClick() {
    const QString file = dialogs_.ChooseOpenFile(this, QString());
    if (!file.isEmpty())
        Import(QFile::encodeName(file).toStdString());
}

void TBookmarkDock::Tell(const QString& text) {
    dialogs_.ShowMessage(this, {text, QCoreApplication::translate("BookmarkDock", "Закладки"),
                                platform::MessageIcon::Information, platform::MessageButtons::Ok});
}
