#pragma once

// The editor's everyday tools beside the grid: the data inspector, bookmarks, checksums of a range,
// filling a selection, every match of a search, and replacing matches. The main window builds their
// menu items through it; each tool reads and changes the document through the grid.

#include "Checksums.h"
#include "CommandRules.h"

#include <QObject>
#include <functional>
#include <optional>

class QMainWindow;
class QMenu;
class TBookmarkDock;
class TBytevisor;
class TChecksumsDialog;
class TDataInspector;
class TFillDialog;
class THitList;
class TReplaceDialog;

namespace platform {
class Dialogs;
class MenuTable;
} // namespace platform

class EditorTools : public QObject {
    Q_OBJECT
public:
    EditorTools(QMainWindow& window, TBytevisor& grid, platform::Dialogs& dialogs);
    ~EditorTools() override;

    // What the find dialog asks for (nothing when cancelled): "Найти все" asks it too.
    std::function<std::optional<SearchRequest>()> askSearch;
    // Whether the document may be read whole: false (the user told why) when the opened file
    // no longer holds what the document reads from it. Every tool that reads it all asks.
    std::function<bool()> mayReadDocument;

    // "Найти все" and "Заменить..." in the edit menu, after the find items.
    void AddEditItems(platform::MenuTable& menus, QMenu* edit);
    // The "Сервис" menu.
    void AddToolsMenu(platform::MenuTable& menus);

    [[nodiscard]] TDataInspector& Inspector() const { return *inspector_; }
    [[nodiscard]] THitList& Hits() const { return *hits_; }
    [[nodiscard]] TBookmarkDock& Bookmarks() const { return *bookmarks_; }
    [[nodiscard]] TChecksumsDialog& ChecksumsDialog() const { return *checksums_; }
    [[nodiscard]] TFillDialog& FillDialog() const { return *fill_; }
    [[nodiscard]] TReplaceDialog& ReplaceDialog() const { return *replace_; }

    // The commands.
    void InspectorClick();
    void ChecksumsClick();
    void FillClick();
    void FindAllClick();
    void ReplaceClick();

    // The chosen checksums of the selection, or of the whole document without one, through the
    // runner; nothing when the user stopped them.
    std::optional<bytegrid::ChecksumValues> ComputeChecksums(bytegrid::ChecksumChoice choice);
    // Fills the selection with `pattern` repeated; false when refused (the user is told why).
    bool Fill(const Bytes& pattern);
    // Lists every match of `request` from the start of the document; false when stopped.
    bool FindAll(const SearchRequest& request);
    // Replaces the next match of `request` from the caret, or every match, with `with`, as one
    // change. False when stopped, refused or nothing was found (the user is told).
    bool Replace(const SearchRequest& request, const Bytes& with, bool all);

    // The most matches one "Заменить все" replaces.
    static constexpr std::size_t MostReplaced = 10'000'000;

private:
    void Tell(const QString& text, const QString& caption);
    // A text typed by the user as the document's bytes, through its character table.
    [[nodiscard]] Bytes DocumentBytes(const QString& text) const;

    QMainWindow& window_;
    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    platform::MenuTable* menus_ = nullptr;
    TDataInspector* inspector_ = nullptr;
    THitList* hits_ = nullptr;
    TBookmarkDock* bookmarks_ = nullptr;
    TChecksumsDialog* checksums_ = nullptr;
    TFillDialog* fill_ = nullptr;
    TReplaceDialog* replace_ = nullptr;
};
