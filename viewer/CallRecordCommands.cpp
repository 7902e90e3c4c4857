/*
 * Connects the grid with the record panel, the record table and their menu items. Loaded
 * translation tables go to the grid and decide whether the EBCDIC item is usable; after that a
 * loaded document picks its characters from its first block, until the user has chosen by hand.
 * The step commands share one path: they take the caret and data size, ask the record locator for
 * an offset and hand it to MoveTo(). menus_ stays null until one of the two menu builders runs,
 * and the commands that set check marks rely on it. The tables may be loaded before or after the
 * view item is added.
 */
#include "CallRecordCommands.h"

#include "Bytevisor.h"
#include "CallRecords.h"
#include "CommandRules.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "EbcdicDetection.h"
#include "MenuTable.h"
#include "RecordLocator.h"
#include "RecordPanel.h"
#include "RecordTableDock.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace {

// A signed copy, so that products with file offsets stay in signed 64-bit arithmetic.
constexpr std::int64_t RecordsPerBlock = static_cast<std::int64_t>(orvalo::RecordsPerBlock);

} // namespace

CallRecordCommands::CallRecordCommands(QMainWindow& window, TBytevisor& grid,
                                       platform::Dialogs& dialogs)
    : QObject(&window)
    , window_(window)
    , grid_(grid)
    , dialogs_(dialogs) {
    // The window is the parent of both docks and deletes them; the pointers here do not own them.
    panel_ = new TRecordPanel(grid, &window);
    window.addDockWidget(Qt::RightDockWidgetArea, panel_);
    panel_->hide();
    connect(&grid, &TBytevisor::OnStateChanged, panel_, &TRecordPanel::ScheduleRefresh);
    table_ = new TRecordTable(grid, dialogs, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, table_);
    table_->hide();
    // Closed by its own button, the panel no longer holds the grid's width.
    connect(panel_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // The signal also comes when the panel only goes behind another tab. isVisible() is still
        // true then, and the grid keeps its minimum.
        if (!visible && !panel_->isVisible())
            grid_.setMinimumWidth(0);
    });
}

bool CallRecordCommands::LoadTables(const std::vector<std::filesystem::path>& folders) {
    // A missing folder or unreadable table arrives as FileError. Its text is kept in
    // tablesMissing_ so that the disabled item can say why.
    try {
        orvalo::LoadTranslationTables(
            orvalo::FindDataFolder(folders, orvalo::EbcdicToAsciiFileName));
        grid_.SetEbcdicTables(orvalo::EbcdicToAscii, orvalo::AsciiToEbcdic);
        tablesLoaded_ = true;
        tablesMissing_.clear();
    } catch (const orvalo::FileError& error) {
        tablesLoaded_ = false;
        tablesMissing_ =
            QCoreApplication::translate("CallRecordCommands", "Нет таблицы перекодировки: ") +
            QString::fromStdString(error.what());
        // The grid must not go on translating when no tables could be loaded.
        grid_.SetEbcdicTranslate(false);
    }
    // Before the menus exist there is no item to update; AddViewItem() applies the same saved
    // state when it creates one. Once menus_ is set, "EBCDIC1" must exist, because the result of
    // Item() is used unchecked.
    if (menus_ != nullptr) {
        QAction* item = menus_->Item("EBCDIC1");
        item->setEnabled(tablesLoaded_);
        item->setToolTip(tablesMissing_);
        item->setStatusTip(tablesMissing_);
    }
    return tablesLoaded_;
}

void CallRecordCommands::AddViewItem(platform::MenuTable& menus, QMenu* view) {
    menus_ = &menus;
    QAction* item = menus.AddItem(
        view, "EBCDIC1", QCoreApplication::translate("CallRecordCommands", "EBCDIC - Символы"), {},
        [this] { EbcdicClick(); });
    item->setCheckable(true);
    item->setEnabled(tablesLoaded_);
    item->setToolTip(tablesMissing_);
    item->setStatusTip(tablesMissing_);
    // Menus do not show the tool tips of their actions by default, so the reason for a disabled
    // item would stay hidden.
    view->setToolTipsVisible(true);
}

void CallRecordCommands::AddRecordsMenu(platform::MenuTable& menus) {
    menus_ = &menus;
    QMenu* records = menus.AddMenu(nullptr, "Records1",
                                   QCoreApplication::translate("CallRecordCommands", "&Записи"),
                                   [this] { RecordsMenuOpening(); });
    menus
        .AddItem(records, "RecordPanel1",
                 QCoreApplication::translate("CallRecordCommands", "&Панель записи"),
                 QKeySequence(Qt::Key_F9), [this] { PanelClick(); })
        ->setCheckable(true);
    menus
        .AddItem(records, "RecordTable1",
                 QCoreApplication::translate("CallRecordCommands", "&Таблица записей"),
                 QKeySequence(Qt::Key_F11), [this] { TableClick(); })
        ->setCheckable(true);
    menus.AddItem(records, "RecordFilter1",
                  QCoreApplication::translate("CallRecordCommands", "&Фильтр записей"),
                  QKeySequence(Qt::CTRL | Qt::Key_F), [this] { FilterClick(); });
    menus.AddSeparator(records);
    menus.AddItem(records, "NextRecord1",
                  QCoreApplication::translate("CallRecordCommands", "&Следующая запись"),
                  QKeySequence(Qt::ALT | Qt::Key_Down), [this] { NextRecordClick(); });
    menus.AddItem(records, "PreviousRecord1",
                  QCoreApplication::translate("CallRecordCommands", "П&редыдущая запись"),
                  QKeySequence(Qt::ALT | Qt::Key_Up), [this] { PreviousRecordClick(); });
    menus.AddItem(records, "NextBlock1",
                  QCoreApplication::translate("CallRecordCommands", "Следующий &блок"),
                  QKeySequence(Qt::ALT | Qt::Key_PageDown), [this] { NextBlockClick(); });
    menus.AddItem(records, "PreviousBlock1",
                  QCoreApplication::translate("CallRecordCommands", "Пре&дыдущий блок"),
                  QKeySequence(Qt::ALT | Qt::Key_PageUp), [this] { PreviousBlockClick(); });
    menus.AddSeparator(records);
    menus.AddItem(records, "GoToRecord1",
                  QCoreApplication::translate("CallRecordCommands", "Перейти к &записи..."), {},
                  [this] { GoToRecordClick(); });
}

void CallRecordCommands::RecordsMenuOpening() {
    // The locator commands work on whole blocks, so a document shorter than one block has nowhere
    // to step.
    const bool wholeBlock = grid_.DataSize() >= static_cast<std::int64_t>(orvalo::BlockSize);
    for (const char* name :
         {"NextRecord1", "PreviousRecord1", "NextBlock1", "PreviousBlock1", "GoToRecord1"})
        menus_->Item(name)->setEnabled(wholeBlock);
    menus_->Item("RecordPanel1")->setChecked(panel_->isVisible());
    menus_->Item("RecordTable1")->setChecked(table_->isVisible());
}

void CallRecordCommands::SyncCheckMarks() {
    // A document can be loaded or characters chosen before the menus are built; then there are no
    // marks to set.
    if (menus_ == nullptr)
        return;
    menus_->Item("EBCDIC1")->setChecked(grid_.EbcdicTranslate());
    if (QAction* oem = menus_->Item("ASCIItoANSI1"))
        oem->setChecked(grid_.OEMTranslate());
    panel_->Refresh();
}

void CallRecordCommands::DocumentLoaded() {
    // chosenByHand_ is never cleared, so one choice by hand holds for every later document too.
    if (chosenByHand_ || !tablesLoaded_)
        return;
    bool ebcdic = false;
    if (grid_.DataSize() >= static_cast<std::int64_t>(orvalo::BlockSize)) {
        std::int64_t count = static_cast<std::int64_t>(orvalo::BlockSize);
        const std::vector<std::uint8_t> first = grid_.BufferFromFile(0, count);
        // The span has a fixed extent and needs exactly BlockSize bytes, so the size is tested
        // first. A short read counts as not EBCDIC, and so does a document under one block, which
        // switches off what the previous one had switched on.
        ebcdic = first.size() == orvalo::BlockSize &&
                 orvalo::LooksLikeEbcdicRecords(
                     std::span<const std::uint8_t, orvalo::BlockSize>(first.data(), first.size()));
    }
    grid_.SetEbcdicTranslate(ebcdic);
    SyncCheckMarks();
}

void CallRecordCommands::CharactersChosenByHand() {
    chosenByHand_ = true;
    SyncCheckMarks();
}

void CallRecordCommands::EbcdicClick() {
    if (!tablesLoaded_)
        return;
    grid_.SetEbcdicTranslate(!grid_.EbcdicTranslate());
    CharactersChosenByHand();
}

void CallRecordCommands::PanelClick() {
    const bool show = !panel_->isVisible();
    // A maximized or full-screen window keeps its size; only the division between grid and panel
    // changes.
    const bool sized = !window_.isMaximized() && !window_.isFullScreen();
    if (!show) {
        // The window gives back what it grew by.
        panel_->hide();
        grid_.setMinimumWidth(0);
        // Zero means that no width was stored when the panel was shown, so there is nothing to
        // restore.
        if (sized && widthBeforePanel_ > 0)
            window_.resize(widthBeforePanel_, window_.height());
        widthBeforePanel_ = 0;
        menus_->Item("RecordPanel1")->setChecked(false);
        return;
    }
    // The grid keeps all its columns; the window grows for the panel as far as the screen
    // allows, and the panel takes what is left, no less than its minimum.
    const int gridWidth = grid_.FullWidth();
    // Measured before the panel is shown, while the difference holds only what already stood
    // beside the grid.
    const int besideGrid = window_.width() - grid_.width();
    const QScreen* screen = window_.screen();
    // The screen's available width has to hold the window's frame too, but resize() counts without
    // it.
    const int frame = window_.frameGeometry().width() - window_.width();
    const int room = screen != nullptr ? screen->availableGeometry().width() - frame
                                       : std::numeric_limits<int>::max();
    const int wanted = gridWidth + besideGrid + panel_->sizeHint().width();
    // The window never shrinks for the panel unless the screen is too narrow. With a window of
    // 800, a full grid of 760, 20 beside it and a panel hint of 300, wanted is 1080; a room of
    // 1000 cuts the width to 1000.
    const int width = std::min(room, std::max(window_.width(), wanted));
    widthBeforePanel_ = window_.width();
    panel_->show();
    // Held by a minimum while the panel shows: the window system may carry out the window's
    // new size only later, and a layout would share the change out between both.
    const int panelMinimum = panel_->minimumSizeHint().width();
    // When space is short the grid gives way before the panel's minimum: with width 1000, 20
    // beside the grid and a panel minimum of 250, a grid of 760 is held at 730.
    grid_.setMinimumWidth(std::min(gridWidth, width - besideGrid - panelMinimum));
    if (sized)
        window_.resize(width, window_.height());
    // The planned width is used when the window was resized, since window_.width() may still
    // report the old one.
    const int panelWidth =
        std::max(panelMinimum, (sized ? width : window_.width()) - gridWidth - besideGrid);
    window_.resizeDocks({panel_}, {panelWidth}, Qt::Horizontal);
    menus_->Item("RecordPanel1")->setChecked(true);
}

void CallRecordCommands::TableClick() {
    table_->setVisible(!table_->isVisible());
    menus_->Item("RecordTable1")->setChecked(table_->isVisible());
}

void CallRecordCommands::FilterClick() {
    table_->show();
    menus_->Item("RecordTable1")->setChecked(true);
    table_->FocusFilter();
}

void CallRecordCommands::MoveTo(std::optional<std::int64_t> offset) {
    // An empty offset leaves the caret where it is, so callers can pass on a lookup's result as it
    // comes.
    if (offset)
        grid_.Seek(static_cast<std::int64_t>(*offset), 0, true);
}

void CallRecordCommands::NextRecordClick() {
    MoveTo(orvalo::NextRecord(grid_.GetCursorPosition(), grid_.DataSize()));
}

void CallRecordCommands::PreviousRecordClick() {
    MoveTo(orvalo::PreviousRecord(grid_.GetCursorPosition(), grid_.DataSize()));
}

void CallRecordCommands::NextBlockClick() {
    MoveTo(orvalo::NextBlock(grid_.GetCursorPosition(), grid_.DataSize()));
}

void CallRecordCommands::PreviousBlockClick() {
    MoveTo(orvalo::PreviousBlock(grid_.GetCursorPosition(), grid_.DataSize()));
}

void CallRecordCommands::GoToRecordClick() {
    const std::int64_t size = grid_.DataSize();
    // Dividing first drops an incomplete block at the end: two and a half blocks count as two
    // blocks of records.
    const std::int64_t records =
        size / static_cast<std::int64_t>(orvalo::BlockSize) * RecordsPerBlock;
    if (records == 0)
        return;
    const orvalo::RecordPlace place = orvalo::LocateRecord(grid_.GetCursorPosition(), size);
    // The number shown starts at 1 and runs on through the blocks, so record 0 of block 2 is 2 *
    // RecordsPerBlock + 1. A caret outside any record suggests 1.
    const std::int64_t current = place.kind == orvalo::RecordPlace::Kind::Record
                                     ? place.block * RecordsPerBlock + place.record + 1
                                     : 1;
    const std::optional<QString> typed = dialogs_.AskText(
        &window_, QCoreApplication::translate("CallRecordCommands", "Перейти к записи..."),
        QCoreApplication::translate("CallRecordCommands", "Номер записи (1 - %1):").arg(records),
        QString::number(current));
    if (!typed)
        return;
    const std::optional<std::int64_t> number = ReadOffset(*typed);
    // Unreadable text and a number without a record both end as an empty start and share one
    // message. ReadOffset() also takes hexadecimal, so "$10" asks for record 16.
    const std::optional<std::int64_t> start =
        number ? orvalo::RecordNumberStart(*number, size) : std::nullopt;
    if (!start) {
        dialogs_.ShowMessage(
            &window_,
            {QCoreApplication::translate("CallRecordCommands",
                                         "Нет записи с номером %1: в файле записи с 1 по %2")
                 .arg(typed->trimmed())
                 .arg(records),
             QString(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
        return;
    }
    MoveTo(start);
}
