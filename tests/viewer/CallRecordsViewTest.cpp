// The viewer on call-record files: EBCDIC characters, the record steps, "Перейти к записи..."
// and the record panel, driven through the main window with scripted dialogs.

#include "CallRecordCommands.h"
#include "CallRecordGenerator.h"
#include "CallRecords.h"
#include "HexToCanvas.h"
#include "MenuTable.h"
#include "RecordLines.h"
#include "RecordPanel.h"
#include "ScriptedPlatform.h"
#include "TRadioGroup.h"
#include "TestFiles.h"
#include "findf.h"
#include "sample1.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Gives each test a main window with its find dialog, the translation tables and a folder of its
// own. File choices, typed answers and message boxes pass through dialogs_, so an answer must be
// queued before the command that asks for it.
class CallRecordsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        // The main window is the parent and deletes the find form; find_ is a plain pointer to it.
        find_ = new TFindForm(form_.get());
        form_->SetFindForm(find_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // Needs the commands that came with the form. Without the tables the EBCDIC item is
        // disabled and the tests below could not switch it on.
        ASSERT_TRUE(Commands().LoadTables({DATA_DIR}));
    }

    CallRecordCommands& Commands() const { return form_->CallRecords(); }
    TBytevisor& Grid() const { return *form_->Grid(); }
    QAction* Item(const char* name) const { return form_->Menus().Item(name); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the grid itself, and the events it posts are handled before the caller
        // looks at the caret.
        QTest::keyClick(form_->Grid(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
    // Opens a file as the Open command does.
    void Open(const Bytes& bytes) {
        // The same name is written anew on each call, so a test that opens twice replaces the
        // first file's contents.
        WriteFile(dir_ / "calls.cdr", bytes);
        dialogs_.files.push_back(QString::fromStdString(dir_ / "calls.cdr"));
        form_->ffnen1Click();
        QCoreApplication::processEvents();
    }
    static Bytes Sample(bool ebcdic, std::int64_t blocks = 4) {
        cdrgen::GeneratorOptions options;
        options.blocks = blocks;
        options.ebcdic = ebcdic;
        // The 100 bytes after the last whole block give the tests a place that belongs to no
        // block: 4 blocks make a file of 4 * 2048 + 100 bytes.
        options.tailBytes = 100;
        return cdrgen::GenerateFile(options);
    }
    std::int64_t Caret() const { return Grid().GetCursorPosition(); }
    // The grid's notifications, then the panel's refresh they ask for (at most a frame later).
    void Settle() const {
        // The panel is refreshed later than the caret moves. Reading its texts without this wait
        // could give those of the former place.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QTRY_VERIFY(!Commands().Panel().RefreshPending());
    }
    static int MarkedRow(const TRecordPanel& panel) {
        const QModelIndexList rows = panel.Fields()->selectionModel()->selectedRows();
        // -1 stands for no marked row and also for several, so a comparison with a row number
        // proves that it is the single one marked.
        return rows.size() == 1 ? rows.front().row() : -1;
    }

    // The folder and the dialogs are declared before the form so that they outlive it: members are
    // destroyed in reverse order.
    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
    TFindForm* find_ = nullptr;
};

} // namespace

TEST_F(CallRecordsViewTest, EbcdicAndOemCharactersExcludeEachOther) {
    Open(Sample(false));
    ASSERT_FALSE(Grid().EbcdicTranslate()) << "an ASCII file is not taken for EBCDIC";
    form_->Menus().Trigger(Item("EBCDIC1"));
    EXPECT_TRUE(Grid().EbcdicTranslate());
    EXPECT_TRUE(Item("EBCDIC1")->isChecked());
    form_->Menus().Trigger(Item("ASCIItoANSI1"));
    EXPECT_TRUE(Grid().OEMTranslate());
    EXPECT_FALSE(Grid().EbcdicTranslate());
    EXPECT_FALSE(Item("EBCDIC1")->isChecked());
    EXPECT_TRUE(Item("ASCIItoANSI1")->isChecked());
    form_->Menus().Trigger(Item("EBCDIC1"));
    EXPECT_FALSE(Grid().OEMTranslate());
    EXPECT_FALSE(Item("ASCIItoANSI1")->isChecked());
    // Triggering the ticked item again takes the tick off and does not bring the OEM characters
    // back, so the byte 0xC1 is shown unchanged.
    form_->Menus().Trigger(Item("EBCDIC1"));
    EXPECT_FALSE(Grid().EbcdicTranslate()) << "neither: code page 1251";
    EXPECT_EQ(Grid().GetDisplayChar(0xC1), 0xC1);
}

TEST_F(CallRecordsViewTest, AnEbcdicFileTicksTheItemUnlessTheUserChose) {
    Open(Sample(true));
    EXPECT_TRUE(Grid().EbcdicTranslate());
    EXPECT_TRUE(Item("EBCDIC1")->isChecked());
    Open(Sample(false));
    EXPECT_FALSE(Grid().EbcdicTranslate());
    // The bytes are EBCDIC digits, but 1000 of them do not fill a block of 2048, so there is
    // nothing to recognise the file by.
    Open(Bytes(1000, 0xF1));
    EXPECT_FALSE(Grid().EbcdicTranslate()) << "no whole block";
    // A choice by hand holds for the rest of the run.
    form_->Menus().Trigger(Item("EBCDIC1"));
    // The hand-made choice is tried both ways: switched on it survives an ASCII file, and switched
    // off, below, it survives an EBCDIC one.
    Open(Sample(false));
    EXPECT_TRUE(Grid().EbcdicTranslate());
    form_->Menus().Trigger(Item("EBCDIC1"));
    Open(Sample(true));
    EXPECT_FALSE(Grid().EbcdicTranslate());
}

TEST_F(CallRecordsViewTest, WithoutTablesTheItemIsDisabledAndSaysWhy) {
    TempDir empty;
    // SetUp has already loaded good tables, so this also shows that a failed load withdraws the
    // item instead of leaving it enabled.
    EXPECT_FALSE(Commands().LoadTables({empty.Path()}));
    EXPECT_FALSE(Item("EBCDIC1")->isEnabled());
    EXPECT_TRUE(Item("EBCDIC1")->toolTip().contains(QStringLiteral("ebcdic-ascii")))
        << Item("EBCDIC1")->toolTip().toStdString();
    Open(Sample(true));
    EXPECT_FALSE(Grid().EbcdicTranslate());
}

TEST_F(CallRecordsViewTest, TypingFindingAndCopyingGoThroughTheTables) {
    // With 64 bytes there is no whole block and the file is not recognised as EBCDIC, so the item
    // is triggered by hand below.
    Bytes bytes(64, 0x40); // EBCDIC spaces
    const Bytes abc{0xC1, 0xC2, 0xC3};
    std::copy(abc.begin(), abc.end(), bytes.begin() + 20);
    Open(bytes);
    form_->Menus().Trigger(Item("EBCDIC1"));
    ASSERT_TRUE(Grid().EbcdicTranslate());
    EXPECT_EQ(Grid().GetDisplayChar(0xC1), 'A');
    EXPECT_EQ(Grid().GetDisplayChar(0x25), '.') << "a control character after translation";

    // Typed in the character pane: stored in EBCDIC.
    Key(Qt::Key_Tab);
    // Tab moved the input to the character pane. Z is 0xE9 in EBCDIC, where ASCII would have
    // stored 0x5A.
    QTest::keyClick(form_->Grid(), 'Z');
    EXPECT_EQ(Grid().ReadByte(0), 0xE9);

    // A text search ignoring case finds the EBCDIC "ABC" from "abc"; Find next goes on.
    dialogs_.onModal = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("abc"));
        dialog.findChild<QCheckBox*>("CheckBox1")->setChecked(false);
        return static_cast<int>(QDialog::Accepted);
    };
    // The caret is placed near the start so that the match at 20 lies ahead. The file holds one
    // match, so Find next ends with -1.
    Grid().SetSelStart(1);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 20);
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), -1);
    // A code search is never converted.
    dialogs_.onModal = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("C1C2"));
        dialog.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(1)->click();
        return static_cast<int>(QDialog::Accepted);
    };
    // Back before the match for the second search. Had the codes C1C2 been translated like text,
    // they would not match the stored bytes.
    Grid().SetSelStart(1);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 20);

    // Copy: the characters as text, the exact bytes under our own type.
    Grid().SetSelStart(22);
    // The selection runs backwards from 22 to 20 and includes both ends, so it is three bytes;
    // they must still be copied in file order.
    Grid().SetSelEnd(20);
    form_->Kopieren1Click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "ABC");
    // The text has been translated, so the stored codes C1 C2 C3 can be had only from this second
    // format.
    const QByteArray exact = data->data(QStringLiteral("application/x-bytevis-bytes"));
    EXPECT_EQ(Bytes(exact.begin(), exact.end()), abc);

    // The printed page shows the same characters.
    THexToCanvas canvas;
    // The canvas has to know its grid before it can take over the grid's settings, including the
    // translation.
    canvas.SetBytevisor(&Grid());
    canvas.AssignFromEditor();
    // Bytes 16 to 31 make up one line, and the "ABC" at 20 to 22 falls within it.
    EXPECT_NE(canvas.FormatLine(16, 31).find("ABC"), std::string::npos)
        << canvas.FormatLine(16, 31);
}

TEST_F(CallRecordsViewTest, StepsStopAtTheFirstAndLastWholeBlock) {
    Open(Sample(true, 3));
    // A block is 2048 bytes: a header of 8 and 34 records of 60. Two blocks, the third's header
    // and its first 33 records come to 4096 + 8 + 1980 = 6084.
    const std::int64_t lastRecord = 2 * 2048 + 8 + 33 * 60;
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Caret(), 8) << "from the first header to the first record";
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Caret(), 8) << "nothing before the first record";
    Key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(Caret(), 2048);
    // Starting from 2048, the first press reaches the third block at 4096 and the second has
    // nowhere further to go.
    Key(Qt::Key_PageDown, Qt::AltModifier);
    Key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(Caret(), 2 * 2048) << "the last whole block";
    Grid().SetSelStart(lastRecord);
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Caret(), lastRecord);
    // Offset 6194 lies past the third and last whole block, which ends at 6144; a step back from
    // there must find its last record.
    Grid().SetSelStart(3 * 2048 + 50); // the trailing part
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Caret(), lastRecord);
    // From a record in the third block the step goes to the header of the second, at 2048, and not
    // to the header of its own block at 4096.
    Key(Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(Caret(), 2048);

    Open(Bytes(2000, 0x40));
    // The menus are opened first so that the items' enabled state is brought up to date for the
    // file just opened.
    form_->Menus().OpenMenusOf(Item("NextRecord1"));
    EXPECT_FALSE(Item("NextRecord1")->isEnabled()) << "no whole block";
    EXPECT_FALSE(Item("GoToRecord1")->isEnabled());
}

TEST_F(CallRecordsViewTest, GoToRecordAndThePanel) {
    const Bytes file = Sample(true);
    Open(file);
    form_->Menus().Trigger(Item("RecordPanel1"));
    TRecordPanel& panel = Commands().Panel();
    ASSERT_TRUE(panel.isVisible());
    Settle();
    EXPECT_EQ(panel.PlaceText(), "Блок 1 из 4, заголовок");

    // Out of range: nothing moves, the box says so.
    dialogs_.texts.push_back(QStringLiteral("137"));
    // Four blocks of 34 records make 136, so 137 is the first number refused, and the message must
    // name the highest one allowed.
    form_->Menus().Trigger(Item("GoToRecord1"));
    EXPECT_EQ(Caret(), 0);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].request.text.contains(QStringLiteral("136")));

    // Record 38: block 2, record 4.
    dialogs_.texts.push_back(QStringLiteral("38"));
    form_->Menus().Trigger(Item("GoToRecord1"));
    Settle();
    // Record 38 is the fourth of block 2, as block 1 holds 34: 2048 + 8 + 3 * 60 = 2236.
    const std::int64_t start = 2048 + 8 + 3 * 60;
    EXPECT_EQ(Caret(), start);
    EXPECT_EQ(panel.PlaceText(), "Блок 2 из 4, запись 4 из 34");
    // The line as the converter writes it, translated from EBCDIC.
    std::array<std::uint8_t, orvalo::RecordSize> record{};
    // The expected line is made from the file's own bytes with the converter's functions, so the
    // test needs no fixed text. The copy is translated first because the file is in EBCDIC.
    std::copy_n(file.begin() + start, orvalo::RecordSize, record.begin());
    orvalo::TranslateRecord(record, orvalo::EbcdicToAscii);
    orvalo::ByteBuffer line;
    const std::uint8_t star = '*';
    orvalo::WriteFormattedRecord(line, orvalo::CallRecord{record}, {&star, 1});
    const std::string expected(line.View().begin(), line.View().end() - 2);
    if (expected.empty())
        EXPECT_EQ(panel.LineText(), "Запись пропускается (поле 1 = F)");
    else
        EXPECT_EQ(panel.LineText().toStdString(), expected);
    EXPECT_EQ(MarkedRow(panel), 0) << "field 1 under the caret";

    // Moving into field 5 marks its row; a click on row 6 selects field 6's bytes.
    Grid().SetSelStart(start + 28);
    Settle();
    EXPECT_EQ(MarkedRow(panel), 4);
    EXPECT_EQ(panel.Fields()->item(4, 2)->text(), "4");
    // The signal is sent directly, without a mouse click. Row 5 is field 6, which takes up offsets
    // 31 to 36 of the record, both included.
    emit panel.Fields()->cellClicked(5, 0);
    EXPECT_EQ(Grid().SelFirst(), start + 31);
    EXPECT_EQ(Grid().SelLast(), start + 36);

    // Ten bytes into the 100 that follow the last whole block.
    Grid().SetSelStart(4 * 2048 + 10);
    Settle();
    EXPECT_EQ(panel.PlaceText(), "Вне блоков");
}

TEST_F(CallRecordsViewTest, ThePanelListsARecordsProblemsByTheCheckRules) {
    Bytes file = Sample(true);
    const std::size_t start = 8 + 5 * 60; // block 1, record 6
    file[start] = 0xF1;                   // field 1 "1": a record that is written out
    // F1 F3 are the digits 13 in EBCDIC. The bytes are changed before Open, which writes them to
    // the file.
    file[start + 29] = 0xF1;              // field 5: month 13
    file[start + 30] = 0xF3;
    Open(file);
    form_->Menus().Trigger(Item("RecordPanel1"));
    Grid().SetSelStart(static_cast<std::int64_t>(start));
    Settle();
    EXPECT_EQ(Commands().Panel().ProblemsText(), "Поле 5: месяц вне 01–12");
    // The next record was left as generated. The problem text must be cleared on moving there, not
    // kept from the record before.
    Grid().SetSelStart(static_cast<std::int64_t>(start + 60));
    Settle();
    EXPECT_EQ(Commands().Panel().ProblemsText(), "") << "a sound record";
}

TEST_F(CallRecordsViewTest, ThePanelLeavesTheGridItsColumnsAndShowsEveryField) {
    Open(Sample(true));
    // Eight bytes to a line keep the grid narrow, so there is room for the panel beside it.
    Grid().SetBytesPerLine(8);
    QCoreApplication::processEvents();
    // Both widths are taken before the panel appears; afterwards they are what the grid must keep
    // and what the window must return to.
    const int windowWidth = form_->width();
    const int gridWidth = Grid().FullWidth();
    form_->Menus().Trigger(Item("RecordPanel1"));
    TRecordPanel& panel = Commands().Panel();
    Settle();
    ASSERT_TRUE(panel.isVisible());

    // The grid keeps every column; the window stays on the screen; the panel takes the rest.
    EXPECT_GE(Grid().width(), gridWidth);
    EXPECT_FALSE(Grid().horizontalScrollBar()->isVisible());
    EXPECT_LE(form_->frameGeometry().width(), form_->screen()->availableGeometry().width());
    EXPECT_GE(panel.width(), panel.minimumSizeHint().width());

    // A header: its two lines together at the top.
    const auto* place = panel.findChild<QLabel*>(QStringLiteral("RecordPlace"));
    const auto* header = panel.findChild<QLabel*>(QStringLiteral("RecordHeader"));
    // Compares the tops of the two labels: a gap of more than two line heights would mean the
    // header's lines were spread over the panel.
    EXPECT_LE(header->y() - place->y(), 2 * place->height());

    // A record: all 14 fields without scrolling.
    Key(Qt::Key_Down, Qt::AltModifier);
    // The step leads from the block's header to its first record, and the field table has to be
    // filled before it is measured.
    Settle();
    QTableWidget* fields = panel.Fields();
    ASSERT_TRUE(fields->isVisible());
    EXPECT_FALSE(fields->verticalScrollBar()->isVisible());
    const int last = fields->rowCount() - 1;
    // The last row's bottom edge must lie within the viewport. With the first row at 0, checked
    // below, the whole table is in view at once.
    EXPECT_LE(fields->rowViewportPosition(last) + fields->rowHeight(last),
              fields->viewport()->height());
    EXPECT_EQ(fields->rowViewportPosition(0), 0);

    // Hidden again, the window is as wide as before.
    form_->Menus().Trigger(Item("RecordPanel1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->width(), windowWidth);
    // While the panel is open the grid has a minimum width that protects its columns. If it stayed
    // after hiding, the window could not be made narrower again.
    EXPECT_EQ(Grid().minimumWidth(), 0);

    // Closed by its own button, it holds the grid no longer either.
    form_->Menus().Trigger(Item("RecordPanel1"));
    QCoreApplication::processEvents();
    EXPECT_GT(Grid().minimumWidth(), 0);
    // Closing the panel directly goes past the menu item, so the grid's minimum width has to be
    // released on this path too.
    panel.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid().minimumWidth(), 0);
}

TEST_F(CallRecordsViewTest, ThePanelBeyondFourGiB) {
    // A sparse file of 6 GiB whose block at 5 GiB holds records.
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    // 5 GiB does not fit in 32 bits, so an offset cut to that size anywhere between the caret and
    // the panel would show a wrong block.
    constexpr std::int64_t blockAt = 5 * GiB;
    const Bytes block = Sample(true, 1);
    {
        WriteFile(dir_ / "large.cdr", Bytes{});
        std::filesystem::resize_file(dir_ / "large.cdr", 6 * GiB);
        // Opening for reading as well as writing keeps the contents; for writing alone the stream
        // would cut the file to nothing and lose its 6 GiB size.
        std::fstream out(dir_ / "large.cdr", std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(blockAt);
        // The sample carries 100 bytes after its block; just the block itself is written. The
        // stream closes at the end of the scope, before the viewer opens the file.
        out.write(reinterpret_cast<const char*>(block.data()), 2048);
        ASSERT_TRUE(out.good());
    }
    dialogs_.files.push_back(QString::fromStdString(dir_ / "large.cdr"));
    form_->ffnen1Click();
    form_->Menus().Trigger(Item("RecordPanel1"));
    TRecordPanel& panel = Commands().Panel();
    const std::int64_t start = blockAt + 8 + 60; // its second record
    Grid().SetSelStart(start + 28);
    Settle();
    // 5 GiB / 2048 = 2621440 blocks lie before this one, and 6 GiB / 2048 = 3145728 is the total.
    // The number of records in the block is left out of the comparison.
    EXPECT_TRUE(
        panel.PlaceText().startsWith(QStringLiteral("Блок 2621441 из 3145728, запись 2 из ")))
        << panel.PlaceText().toStdString();
    EXPECT_EQ(MarkedRow(panel), 4);
    // A click must select the same offsets within the record as in the small file, now on
    // positions above 4 GiB.
    emit panel.Fields()->cellClicked(5, 0);
    EXPECT_EQ(Grid().SelFirst(), start + 31);
    EXPECT_EQ(Grid().SelLast(), start + 36);
}
