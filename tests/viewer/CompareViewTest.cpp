// The viewer comparing its document with a second file side by side, driven through the window
// with scripted dialogs.

#include "CallRecordCommands.h"
#include "CallRecordGenerator.h"
#include "CompareCommands.h"
#include "MenuTable.h"
#include "RecordPanel.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"
#include "TestFiles.h"
#include "sample1.h"

#include <QAction>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Each test starts with a.bin open in a shown window and b.bin ready beside it. b_ is a_ with five
// bytes changed and ten added, so the expected counts can be worked out by hand: a_ has 5000
// bytes, b_ 5010.
class CompareViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        form_->resize(1200, 500);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        a_ = RandomBytes(5000, 2);
        b_ = a_;
        // Flipping a bit guarantees a difference at these offsets. They make the runs 0, 100 to
        // 102 and 4999; the tail added below starts at 5000 and joins the last run, which gives 1
        // + 3 + 11 = 15 bytes in 3 places.
        for (const std::size_t at : {std::size_t{0}, std::size_t{100}, std::size_t{101},
                                     std::size_t{102}, std::size_t{4999}})
            b_[at] ^= 0x20;
        b_.insert(b_.end(), 10, 0x33); // a longer second file
        WriteFile(dir_ / "a.bin", a_);
        WriteFile(dir_ / "b.bin", b_);
        dialogs_.files.push_back(QString::fromStdString(dir_ / "a.bin"));
        form_->ffnen1Click();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    CompareCommands& Comparison() const { return form_->Comparison(); }
    TBytevisor& Grid() const { return *form_->Grid(); }
    // Dereferenced without a check, so call it only while a comparison is on, after Compare() has
    // returned true.
    TBytevisor& Second() const { return *Comparison().Second(); }
    // The name is fixed: a test that wants another second file rewrites b.bin first and calls this
    // again, even with a comparison already on.
    bool Compare() {
        dialogs_.files.push_back(QString::fromStdString(dir_ / "b.bin"));
        form_->Menus().Trigger(form_->Menus().Item("Compare1"));
        Settle();
        return Comparison().Comparing();
    }

    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
    Bytes a_;
    Bytes b_;
};

} // namespace

TEST_F(CompareViewTest, BothGridsMoveTogetherAndEndingLeavesTheDocument) {
    ASSERT_TRUE(Compare());
    EXPECT_TRUE(Second().ReadOnly());
    EXPECT_EQ(Second().DataSize(), 5010);
    EXPECT_TRUE(form_->windowTitle().endsWith(QStringLiteral(" - сравнение с [") +
                                              QString::fromStdString(dir_ / "b.bin") + "]"))
        << form_->windowTitle().toStdString();
    // 0, 100 to 102, and 4999 with the longer file's ten more bytes.
    EXPECT_EQ(Comparison().StatusText(), "Различий: 15 байт в 3 местах");
    EXPECT_EQ(Second().BytesPerLine(), Grid().BytesPerLine());

    Grid().Seek(2000, 0, true);
    Settle();
    EXPECT_EQ(Second().GetCursorPosition(), 2000);
    Grid().SetTopRow(40);
    Settle();
    EXPECT_EQ(Second().TopRow(), 40);
    Second().Seek(3000, 0, true); // the second grid leads as well
    Settle();
    EXPECT_EQ(Grid().GetCursorPosition(), 3000);

    form_->Menus().Trigger(form_->Menus().Item("EndCompare1"));
    Settle();
    EXPECT_FALSE(Comparison().Comparing());
    EXPECT_EQ(form_->windowTitle(),
              "Редактируемый файл - [" + QString::fromStdString(dir_ / "a.bin") + "]");
    std::int64_t count = Grid().DataSize();
    EXPECT_EQ(Grid().BufferFromFile(0, count), a_);
    EXPECT_FALSE(Grid().Modified());
    EXPECT_TRUE(Grid().isVisible());
}

TEST_F(CompareViewTest, NextAndPreviousDifferenceByKeys) {
    ASSERT_TRUE(Compare());
    Grid().setFocus();
    const auto key = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&Grid(), Qt::Key_F6, modifiers);
        Settle();
        return Grid().GetCursorPosition();
    };
    EXPECT_EQ(key(Qt::ControlModifier), 100);
    EXPECT_EQ(Second().GetCursorPosition(), 100);
    // Offsets 101 and 102 belong to the difference at 100, so the next step passes over them.
    // Going back from 4999 likewise lands on the run's start, 100, and not on 102.
    EXPECT_EQ(key(Qt::ControlModifier), 4999) << "the last byte, with the tail after it";
    EXPECT_EQ(key(Qt::ControlModifier), 4999);
    EXPECT_EQ(Comparison().StatusText(), "Различий больше нет");
    EXPECT_EQ(key(Qt::ControlModifier | Qt::ShiftModifier), 100);
    EXPECT_EQ(key(Qt::ControlModifier | Qt::ShiftModifier), 0) << "the first byte";
    EXPECT_EQ(key(Qt::ControlModifier | Qt::ShiftModifier), 0);
    EXPECT_EQ(Comparison().StatusText(), "Различий больше нет");

    // A tail of its own: the same bytes up to the shorter file's end.
    WriteFile(dir_ / "b.bin", [&] {
        // 5007 bytes, the first 5000 equal to a.bin: the one difference is 5000 to 5006.
        Bytes longer = a_;
        longer.insert(longer.end(), 7, 0x44);
        return longer;
    }());
    ASSERT_TRUE(Compare());
    EXPECT_EQ(Comparison().StatusText(), "Различий: 7 байт в 1 местах");
    // a.bin ends at 4999, so offset 5000 exists in the second grid alone and the key's own result
    // is not used.
    key(Qt::ControlModifier);
    EXPECT_EQ(Second().GetCursorPosition(), 5000) << "in the longer file";
}

TEST_F(CompareViewTest, TheCountStopsAndFollowsEdits) {
    StoppingRunner stopping;
    // Stops the work at its first step; 0 further down lets it run to the end. A stopped count
    // leaves the comparison itself on.
    stopping.stopAt = 1;
    Grid().SetWorkRunner(&stopping);
    ASSERT_TRUE(Compare());
    EXPECT_EQ(Comparison().StatusText(), "Различия не подсчитаны");
    stopping.stopAt = 0;
    Comparison().Count();
    EXPECT_EQ(Comparison().StatusText(), "Различий: 15 байт в 3 местах");

    // Typing B's bytes at 100 to 102 takes one difference away.
    Grid().SetReadOnly(false);
    // Each call passes the byte now in the document and b.bin's byte for the same offset. The run
    // of three goes: 15 - 3 = 12 bytes, 2 places left.
    for (std::int64_t at = 100; at <= 102; ++at)
        Grid().ChangeByte(Grid().ReadByte(at), b_[static_cast<std::size_t>(at)], 0, at);
    // The recount need not be done when the loop ends, so the text is polled for up to three
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(Comparison().StatusText(),
                              QStringLiteral("Различий: 12 байт в 2 местах"), 3000);
    // The runner is a local and the grid outlives it, so the pointer is taken back before the test
    // returns.
    Grid().SetWorkRunner(nullptr);
}

TEST_F(CompareViewTest, TheRecordPanelShowsTheSecondFilesRecord) {
    ASSERT_TRUE(form_->CallRecords().LoadTables({DATA_DIR}));
    cdrgen::GeneratorOptions options;
    options.blocks = 2;
    Bytes calls = cdrgen::GenerateFile(options);
    Bytes changed = calls;
    const std::size_t record = 8 + 60; // block 1, record 2
    changed[record + 27] = 0xF0;       // field 5's day: "0?" in EBCDIC
    changed[record + 28] = 0xF1;
    // Had the generated day already been 01, the two files would be equal here and the test would
    // prove nothing.
    ASSERT_NE(calls[record + 27] * 256 + calls[record + 28], 0xF0F1) << "the day is new";
    WriteFile(dir_ / "calls.cdr", calls);
    WriteFile(dir_ / "b.bin", changed);
    dialogs_.files.push_back(QString::fromStdString(dir_ / "calls.cdr"));
    form_->ffnen1Click();
    form_->Menus().Trigger(form_->Menus().Item("RecordPanel1"));
    ASSERT_TRUE(Compare());
    // Offset 96, the second byte of the day: a caret inside a record is enough for the panel to
    // show that record.
    Grid().Seek(static_cast<std::int64_t>(record + 28), 0, true);
    TRecordPanel& panel = form_->CallRecords().Panel();
    QTRY_VERIFY(!panel.RefreshPending());
    Settle();
    EXPECT_TRUE(panel.SecondText(5).startsWith(QStringLiteral("01/")))
        << panel.SecondText(5).toStdString();
    EXPECT_TRUE(panel.FieldDiffers(5));
    EXPECT_FALSE(panel.FieldDiffers(4));
    EXPECT_EQ(panel.SecondText(4), panel.Fields()->item(3, 5)->text()) << "the same field";

    form_->Menus().Trigger(form_->Menus().Item("EndCompare1"));
    Settle();
    EXPECT_FALSE(panel.FieldDiffers(5));
}
