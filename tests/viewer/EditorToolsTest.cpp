// The editor's tools in the main window: the data inspector, checksums, fill, find all and
// replace, each checked against a computation of its own, with undo and with a stop.

#include "EditorTools.h"

#include "BookmarkDock.h"
#include "Bytevisor.h"
#include "DataInspector.h"
#include "HitList.h"
#include "MenuTable.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"
#include "TestFiles.h"
#include "ToolDialogs.h"
#include "sample1.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using bytegrid::InspectorRow;

namespace {

// The tests load bytes through Load(), run a tool, and compare Contents(), the undo count and the
// last message with values worked out here. form_ is declared last and so destroyed before the
// dialogs and the folder it was given.
class EditorToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    TBytevisor& Grid() const { return *form_->Grid(); }
    EditorTools& Tools() const { return form_->Tools(); }
    // A failed ASSERT here leaves Load() alone, not the calling test, which then goes on with the
    // old document. Unless told otherwise the document is made writable, since the tools refuse a
    // read-only one.
    void Load(const Bytes& bytes, bool writable = true) {
        WriteFile(dir_ / "data.bin", bytes);
        ASSERT_TRUE(Grid().LoadFromFile(QString::fromStdString(dir_ / "data.bin")));
        Grid().SetReadOnly(!writable);
        Settle();
    }
    // Reads through the grid, so bytes typed but not saved are included; the file on disk may
    // still differ.
    Bytes Contents() const {
        Bytes bytes(static_cast<std::size_t>(Grid().DataSize()));
        Grid().ReadBytes(0, bytes);
        return bytes;
    }
    // Bytes typed at `offset`: a piece of the working copy between pieces of the file.
    void Type(std::int64_t offset, const Bytes& bytes) {
        ASSERT_TRUE(Grid().OverwriteBytes(offset, bytes));
    }
    // Both ends are included and the start is set to the higher offset, as when selecting
    // backwards: Select(4, 8) covers five bytes.
    void Select(std::int64_t first, std::int64_t last) {
        Grid().SetSelStart(last);
        Grid().SetSelEnd(first);
    }
    // An empty string when nothing was said, so that a missing message fails the comparison
    // instead of reading back() of an empty list.
    QString LastMessage() const {
        return dialogs_.messages.empty() ? QString() : dialogs_.messages.back().request.text;
    }

    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

// Takes the length from the view, so zero bytes inside a std::string are kept.
Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST_F(EditorToolsTest, TheInspectorReadsTheCaretAndWritesATypedValueAsOneUndoStep) {
    Load({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90});
    form_->Menus().Trigger(form_->Menus().Item("DataInspector1"));
    TDataInspector& inspector = Tools().Inspector();
    ASSERT_TRUE(inspector.isVisible());
    Grid().SetSelStart(1);
    inspector.Refresh();
    EXPECT_EQ(inspector.ValueText(InspectorRow::UInt16), "12320"); // 0x3020
    EXPECT_EQ(inspector.ValueText(InspectorRow::Int64), "-8034298176263409632");
    inspector.SetBigEndian(true);
    EXPECT_EQ(inspector.ValueText(InspectorRow::UInt16), "8240"); // 0x2030

    ASSERT_TRUE(inspector.WriteValue(InspectorRow::UInt32, QStringLiteral("258")));
    EXPECT_EQ(Contents(), (Bytes{0x10, 0, 0, 1, 2, 0x60, 0x70, 0x80, 0x90}));
    for (std::int64_t i = 0; i < 9; ++i)
        EXPECT_EQ(Grid().IsChanged(i), i >= 1 && i <= 4) << i;
    EXPECT_EQ(inspector.ValueText(InspectorRow::UInt32), "258");
    EXPECT_EQ(Grid().UndoCount(), 1);
    Grid().Undo();
    EXPECT_EQ(Contents(), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}));
    EXPECT_FALSE(Grid().IsChanged(2));

    // Refused with the reason, nothing changed: out of range, past the end.
    EXPECT_FALSE(inspector.WriteValue(InspectorRow::Int8, QStringLiteral("300")));
    EXPECT_EQ(LastMessage(), "Значение вне допустимых пределов.");
    Grid().SetSelStart(6);
    inspector.Refresh();
    EXPECT_EQ(inspector.ValueText(InspectorRow::Int64), "—") << "past the end";
    EXPECT_FALSE(inspector.WriteValue(InspectorRow::UInt64, QStringLiteral("1")));
    EXPECT_EQ(LastMessage(), "Значение не умещается до конца документа.");
    EXPECT_FALSE(Grid().CanUndo());

    // Typed in the table itself: the value goes to the grid, not into the cell.
    Grid().SetSelStart(0);
    inspector.Refresh();
    QTableWidget* rows = inspector.Rows();
    rows->setCurrentCell(static_cast<int>(InspectorRow::UInt8), 1);
    QTest::keyClick(rows, Qt::Key_Return);
    QWidget* editor = rows->focusWidget();
    ASSERT_NE(editor, rows) << "Enter opens the row's editor";
    // A long text pasted is taken whole, not cut at a line editor's 32,767 characters.
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->maxLength(), TDataInspector::MostWrittenBytes);
    editor->setProperty("text", QStringLiteral("255"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    EXPECT_EQ(Contents().front(), 0xFF);
    // The caret moved (a click into the grid) before the edit ended: the value goes where the
    // values it was typed over were read, not to the clicked byte.
    Grid().SetSelStart(2);
    inspector.Refresh();
    QTest::keyClick(rows, Qt::Key_Return);
    editor = rows->focusWidget();
    ASSERT_NE(editor, rows);
    editor->setProperty("text", QStringLiteral("7"));
    Grid().SetSelStart(5);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    // A read-only document refuses.
    Grid().SetReadOnly(true);
    EXPECT_FALSE(inspector.WriteValue(InspectorRow::UInt8, QStringLiteral("1")));
    EXPECT_EQ(LastMessage(), "Документ открыт только для чтения.");
    EXPECT_EQ(Contents(), (Bytes{0xFF, 0x20, 0x07, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}));
    EXPECT_EQ(Grid().UndoCount(), 2);
}

TEST_F(EditorToolsTest, ToolsThatReadTheWholeDocumentRefuseAFileCutShortUnderIt) {
    // Another program cut the opened file: the bytes past its new end are gone, and a checksum
    // over them would be of zeros.
    Load(Text("The quick brown fox jumps over the lazy dog"));
    ASSERT_EQ(::truncate((dir_ / "data.bin").c_str(), 10), 0);
    EXPECT_FALSE(Tools().ComputeChecksums({}));
    EXPECT_NE(LastMessage().indexOf("стал короче"), -1) << LastMessage().toStdString();
}

TEST_F(EditorToolsTest, ChecksumsOfTheSelectionOrTheWholeDocumentTypedBytesIncluded) {
    Load(Text("The quick brown fox jumps over the lazy dog"));
    // Offset 40 is the "d" of "dog". The sums have to see the typed byte, though the file on disk
    // still says "dog".
    Type(40, Text("c")); // "cog"
    const bytegrid::ChecksumChoice all = bytegrid::ChecksumChoice().set();
    const std::optional<bytegrid::ChecksumValues> whole = Tools().ComputeChecksums(all);
    ASSERT_TRUE(whole);
    EXPECT_EQ((*whole)[0], "4400b5bc");
    EXPECT_EQ((*whole)[3], "e4c4d8f3bf76b692de791a173e05321150f7a345b46484fe427f6acc7ecc81be");
    Select(4, 8); // "quick"
    const std::optional<bytegrid::ChecksumValues> part = Tools().ComputeChecksums(all);
    ASSERT_TRUE(part);
    // Index 1 is the MD5: the dialog shows the same digits for that kind below.
    EXPECT_EQ((*part)[1], "1df3746a4728276afdc24f828186f73a");

    // The dialog shows them; a stop leaves what it showed.
    TChecksumsDialog& dialog = Tools().ChecksumsDialog();
    Tools().ChecksumsClick();
    EXPECT_EQ(dialog.Value(bytegrid::ChecksumKind::Md5), "1df3746a4728276afdc24f828186f73a");
    StoppingRunner runner;
    runner.stopAt = 1;
    Grid().SetWorkRunner(&runner);
    EXPECT_FALSE(Tools().ComputeChecksums(all));
    dialog.Compute();
    EXPECT_EQ(dialog.Value(bytegrid::ChecksumKind::Md5), "1df3746a4728276afdc24f828186f73a");
    Grid().SetWorkRunner(nullptr);
}

TEST_F(EditorToolsTest, ASearchOfWildcardsOnlyReportsItsProgressAndStops) {
    Load(Bytes(std::size_t{4} << 20, 0));
    StoppingRunner runner;
    runner.stopAt = 3;
    Grid().SetWorkRunner(&runner);
    std::int64_t hits = 0;
    EXPECT_FALSE(Grid().FindEach({std::nullopt, std::nullopt}, 0, Grid().DataSize() - 1, false,
                                 false,
                                 [&](std::int64_t) {
                                     ++hits;
                                     return true;
                                 }))
        << "stopped";
    EXPECT_EQ(runner.reports, 3);
    EXPECT_LT(hits, Grid().DataSize() - 1);
    Grid().SetWorkRunner(nullptr);
}

TEST_F(EditorToolsTest, FillRepeatsThePatternOverTheSelectionAsOneUndoStep) {
    Load(Bytes(10, 0));
    EXPECT_FALSE(Tools().Fill({1}));
    EXPECT_EQ(LastMessage(), "Выделите байты, которые нужно заполнить.");
    // Seven bytes, 2 to 8, for a pattern of two: it fits three times and its first byte is written
    // once more, so byte 8 gets 0xAB and byte 9 stays 0.
    Select(2, 8);
    // Plays the user while the dialog is open: sets the pattern, then returns the code the dialog
    // would close with. Another dialog turning up is rejected, which would leave the bytes
    // unfilled and fail the test.
    dialogs_.onModal = [this](QDialog& dialog) {
        if (&dialog != &Tools().FillDialog())
            return int(QDialog::Rejected);
        Tools().FillDialog().SetPattern(QStringLiteral("AB cd"), true);
        return int(QDialog::Accepted);
    };
    Tools().FillClick();
    EXPECT_EQ(Contents(), (Bytes{0, 0, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0}));
    EXPECT_EQ(Grid().UndoCount(), 1);
    dialogs_.onModal = [this](QDialog&) {
        // False takes the pattern as characters; true above took it as hex digits, in capitals or
        // not and with blanks.
        Tools().FillDialog().SetPattern(QStringLiteral("xy"), false);
        return int(QDialog::Accepted);
    };
    Tools().FillClick();
    // The zeros are built by count, because a literal with "\0" in it would end there when made
    // into a string.
    EXPECT_EQ(Contents(), Text(std::string(2, '\0') + "xyxyxyx" + std::string(1, '\0')));
    Grid().Undo();
    Grid().Undo();
    EXPECT_EQ(Contents(), Bytes(10, 0));
    EXPECT_FALSE(Grid().IsChanged(5));
}

TEST_F(EditorToolsTest, FindAllListsEveryMatchOfACodeWithBytesLeftOpen) {
    std::mt19937 random(5);
    Bytes bytes(5000);
    // Three values to draw from make matches common: a start and an end fit by chance in one of
    // nine places, some 555 in 5000 bytes.
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>("\x4D\x23\x00"[random() % 3]);
    Load(bytes);
    Type(2000, {0x4D, 0x11, 0x22, 0x23}); // a match across typed and file bytes
    bytes[2000] = 0x4D;
    bytes[2001] = 0x11;
    bytes[2002] = 0x22;
    bytes[2003] = 0x23;
    std::vector<std::int64_t> expected;
    // Adding on the left keeps the unsigned sizes from wrapping below zero; the last start tried
    // is 4996.
    for (std::size_t p = 0; p + 4 <= bytes.size(); ++p) {
        if (bytes[p] == 0x4D && bytes[p + 3] == 0x23)
            expected.push_back(static_cast<std::int64_t>(p));
    }
    ASSERT_TRUE(Tools().FindAll(*ParseSearchText(QStringLiteral("4D ?? ?? 23"))));
    THitModel& hits = Tools().Hits().Model();
    ASSERT_EQ(hits.rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < hits.rowCount(); ++row)
        ASSERT_EQ(hits.Hit(row), expected[static_cast<std::size_t>(row)]);
    EXPECT_EQ(Tools().Hits().CountText(), QStringLiteral("Найдено: %1").arg(expected.size()));
    const auto at2000 = std::find(expected.begin(), expected.end(), 2000) - expected.begin();
    EXPECT_EQ(
        hits.data(hits.index(static_cast<int>(at2000), 1), Qt::DisplayRole).toString().mid(12, 13),
        "[4D 11 22 23]");
    Tools().Hits().GoTo(static_cast<int>(at2000));
    EXPECT_EQ(Grid().SelFirst(), 2000);
    EXPECT_EQ(Grid().SelLast(), 2003);

    // Stopped: the list stays as it was.
    StoppingRunner runner;
    runner.stopAt = 1;
    Grid().SetWorkRunner(&runner);
    EXPECT_FALSE(Tools().FindAll(*ParseSearchText(QStringLiteral("tM"))));
    EXPECT_EQ(hits.rowCount(), static_cast<int>(expected.size()));
    Grid().SetWorkRunner(nullptr);
    // A change lets the list go: its offsets no longer hold.
    Type(0, {1});
    EXPECT_EQ(hits.rowCount(), 0);
}

TEST_F(EditorToolsTest, ReplaceTheNextOrEveryMatchOfAnyLengthAsOneUndoStep) {
    const Bytes original = Text("ab-AB-ab-xab");
    Load(original);
    const SearchRequest ab = *ParseSearchText(QStringLiteral("tab"));
    // Same length: written over, only the replaced bytes marked.
    ASSERT_TRUE(Tools().Replace(ab, Text("XY"), true));
    EXPECT_EQ(Contents(), Text("XY-AB-XY-xXY"));
    EXPECT_TRUE(Grid().IsChanged(0));
    EXPECT_FALSE(Grid().IsChanged(2));
    EXPECT_EQ(Grid().UndoCount(), 1);
    EXPECT_EQ(LastMessage(), "Заменено совпадений: 3");
    Grid().Undo();
    EXPECT_EQ(Contents(), original);

    // Another length, ignoring case: inserts and deletes, one step.
    const SearchRequest anyCase = *ParseSearchText(QStringLiteral("Tab"));
    ASSERT_TRUE(Tools().Replace(anyCase, Text("long"), true));
    EXPECT_EQ(Contents(), Text("long-long-long-xlong"));
    EXPECT_EQ(Grid().UndoCount(), 1);
    Grid().Undo();
    EXPECT_EQ(Contents(), original);
    ASSERT_TRUE(Tools().Replace(anyCase, {}, true));
    EXPECT_EQ(Contents(), Text("---x"));
    Grid().Undo();
    EXPECT_EQ(Contents(), original);
    Grid().Redo();
    EXPECT_EQ(Contents(), Text("---x"));
    Grid().Undo();
    // Every byte replaced by nothing: the count is said, the document empty.
    const Bytes kept = Contents();
    Load(Text("abab"));
    ASSERT_TRUE(Tools().Replace(ab, {}, true));
    EXPECT_EQ(Grid().DataSize(), 0);
    EXPECT_EQ(LastMessage(), "Заменено совпадений: 2");
    Load(kept);

    // The next match from the caret; the next search starts past what replaced it.
    Grid().SetSelStart(1);
    ASSERT_TRUE(Tools().Replace(ab, Text("abab"), false));
    EXPECT_EQ(Contents(), Text("ab-AB-abab-xab"));
    ASSERT_TRUE(Tools().Replace(ab, Text("abab"), false));
    EXPECT_EQ(Contents(), Text("ab-AB-abab-xabab"));
    EXPECT_FALSE(Tools().Replace(ab, Text("abab"), false));
    EXPECT_EQ(LastMessage(), "Данные не найдены.");
    Grid().Undo();
    Grid().Undo();
    EXPECT_EQ(Contents(), original);

    // Stopped, or read-only: nothing changes.
    StoppingRunner runner;
    runner.stopAt = 1;
    Grid().SetWorkRunner(&runner);
    EXPECT_FALSE(Tools().Replace(ab, Text("zz"), true));
    Grid().SetWorkRunner(nullptr);
    Grid().SetReadOnly(true);
    EXPECT_FALSE(Tools().Replace(ab, Text("zz"), true));
    EXPECT_EQ(Contents(), original);
    EXPECT_FALSE(Grid().CanUndo());
}

TEST_F(EditorToolsTest, BookmarksMoveWithTheBytesAndComeBackWithTheFile) {
    const std::filesystem::path store = dir_.Path() / "state" / "bookmarks.json";
    TBookmarkDock& bookmarks = Tools().Bookmarks();
    bookmarks.SetStorePath(store);
    Load(Text("0123456789abcdefghij"));
    Select(4, 7);
    dialogs_.texts.push_back(QStringLiteral("четыре"));
    form_->Menus().Trigger(form_->Menus().Item("AddBookmark1"));
    ASSERT_EQ(bookmarks.List().Items().size(), 1u);
    EXPECT_EQ(bookmarks.List().Items()[0], (bytegrid::Bookmark{4, 4, "четыре"}));
    EXPECT_EQ(bookmarks.Table()->item(0, 3)->text(), "34 35 36 37");
    // Offsets in the grid's notation, hexadecimal with its prefix: "00000004" could be read
    // as decimal.
    EXPECT_EQ(bookmarks.Table()->item(0, 0)->text(), "0x00000004");
    Grid().SetSelStart(15);
    dialogs_.texts.push_back(QStringLiteral("f"));
    bookmarks.AddClick();
    ASSERT_EQ(bookmarks.List().Items().size(), 2u);

    // Steps from the caret, both ways.
    Grid().SetSelStart(0);
    form_->Menus().Trigger(form_->Menus().Item("NextBookmark1"));
    EXPECT_EQ(Grid().SelFirst(), 4);
    EXPECT_EQ(Grid().SelLast(), 7);
    bookmarks.NextClick();
    EXPECT_EQ(Grid().SelFirst(), 15);
    bookmarks.PreviousClick();
    EXPECT_EQ(Grid().SelFirst(), 4);
    // Past the first: not found again, and said.
    bookmarks.PreviousClick();
    EXPECT_EQ(Grid().SelFirst(), 4);
    EXPECT_EQ(bookmarks.NoteText(), "Закладок больше нет");

    // Bytes inserted before them move them; deleting a bookmark's bytes drops it with a note.
    const Bytes two = {'x', 'y'};
    Grid().InsertBuffer(two.data(), 2, 0);
    EXPECT_EQ(bookmarks.List().Items()[0].offset, 6);
    EXPECT_EQ(bookmarks.List().Items()[1].offset, 17);
    Select(16, 17);
    Grid().DeleteSelection();
    ASSERT_EQ(bookmarks.List().Items().size(), 1u);
    EXPECT_TRUE(bookmarks.NoteText().contains(QStringLiteral("f")));
    Grid().Undo();
    Grid().Undo();
    EXPECT_EQ(Contents(), Text("0123456789abcdefghij"));

    // Kept with the file, they come back when it is opened again; a changed file warns.
    form_.reset();
    SetUp();
    Tools().Bookmarks().SetStorePath(store);
    ASSERT_TRUE(Grid().LoadFromFile(QString::fromStdString(dir_ / "data.bin"))); // untouched
    ASSERT_EQ(Tools().Bookmarks().List().Items().size(), 1u);
    EXPECT_EQ(Tools().Bookmarks().List().Items()[0].label, "четыре");
    EXPECT_TRUE(Tools().Bookmarks().WarningText().isEmpty());
    Load(Text("0123456789abcdefghijk")); // another size
    ASSERT_EQ(Tools().Bookmarks().List().Items().size(), 1u);
    EXPECT_FALSE(Tools().Bookmarks().WarningText().isEmpty());

    // Exported and imported as JSON.
    const std::filesystem::path exported = dir_.Path() / "marks.json";
    ASSERT_TRUE(Tools().Bookmarks().Export(exported));
    Tools().Bookmarks().Table()->selectRow(0);
    Tools().Bookmarks().RemoveClick();
    EXPECT_TRUE(Tools().Bookmarks().List().Empty());
    ASSERT_TRUE(Tools().Bookmarks().Import(exported));
    EXPECT_EQ(Tools().Bookmarks().List().Items()[0], (bytegrid::Bookmark{4, 4, "четыре"}));
    WriteFile(dir_.Path() / "junk.json", Text("{\"bookmarks\": 5}"));
    EXPECT_FALSE(Tools().Bookmarks().Import(dir_.Path() / "junk.json"));
    EXPECT_EQ(LastMessage(), "Файл не является файлом закладок.");
    // Exported through the dialog: proposed beside the document, ".json" added to a bare name.
    dialogs_.saveFiles.push_back(QString::fromStdString(dir_.Path() / "marks2"));
    Tools().Bookmarks().ExportClick();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "marks2.json"));
    EXPECT_TRUE(dialogs_.saveRequests.back().folder.endsWith("data.bin.bookmarks.json"))
        << dialogs_.saveRequests.back().folder.toStdString();
    // Imported again: nothing doubled. A FIFO is refused at once, never waited on.
    ASSERT_TRUE(Tools().Bookmarks().Import(exported));
    EXPECT_EQ(Tools().Bookmarks().List().Items().size(), 1u);
    ASSERT_EQ(::mkfifo((dir_.Path() / "fifo.json").c_str(), 0600), 0);
    EXPECT_FALSE(Tools().Bookmarks().Import(dir_.Path() / "fifo.json"));
}

TEST_F(EditorToolsTest, NoTwoCommandsShareAShortcut) {
    std::map<QString, QString> seen;
    for (QAction* item : form_->findChildren<QAction*>()) {
        const QString keys = item->shortcut().toString();
        if (keys.isEmpty())
            continue;
        // emplace leaves the first entry in place when the shortcut is already there and returns
        // it, so the failure can name both items.
        const auto [at, fresh] = seen.emplace(keys, item->text());
        EXPECT_TRUE(fresh) << keys.toStdString() << ": " << at->second.toStdString() << " and "
                           << item->text().toStdString();
    }
}
