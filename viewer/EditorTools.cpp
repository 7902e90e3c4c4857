/*
 * Builds the docks and dialogs around the grid, adds their menu items and carries out the commands
 * behind them. A click method takes the user's input, turns it into bytes or a search request and
 * hands it on: FillClick to Fill, FindAllClick to FindAll, ReplaceClick to Replace. Those reach
 * the document only through grid_, and tell the user of their own refusals through Tell. The
 * callbacks askSearch and mayReadDocument are set from outside: without the first, finding all
 * does nothing; without the second, reading goes ahead unasked.
 */
#include "EditorTools.h"

#include "BookmarkDock.h"
#include "Bytevisor.h"
#include "CodePages.h"
#include "DataInspector.h"
#include "Dialogs.h"
#include "HitList.h"
#include "MenuTable.h"
#include "PlainTranslation.h"
#include "ToolDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <system_error>

// The window is passed to the docks and dialogs as they are made, and nothing here deletes them.
// The docks start hidden; their menu items toggle them, and FindAll also brings up the hit list.
EditorTools::EditorTools(QMainWindow& window, TBytevisor& grid, platform::Dialogs& dialogs)
    : QObject(&window)
    , window_(window)
    , grid_(grid)
    , dialogs_(dialogs) {
    inspector_ = new TDataInspector(grid, dialogs, &window);
    window.addDockWidget(Qt::RightDockWidgetArea, inspector_);
    inspector_->hide();
    bookmarks_ = new TBookmarkDock(grid, dialogs, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, bookmarks_);
    bookmarks_->hide();
    hits_ = new THitList(grid, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, hits_);
    hits_->hide();
    checksums_ = new TChecksumsDialog(&window);
    // The dialog is given no grid. It gets its values through this callback, and with them the
    // range and the read check of ComputeChecksums.
    checksums_->compute = [this](bytegrid::ChecksumChoice choice) {
        return ComputeChecksums(choice);
    };
    fill_ = new TFillDialog(&window);
    replace_ = new TReplaceDialog(&window);
}

EditorTools::~EditorTools() = default;

// The table is kept in menus_ because the callback of the tools menu looks its items up later,
// long after this call has returned.
void EditorTools::AddEditItems(platform::MenuTable& menus, QMenu* edit) {
    menus_ = &menus;
    menus.AddItem(edit, "FindAll1", QCoreApplication::translate("EditorTools", "Найти вс&е"),
                  QKeySequence(Qt::SHIFT | Qt::Key_F7), [this] { FindAllClick(); });
    menus.AddItem(edit, "Replace1", QCoreApplication::translate("EditorTools", "Замени&ть..."),
                  QKeySequence(Qt::CTRL | Qt::Key_R), [this] { ReplaceClick(); });
}

void EditorTools::AddToolsMenu(platform::MenuTable& menus) {
    menus_ = &menus;
    // The callback brings the items up to date with the docks and the document. It finds them by
    // name, so a name changed in an AddItem call below must be changed here too.
    QMenu* tools = menus.AddMenu(
        nullptr, "Tools1", QCoreApplication::translate("EditorTools", "С&ервис"), [this] {
            // Check marks are taken from the docks themselves rather than from the last click,
            // since a dock may also be closed by its own button or shown by FindAll.
            menus_->Item("DataInspector1")->setChecked(inspector_->isVisible());
            menus_->Item("HitList1")->setChecked(hits_->isVisible());
            menus_->Item("Bookmarks1")->setChecked(bookmarks_->isVisible());
            const bool hasData = grid_.DataSize() > 0;
            const bool marked = !bookmarks_->List().Empty();
            menus_->Item("AddBookmark1")->setEnabled(hasData);
            menus_->Item("NextBookmark1")->setEnabled(marked);
            menus_->Item("PreviousBookmark1")->setEnabled(marked);
            menus_->Item("ExportBookmarks1")->setEnabled(marked);
            menus_->Item("ImportBookmarks1")->setEnabled(hasData);
            const bool writable = !grid_.ReadOnly() && grid_.DataSize() > 0;
            menus_->Item("Fill1")->setEnabled(writable);
            // Checksums need no data and no write access, only a grid that is not already at long
            // work.
            menus_->Item("Checksums1")->setEnabled(!grid_.Busy());
        });
    menus
        .AddItem(tools, "DataInspector1",
                 QCoreApplication::translate("EditorTools", "&Инспектор данных"),
                 QKeySequence(Qt::Key_F12), [this] { InspectorClick(); })
        ->setCheckable(true);
    menus
        .AddItem(tools, "HitList1", QCoreApplication::translate("EditorTools", "&Найденное"), {},
                 [this] { hits_->setVisible(!hits_->isVisible()); })
        ->setCheckable(true);
    menus.AddSeparator(tools);
    menus
        .AddItem(tools, "Bookmarks1", QCoreApplication::translate("EditorTools", "&Закладки"), {},
                 [this] { bookmarks_->setVisible(!bookmarks_->isVisible()); })
        ->setCheckable(true);
    menus.AddItem(tools, "AddBookmark1",
                  QCoreApplication::translate("EditorTools", "&Добавить закладку"),
                  QKeySequence(Qt::CTRL | Qt::Key_B), [this] { bookmarks_->AddClick(); });
    menus.AddItem(tools, "NextBookmark1",
                  QCoreApplication::translate("EditorTools", "Следующая закладка"),
                  QKeySequence(Qt::CTRL | Qt::Key_F12), [this] { bookmarks_->NextClick(); });
    menus.AddItem(tools, "PreviousBookmark1",
                  QCoreApplication::translate("EditorTools", "Предыдущая закладка"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                  [this] { bookmarks_->PreviousClick(); });
    menus.AddItem(tools, "ExportBookmarks1",
                  QCoreApplication::translate("EditorTools", "&Экспорт закладок..."), {},
                  [this] { bookmarks_->ExportClick(); });
    menus.AddItem(tools, "ImportBookmarks1",
                  QCoreApplication::translate("EditorTools", "И&мпорт закладок..."), {},
                  [this] { bookmarks_->ImportClick(); });
    menus.AddSeparator(tools);
    menus.AddItem(tools, "Checksums1",
                  QCoreApplication::translate("EditorTools", "&Контрольные суммы"), {},
                  [this] { ChecksumsClick(); });
    menus.AddItem(tools, "Fill1", QCoreApplication::translate("EditorTools", "За&полнить..."), {},
                  [this] { FillClick(); });
}

void EditorTools::InspectorClick() {
    inspector_->setVisible(!inspector_->isVisible());
    // Visibility is asked again after the toggle, so the inspector is refreshed when it has just
    // been shown and not when it has just been hidden.
    if (inspector_->isVisible())
        inspector_->Refresh();
}

// Returns nothing in three cases: the read check said no, the work was stopped, or a read failed.
// Only the last gives a message here, because the read check tells the user itself and a stop was
// the user's own wish.
std::optional<bytegrid::ChecksumValues>
EditorTools::ComputeChecksums(bytegrid::ChecksumChoice choice) {
    if (mayReadDocument && !mayReadDocument())
        return std::nullopt;
    // Without a selection the range is the whole document. With 100 bytes selected from offset
    // 4096, start is 4096 and count 100, and a read at 4160 reports step 64 of 100: progress
    // counts from the start of the range, not of the document.
    const bool selected = grid_.SelCount() > 0;
    const std::int64_t start = selected ? grid_.SelFirst() : 0;
    const std::int64_t count = selected ? grid_.SelCount() : grid_.DataSize();
    bytegrid::ChecksumValues values;
    bool failed = false;
    const bool done = grid_.RunLongWork(
        bytegrid::WorkKind::Computing, grid_.FilePath(), [&](bytegrid::WorkControl& control) {
            // A read error is caught inside the work and kept as a flag, so it does not pass
            // through RunLongWork; the message waits until the work is over. Exceptions of other
            // types are not caught here.
            try {
                values = bytegrid::ChecksumsOf(
                    [&](std::int64_t position, std::span<std::uint8_t> out) {
                        control.Step(position - start, count);
                        grid_.ReadBytes(position, out);
                    },
                    start, count, choice);
            } catch (const std::system_error&) {
                failed = true;
            }
        });
    if (!done)
        return std::nullopt;
    if (failed) {
        Tell(QCoreApplication::translate("EditorTools", "Не удалось прочитать данные документа."),
             QCoreApplication::translate("EditorTools", "Контрольные суммы"));
        return std::nullopt;
    }
    return values;
}

void EditorTools::ChecksumsClick() {
    const std::int64_t selected = grid_.SelCount();
    checksums_->SetRangeText(
        selected > 0 ? QString::fromStdString(
                           platform::Tr("EditorTools", "Выделение: %n байт", nullptr, selected)) +
                           QCoreApplication::translate("EditorTools", ", со смещения %1")
                               .arg(grid_.SelFirst())
                     : QString::fromStdString(platform::Tr("EditorTools", "Весь документ: %n байт",
                                                           nullptr, grid_.DataSize())));
    // The dialog is reused, so the values of the previous range are cleared before the new ones
    // are computed. Otherwise a stopped or failed computation could leave old sums under the new
    // range text.
    checksums_->ClearValues();
    checksums_->Compute();
    dialogs_.RunModal(*checksums_);
}

// The text becomes CP1251 first, and each of those bytes is then mapped one to one, so the length
// stays that of the CP1251 text. EBCDIC is tested before OEM and wins if both are on; with
// neither, the CP1251 bytes are used as they are.
Bytes EditorTools::DocumentBytes(const QString& text) const {
    Bytes bytes = ToCp1251(text);
    if (grid_.EbcdicTranslate()) {
        for (std::uint8_t& b : bytes)
            b = grid_.AsciiToEbcdic()[b];
    } else if (grid_.OEMTranslate()) {
        for (std::uint8_t& b : bytes)
            b = platform::AnsiToOem(b);
    }
    return bytes;
}

// Checks write access before the selection, so a read-only document gives that reason even when
// nothing is selected. The pattern is passed on as it is; fitting it to the selected length is
// left to FillBytes.
bool EditorTools::Fill(const Bytes& pattern) {
    if (grid_.ReadOnly()) {
        Tell(QCoreApplication::translate("EditorTools", "Документ открыт только для чтения."),
             QCoreApplication::translate("EditorTools", "Заполнить"));
        return false;
    }
    if (grid_.SelCount() <= 0) {
        Tell(QCoreApplication::translate("EditorTools", "Выделите байты, которые нужно заполнить."),
             QCoreApplication::translate("EditorTools", "Заполнить"));
        return false;
    }
    return grid_.FillBytes(grid_.SelFirst(), grid_.SelCount(), pattern);
}

void EditorTools::FillClick() {
    if (dialogs_.RunModal(*fill_) != QDialog::Accepted)
        return;
    const bool code = fill_->CodeChosen();
    // The pattern is parsed in both modes, but for text the result serves only as a check: the
    // bytes written then come from DocumentBytes, so that they follow the document's character
    // table.
    const std::optional<Bytes> pattern = ParseFillPattern(fill_->Pattern(), code);
    if (!pattern) {
        Tell(QCoreApplication::translate(
                 "EditorTools",
                 "Образец задан неверно: нужны пары шестнадцатеричных цифр, например 4D 5A."),
             QCoreApplication::translate("EditorTools", "Заполнить"));
        return;
    }
    Fill(code ? *pattern : DocumentBytes(fill_->Pattern()));
}

// Searches the whole document; the end offset is inclusive, hence the size less one. The list is
// replaced only after a finished search, so a stopped one leaves the earlier hits in place.
bool EditorTools::FindAll(const SearchRequest& request) {
    std::vector<std::int64_t> hits;
    std::int64_t total = 0;
    const bool done = grid_.FindEach(request.Pattern(), 0, grid_.DataSize() - 1, request.ignoreCase,
                                     request.text, [&](std::int64_t offset) {
                                         // Only the list is capped, to bound its memory; counting
                                         // goes on. With 1,500,000 matches, 1,000,000 offsets are
                                         // kept and total is 1,500,000, from which the dock sees
                                         // that its list was cut short.
                                         if (hits.size() < THitList::MostListed)
                                             hits.push_back(offset);
                                         ++total;
                                         return true;
                                     });
    if (!done)
        return false;
    hits_->Show(std::move(hits), static_cast<std::int64_t>(request.bytes.size()), total);
    hits_->show();
    hits_->raise();
    return true;
}

// The read check comes before the search dialog, so the user does not type a request that would
// then be refused.
void EditorTools::FindAllClick() {
    if (grid_.DataSize() <= 0 || !askSearch || (mayReadDocument && !mayReadDocument()))
        return;
    if (const std::optional<SearchRequest> request = askSearch())
        FindAll(*request);
}

// Works in two passes: the matches are gathered first and replaced afterwards in one call. A
// search that is stopped or finds too much therefore leaves the document untouched, and the
// offsets are not disturbed by replacements while searching.
bool EditorTools::Replace(const SearchRequest& request, const Bytes& with, bool all) {
    if (grid_.ReadOnly()) {
        Tell(QCoreApplication::translate("EditorTools", "Документ открыт только для чтения."),
             QCoreApplication::translate("EditorTools", "Заменить"));
        return false;
    }
    const auto length = static_cast<std::int64_t>(request.bytes.size());
    std::vector<std::int64_t> matches;
    bool tooMany = false;
    // Matches that do not overlap, lowest first: each one after the end of the one before.
    const std::int64_t start = all ? 0 : grid_.GetCursorPosition();
    const bool done = grid_.FindEach(request.Pattern(), start, grid_.DataSize() - 1,
                                     request.ignoreCase, request.text, [&](std::int64_t offset) {
                                         // Searching AA AA in four bytes AA can give offsets 0, 1
                                         // and 2. With length 2, offset 0 is kept, 1 is passed
                                         // over because it is below 0 + 2, and 2 is kept.
                                         if (!matches.empty() && offset < matches.back() + length)
                                             return true;
                                         // One match beyond the limit ends the search and refuses
                                         // the whole replacement, rather than replacing the first
                                         // part and leaving the rest.
                                         if (matches.size() >= MostReplaced) {
                                             tooMany = true;
                                             return false;
                                         }
                                         matches.push_back(offset);
                                         // For a single replacement this ends the search at the
                                         // first match. Such an end must still count as done, for
                                         // only a false from FindEach is taken as stopped.
                                         return all;
                                     });
    if (!done)
        return false; // stopped: nothing has changed
    if (tooMany) {
        Tell(QCoreApplication::translate("EditorTools",
                                         "Совпадений больше %1: замените их по частям.")
                 .arg(MostReplaced),
             QCoreApplication::translate("EditorTools", "Заменить"));
        return false;
    }
    if (matches.empty()) {
        Tell(QCoreApplication::translate("EditorTools", "Данные не найдены."),
             QCoreApplication::translate("EditorTools", "Заменить"));
        return false;
    }
    // Nothing before the first match is replaced, so its offset still holds in the changed
    // document; the later ones may have shifted.
    const std::int64_t first = matches.front();
    if (!grid_.ReplaceMatches(matches, length, with))
        return false;
    // After one match the caret goes just past what replaced it, where the next search starts;
    // after all of them, to the first.
    const std::int64_t caret = all ? first : first + static_cast<std::int64_t>(with.size());
    // The caret is kept on an existing byte. If the last two of 10 bytes are replaced by two
    // others, first is 8 and caret 10, which is brought back to 9; an empty document would give
    // -1, so it is skipped.
    if (grid_.DataSize() > 0) // every byte may have been replaced by nothing
        grid_.SetSelStart(std::min(caret, grid_.DataSize() - 1));
    if (all) {
        const auto replaced = static_cast<long long>(matches.size());
        Tell(QString::fromStdString(
                 platform::Tr("EditorTools", "Заменено совпадений: %n", nullptr, replaced)),
             QCoreApplication::translate("EditorTools", "Заменить"));
    }
    return true;
}

void EditorTools::ReplaceClick() {
    if (grid_.DataSize() <= 0 || (mayReadDocument && !mayReadDocument()))
        return;
    const int result = dialogs_.RunModal(*replace_);
    // Any other result of the dialog means that no replacement was asked for.
    if (result != TReplaceDialog::ReplaceNext && result != TReplaceDialog::ReplaceAll)
        return;
    const bool code = replace_->CodeChosen();
    const std::optional<SearchRequest> request =
        ParseSearchText(MarkSearchText(replace_->FindText(), code, replace_->CaseSensitive()));
    if (!request) {
        Tell(QCoreApplication::translate("EditorTools", "Не задано, что искать."),
             QCoreApplication::translate("EditorTools", "Заменить"));
        return;
    }
    // An empty replacement is allowed and removes the matches. In code mode a blank field leaves
    // `with` empty without going to the parser, so it is not reported as a bad pattern; in text
    // mode the field is converted as typed, spaces included.
    Bytes with;
    if (code && !replace_->ReplaceText().trimmed().isEmpty()) {
        const std::optional<Bytes> bytes = ParseFillPattern(replace_->ReplaceText(), true);
        if (!bytes) {
            Tell(QCoreApplication::translate(
                     "EditorTools",
                     "Замена задана неверно: нужны пары шестнадцатеричных цифр, например 4D 5A."),
                 QCoreApplication::translate("EditorTools", "Заменить"));
            return;
        }
        with = *bytes;
    } else if (!code) {
        with = DocumentBytes(replace_->ReplaceText());
    }
    Replace(*request, with, result == TReplaceDialog::ReplaceAll);
}

void EditorTools::Tell(const QString& text, const QString& caption) {
    dialogs_.ShowMessage(&window_, {text, caption, platform::MessageIcon::Information,
                                    platform::MessageButtons::Ok});
}
