// The record table in the viewer's window: caret and rows, filter, sort, copy, export and a file
// that holds no call records, driven through the window with scripted dialogs.

#include "CallRecordCommands.h"
#include "CallRecordGenerator.h"
#include "Conversion.h"
#include "MenuTable.h"
#include "RecordTableDock.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"
#include "TestFiles.h"
#include "sample1.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Drives the viewer's window with generated call record files and checks that the record table and
// the byte grid stay in step. A test opens a file through the scripted dialog, shows the table and
// acts on either side; Settle then runs the event loop until no refresh is pending, and only after
// that can rows be compared. The numbers follow from the layout: a block of 2048 bytes is an
// 8-byte header and 34 records of 60 bytes. Counted from 0, record r of block b starts at b * 2048
// + 8 + r * 60 and has slot b * 34 + r.
class RecordTableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        // The window has to be really shown: a widget inside a hidden window reports itself as not
        // visible, and the tests check the table's visibility.
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(form_->CallRecords().LoadTables({DATA_DIR}));
    }

    TRecordTable& Table() const { return form_->CallRecords().Table(); }
    TRecordRows& Rows() const { return *Table().Rows(); }
    TBytevisor& Grid() const { return *form_->Grid(); }
    QAction* Item(const char* name) const { return form_->Menus().Item(name); }
    void Open(const Bytes& bytes, const std::string& name = "calls.cdr") {
        WriteFile(dir_ / name, bytes);
        dialogs_.files.push_back(QString::fromStdString(dir_ / name));
        form_->ffnen1Click();
        Settle();
    }
    void ShowTable() {
        form_->Menus().Trigger(Item("RecordTable1"));
        ASSERT_TRUE(Table().isVisible());
        Settle();
    }
    // By default four blocks and a tail of 100 bytes, which is 136 records and a rest too short
    // for a block.
    static Bytes Sample(std::int64_t blocks = 4, std::uint64_t seed = 1) {
        cdrgen::GeneratorOptions options;
        options.blocks = blocks;
        options.seed = seed;
        options.tailBytes = 100;
        return cdrgen::GenerateFile(options);
    }
    void Settle() const {
        // These passes come first because a refresh that a waiting event has yet to ask for would
        // not count as pending.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QTRY_VERIFY(!Table().RefreshPending());
    }
    // The slots in row order show both which records passed the filter and how they are sorted, so
    // one comparison covers both.
    std::vector<std::int64_t> ShownSlots() const {
        std::vector<std::int64_t> shownSlots;
        for (std::int64_t row = 0; row < Table().ShownCount(); ++row)
            shownSlots.push_back(Table().SlotOfRow(row));
        return shownSlots;
    }
    // The text and the place to search are set before Return is pressed, since that key applies
    // them together.
    void Filter(const QString& text, int where = 0) {
        Table().FilterText()->setText(text);
        Table().FilterWhere()->setCurrentIndex(where);
        QTest::keyClick(Table().FilterText(), Qt::Key_Return);
        Settle();
    }

    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

} // namespace

TEST_F(RecordTableViewTest, TheCaretAndTheRowsFollowEachOther) {
    Open(Sample());
    EXPECT_FALSE(Table().isVisible()) << "hidden at start";
    ShowTable();
    EXPECT_TRUE(Item("RecordPanel1")->isEnabled());
    EXPECT_EQ(Table().ShownCount(), 4 * 34);
    EXPECT_EQ(Table().StatusText(),
              "Показано 136 из 136 записей; после последнего целого блока 100 байт");
    EXPECT_EQ(Rows().CurrentRow(), -1) << "the caret is in a header";

    // The caret into record 5 of block 2 selects its row; the header selects none.
    Grid().SetSelStart(2048 + 8 + 4 * 60 + 17);
    Settle();
    EXPECT_EQ(Rows().CurrentRow(), 34 + 4);
    EXPECT_TRUE(Rows().IsSelected(34 + 4));
    // What a screen reader is told of it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&Rows());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->text(QAccessible::Value)
                    .startsWith(QStringLiteral("Блок: 2, Запись: 5, Смещение: 2296, 1: ")))
        << reader->text(QAccessible::Value).toStdString();
    Grid().SetSelStart(2048 + 3);
    Settle();
    EXPECT_EQ(Rows().CurrentRow(), -1);
    EXPECT_TRUE(Rows().SelectedRows().empty());

    // A click on a row puts the caret on its record's first byte; Down goes on.
    Rows().setFocus();
    // Row 70 is 2 * 34 + 2, the third record of the third block, so the caret goes to 4096 + 8 +
    // 120 = 4224. Down then moves it by one record, to 4284.
    Rows().ClickRow(70, Qt::NoModifier);
    Settle();
    EXPECT_EQ(Grid().GetCursorPosition(), 2 * 2048 + 8 + 2 * 60);
    QTest::keyClick(&Rows(), Qt::Key_Down);
    Settle();
    EXPECT_EQ(Grid().GetCursorPosition(), 2 * 2048 + 8 + 3 * 60);
    EXPECT_EQ(Rows().CurrentRow(), 71);

    // Both docks at once; F11 hides the table again.
    form_->Menus().Trigger(Item("RecordPanel1"));
    EXPECT_TRUE(Table().isVisible());
    form_->Menus().Trigger(Item("RecordTable1"));
    EXPECT_FALSE(Table().isVisible());
}

TEST_F(RecordTableViewTest, EachTitleStandsOverItsColumnWhereverTheRowsScroll) {
    // 40 blocks make 1360 rows, far more than fit the small table set below, so the rows have to
    // scroll.
    Open(Sample(40));
    ShowTable();
    Table().resize(500, 300);
    Settle();
    Rows().SelectOnly(0);
    const auto titlesMatch = [&] {
        const QRect firstRow = Rows().CellRect(Rows().LeftCol(), Rows().TopRow());
        for (int column = 0; column < Rows().ColCount(); ++column) {
            const QRect cell = Rows().CellRect(column, Rows().TopRow());
            // An empty rectangle is a cell out of view. Columns between the fixed ones and LeftCol
            // are scrolled away, so they have no title on screen to compare.
            if (cell.isEmpty() || (column >= Rows().FixedCols() && column < Rows().LeftCol()))
                continue;
            SCOPED_TRACE(column);
            // The title under the middle of the cell is the column's, and the click sorts it.
            EXPECT_EQ(Rows().Titles()->logicalIndexAt(cell.center().x()), column);
            EXPECT_EQ(Rows().Titles()->sectionViewportPosition(column), cell.left());
        }
        // With no row in view the loop would skip its columns and check nothing; the returned
        // value makes that case fail.
        return firstRow.isValid();
    };
    EXPECT_TRUE(titlesMatch());
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(&Rows(), Qt::Key_Down);
    EXPECT_GT(Rows().TopRow(), 0);
    EXPECT_TRUE(titlesMatch());
    // Scrolls three columns out of view next to the fixed ones, which stay where they are.
    Rows().SetLeftCol(Rows().FixedCols() + 3);
    EXPECT_TRUE(titlesMatch());
    Rows().SetLeftCol(Rows().FixedCols());
    EXPECT_TRUE(titlesMatch());
}

TEST_F(RecordTableViewTest, FilterCancelSortAndReset) {
    Open(Sample(8, 3));
    ShowTable();
    const std::int64_t all = Table().ShownCount();
    Filter(QStringLiteral("kzn")); // letters of either case
    const std::vector<std::int64_t> kzn = ShownSlots();
    // The filter must keep some rows and drop others, or the comparisons with kzn below would
    // prove little.
    ASSERT_FALSE(kzn.empty());
    ASSERT_LT(static_cast<std::int64_t>(kzn.size()), all);
    EXPECT_EQ(Table().StatusText().left(9), "Показано ");
    EXPECT_TRUE(Table().StatusText().startsWith(
        QStringLiteral("Показано %1 из %2 записей").arg(kzn.size()).arg(all)));

    // A stopped filter leaves the table as it was.
    StoppingRunner stopping;
    // With 1 the runner stops the filter's work; with 0, set further down, the sorts run to their
    // end.
    stopping.stopAt = 1;
    Grid().SetWorkRunner(&stopping);
    Filter(QStringLiteral("0"));
    EXPECT_EQ(ShownSlots(), kzn);
    EXPECT_EQ(stopping.kinds.back(), bytegrid::WorkKind::Searching);

    // Sorting by field 4 through the runner: ascending, descending, file order again.
    stopping.stopAt = 0;
    // Block, record and offset fill columns 0 to 2, so field n is in column n + 2 and field 4 in
    // column 6.
    const auto field4 = [&] {
        std::vector<QString> texts;
        for (std::int64_t row = 0; row < Table().ShownCount(); ++row)
            texts.push_back(Table().RowText(row).split(QLatin1Char('\t'))[6]);
        return texts;
    };
    // The order is checked without Settle, so the sort has to be finished when the signal returns.
    emit Rows().Titles()->sectionClicked(6);
    EXPECT_EQ(stopping.kinds.back(), bytegrid::WorkKind::Sorting);
    std::vector<QString> sorted = field4();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(Rows().Titles()->sortIndicatorSection(), 6);
    emit Rows().Titles()->sectionClicked(6);
    sorted = field4();
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));
    emit Rows().Titles()->sectionClicked(6);
    // The third click drops the sort but keeps the filter: the same slots as before, in file
    // order.
    EXPECT_EQ(ShownSlots(), kzn);

    // Only the rows with problems, then a date range; Reset shows every row.
    Table().FilterText()->clear();
    // There is no day 40, so Return brings a message and the rows stay. The cleared filter text
    // does not take effect either.
    Table().FromDay()->setText(QStringLiteral("40/01"));
    QTest::keyClick(Table().FromDay(), Qt::Key_Return);
    ASSERT_EQ(dialogs_.messages.size(), 1u) << "a day that cannot be";
    EXPECT_EQ(ShownSlots(), kzn);
    Table().FromDay()->setText(QStringLiteral("01/06"));
    // The day and month may be parted by a slash or a dot; the two ends of the range use one each.
    Table().ToDay()->setText(QStringLiteral("30.06"));
    QTest::keyClick(Table().ToDay(), Qt::Key_Return);
    Settle();
    for (std::int64_t row = 0; row < Table().ShownCount(); ++row)
        EXPECT_TRUE(
            Table().RowText(row).split(QLatin1Char('\t'))[7].endsWith(QStringLiteral("/06")));
    Table().ResetFilter();
    EXPECT_EQ(Table().ShownCount(), all);
    EXPECT_TRUE(Table().FilterText()->text().isEmpty());
    // The runner is local to this test while the form lives on until the fixture is destroyed, so
    // the grid must let go of it here.
    Grid().SetWorkRunner(nullptr);
}

TEST_F(RecordTableViewTest, EditsUpdateTheRowsAndAFilterTestsTheChangedRecordAgain) {
    Open(Sample());
    Grid().SetReadOnly(false);
    ShowTable();
    const std::int64_t record = 2048 + 8 + 60; // block 2, record 2
    // An overwrite inside a record shows at once.
    Grid().ChangeByte(Grid().ReadByte(record + 1), 0xE9, 0, record + 1); // EBCDIC "Z"
    Settle();
    EXPECT_TRUE(Table().RowText(35).split(QLatin1Char('\t'))[4].startsWith(QLatin1Char('Z')));
    Grid().Undo();
    Settle();
    EXPECT_FALSE(Table().RowText(35).split(QLatin1Char('\t'))[4].startsWith(QLatin1Char('Z')));

    // With a filter on field 2, the changed record comes and goes.
    const QString code = Table().RowText(35).split(QLatin1Char('\t'))[4];
    Filter(code, 2);
    const std::int64_t shown = Table().ShownCount();
    Grid().ChangeByte(Grid().ReadByte(record + 1), 0xE9, 0, record + 1);
    Settle();
    EXPECT_EQ(Table().ShownCount(), shown - 1);
    Grid().Undo();
    Settle();
    EXPECT_EQ(Table().ShownCount(), shown);
    const std::vector<std::int64_t> shownSlots = ShownSlots();
    const auto back = std::find(shownSlots.begin(), shownSlots.end(), 35);
    ASSERT_NE(back, shownSlots.end());
    // In a filtered table the row number is the record's place among the shown slots, not the slot
    // itself.
    EXPECT_TRUE(Table().RowText(back - shownSlots.begin()).startsWith(QStringLiteral("2\t2\t")));

    // An insertion shifts the blocks: the rows follow the new layout.
    Table().ResetFilter();
    const Bytes bytes(60, 0x40);
    const QStringList first = Table().RowText(0).split(QLatin1Char('\t'));
    // Inserts one record's length right after the first header. The old first record becomes the
    // second, and the tail grows from 100 to 160 bytes, still short of a fifth block.
    Grid().InsertBuffer(bytes.data(), 60, 8);
    Settle();
    EXPECT_EQ(Table().StatusText(),
              "Показано 136 из 136 записей; после последнего целого блока 160 байт");
    // Only the 14 fields, columns 3 to 16, are compared: the record number and the offset have
    // changed with the move.
    EXPECT_EQ(Table().RowText(1).split(QLatin1Char('\t')).mid(3, 14), first.mid(3, 14));
}

TEST_F(RecordTableViewTest, CopyAndExportTheShownRows) {
    Open(Sample());
    ShowTable();
    Rows().setFocus();
    // The click takes row 2, Shift extends it to rows 2 to 4 and Ctrl adds row 10, four rows in
    // all.
    Rows().ClickRow(2, Qt::NoModifier);
    Rows().ClickRow(4, Qt::ShiftModifier);
    Rows().ClickRow(10, Qt::ControlModifier);
    QTest::keyClick(&Rows(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6) << "titles, four rows and the last line end";
    EXPECT_EQ(lines[0],
              "Блок\tЗапись\tСмещение\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\tПроблемы");
    // Offsets again count from the header: row 2 is at 8 + 2 * 60 = 128 and row 10 at 8 + 10 * 60
    // = 608.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1\t3\t128\t")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("1\t11\t608\t")));

    // The whole table as the converter writes the file, in CSV and in JSON Lines.
    for (const auto& [name, type, format] :
         {std::tuple{"rows.csv", 1, orvalo::RecordFormat::Csv},
          std::tuple{"rows.jsonl", 0, orvalo::RecordFormat::JsonLines},
          std::tuple{"rows", 1, orvalo::RecordFormat::JsonLines}}) {
        SCOPED_TRACE(name);
        dialogs_.saveFiles.push_back(QString::fromStdString(dir_ / name));
        // The name's ending outweighs the type chosen in the dialog: rows.csv is CSV although type
        // 1 is chosen. Only "rows", which has no ending, takes its format from the type, and 1
        // gives JSON Lines.
        dialogs_.saveType = type;
        Table().ExportRows();
        orvalo::ConversionSettings settings;
        settings.inputPath = dir_ / "calls.cdr";
        settings.outputPath = dir_ / "converted";
        settings.mode = 0;
        settings.format = format;
        ASSERT_TRUE(orvalo::RunConversion(settings).succeeded);
        // The converter's output for the same input is the reference, compared byte for byte.
        EXPECT_EQ(ReadFile(dir_ / name), ReadFile(dir_ / "converted"));
    }
    EXPECT_TRUE(dialogs_.messages.empty());

    // A filtered table exports its rows only; a folder cannot be written.
    Filter(QStringLiteral("KZN"), 2);
    dialogs_.saveFiles.push_back(QString::fromStdString(dir_ / "kzn.csv"));
    Table().ExportRows();
    // One line end for each shown row and one for the titles.
    const std::string csv = ReadText(dir_ / "kzn.csv");
    EXPECT_EQ(static_cast<std::int64_t>(std::count(csv.begin(), csv.end(), '\n')),
              Table().ShownCount() + 1);
    std::filesystem::create_directory(dir_ / "folder");
    dialogs_.saveFiles.push_back(QString::fromStdString(dir_ / "folder"));
    Table().ExportRows();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(
        dialogs_.messages[0].request.text.startsWith(QStringLiteral("Не могу записать файл")));
}

TEST_F(RecordTableViewTest, AFileOfNoCallRecords) {
    ShowTable();
    EXPECT_EQ(Table().StatusText(), "Нет целых блоков");
    // One byte short of a block, so there is no record to show.
    Open(RandomBytes(2047, 4));
    EXPECT_EQ(Table().ShownCount(), 0);
    EXPECT_EQ(Table().StatusText(), "Нет целых блоков");
    Open(RandomBytes(5000, 4), "random.bin"); // two blocks of anything: rows of nonsense
    // 5000 bytes are two blocks of 2048 and a rest of 904, which gives 2 * 34 rows.
    EXPECT_EQ(Table().ShownCount(), 68);
    Filter(QStringLiteral("1"));
    EXPECT_TRUE(dialogs_.messages.empty());
    // Even a row of nonsense has its full set of columns: three for the place, 14 fields and the
    // problems.
    EXPECT_EQ(Table().RowText(0).split(QLatin1Char('\t')).size(), 18);
}
