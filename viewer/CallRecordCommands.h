#pragma once

// What the viewer knows of call-record files: EBCDIC characters (an item of the view menu,
// ticked by itself for a file that reads as EBCDIC records unless the user chose by hand), the
// "Записи" menu with its record and block steps and "Перейти к записи...", the record panel
// and the record table. The main window builds the menus through it and tells it when a file was
// loaded.

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

class QMainWindow;
class QMenu;
class TBytevisor;
class TRecordPanel;
class TRecordTable;

namespace platform {
class Dialogs;
class MenuTable;
} // namespace platform

class CallRecordCommands : public QObject {
    Q_OBJECT
public:
    CallRecordCommands(QMainWindow& window, TBytevisor& grid, platform::Dialogs& dialogs);

    // Loads the translation tables from the first of `folders` that holds them; without them
    // the EBCDIC item is disabled. True when they were loaded.
    bool LoadTables(const std::vector<std::filesystem::path>& folders);

    // "EBCDIC - Символы", added to the view menu after "OEM - Символы".
    void AddViewItem(platform::MenuTable& menus, QMenu* view);
    // The "Записи" menu.
    void AddRecordsMenu(platform::MenuTable& menus);

    // A file was loaded: EBCDIC characters follow its first block unless chosen by hand.
    void DocumentLoaded();
    // The user chose OEM characters by hand (which clears EBCDIC).
    void CharactersChosenByHand();
    // The check marks of both character items, as the grid has them.
    void SyncCheckMarks();

    [[nodiscard]] TRecordPanel& Panel() const { return *panel_; }
    [[nodiscard]] TRecordTable& Table() const { return *table_; }

    // The commands.
    void EbcdicClick();
    void PanelClick();
    void TableClick();
    // Shows the table, its filter's text ready for typing.
    void FilterClick();
    void NextRecordClick();
    void PreviousRecordClick();
    void NextBlockClick();
    void PreviousBlockClick();
    void GoToRecordClick();

private:
    void RecordsMenuOpening();
    void MoveTo(std::optional<std::int64_t> offset);

    QMainWindow& window_;
    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    platform::MenuTable* menus_ = nullptr;
    TRecordPanel* panel_ = nullptr;
    TRecordTable* table_ = nullptr;
    int widthBeforePanel_ = 0; // the window's width before the panel made it grow
    bool tablesLoaded_ = false;
    QString tablesMissing_; // why the EBCDIC item is disabled
    bool chosenByHand_ = false;
};
