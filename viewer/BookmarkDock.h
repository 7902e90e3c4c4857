#pragma once

// "Закладки": the document's bookmarks listed in a dock (offset, length, label and the first
// bytes), underlined in the grid, stepped through, renamed and removed; moved with the bytes as
// the document changes; kept between runs for the document's file, and exported and imported as
// JSON. Kept only while the document is as its file holds it, so that they never name bytes the
// file does not have there.

#include "Bookmarks.h"

#include <QDockWidget>
#include <filesystem>

class QLabel;
class QTableWidget;
class TBytevisor;

namespace platform {
class Dialogs;
}

class TBookmarkDock : public QDockWidget {
    Q_OBJECT
public:
    TBookmarkDock(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent = nullptr);

    [[nodiscard]] const bytegrid::BookmarkList& List() const { return list_; }
    [[nodiscard]] QTableWidget* Table() const { return table_; }
    [[nodiscard]] QString WarningText() const;
    [[nodiscard]] QString NoteText() const;
    // Where the bookmarks are kept (the user's state folder unless a test says otherwise).
    void SetStorePath(std::filesystem::path store) { store_ = std::move(store); }

    // The commands.
    // Asks for a label and bookmarks the selection, or the caret's byte without one.
    void AddClick();
    bool Add(bytegrid::Bookmark bookmark);
    void NextClick();
    void PreviousClick();
    void RenameClick();
    void RemoveClick();
    void ExportClick();
    void ImportClick();
    bool Export(const std::filesystem::path& file);
    bool Import(const std::filesystem::path& file);
    // Selects bookmark `index` in the grid.
    void GoTo(std::size_t index);

private:
    void DocumentReplaced();
    void DocumentChanged(std::int64_t position, std::int64_t removed, std::int64_t inserted);
    // Keeps the list for the document's file when the document is as the file holds it.
    void Keep();
    void Refresh();
    [[nodiscard]] std::optional<bytegrid::DocumentStamp> FileStamp() const;
    [[nodiscard]] int CurrentIndex() const;
    void Tell(const QString& text);
    // At either end of the list: said in the dock, shown.
    void SayNoMore();

    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    bytegrid::BookmarkList list_;
    std::filesystem::path store_;
    std::filesystem::path document_; // the file the list belongs to; empty: none
    bool unkept_ = false;            // changed since it was last kept
    bool wasModified_ = false;
    QLabel* warning_ = nullptr;
    QLabel* note_ = nullptr;
    QTableWidget* table_ = nullptr;
};
