/*
 * Exercises the grid widget as a document: loading, display cells, edits, undo records, saving
 * with backups, notifications and the life of its working copy. Most tests use a fixture that
 * makes a fresh grid with an empty document in a temporary folder, then go through Load and Change
 * to reach the state they check. Source files are read back from disk to tell changes in the
 * document from changes in the file. State notifications are partly queued, so tests that count
 * them must run the event loop first.
 */
#include "Bytevisor.h"

#include "TestFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// The cast keeps the low eight bits, so the values repeat after 256 bytes. Neighbours always
// differ by 7 modulo 256, which makes a shift by one visible.
Bytes Sequence(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

class BytevisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid_ = std::make_unique<TBytevisor>(nullptr, dir_.Path());
        grid_->resize(800, 400);
        grid_->CreateEmptyFile(QStringLiteral("Untitled"));
    }

    QString Path(const std::string& name) const { return QString::fromStdString(dir_ / name); }

    // Uses EXPECT_TRUE because the ASSERT forms need a function that returns nothing. The returned
    // path lets a test save over the same file.
    QString Load(const std::string& name, const Bytes& bytes) {
        WriteFile(dir_ / name, bytes);
        EXPECT_TRUE(grid_->LoadFromFile(Path(name)));
        return Path(name);
    }

    // Types a new value over a byte, as the keyboard does.
    void Change(std::int64_t offset, std::uint8_t value) {
        // The row is worked out from the current line width, so the helper still fits after
        // SetBytesPerLine.
        grid_->ChangeByte(grid_->ReadByte(offset), value, offset / grid_->BytesPerLine(), offset);
    }

    // Declared before the grid so that it is destroyed after it: the folder must still be there
    // when the grid cleans up its working copy.
    TempDir dir_;
    std::unique_ptr<TBytevisor> grid_;
};

} // namespace

TEST_F(BytevisorTest, NewDocumentState) {
    EXPECT_EQ(grid_->DataSize(), 0);
    EXPECT_TRUE(grid_->ReadOnly());
    EXPECT_FALSE(grid_->Modified());
    EXPECT_EQ(grid_->FileName(), "Untitled");
    EXPECT_FALSE(grid_->CanUndo());
    EXPECT_EQ(grid_->UndoDescription(), "No Undo");
    // Even an empty document has one row, so there is a cell for the caret.
    EXPECT_EQ(grid_->RowCount(), 1);
    // 2 fixed columns, 32 digit columns for 16 bytes, 1 separator and 16 character columns make
    // 51.
    EXPECT_EQ(grid_->ColCount(), 51);
    EXPECT_EQ(grid_->FixedCols(), 2);
    EXPECT_EQ(grid_->BytesPerLine(), 16);
    EXPECT_EQ(grid_->BytesPerColumn(), 2);
    EXPECT_EQ(grid_->OffsetDisplay(), bytegrid::odHex);
    EXPECT_EQ(grid_->OffsetSeparator(), ':');
    EXPECT_EQ(grid_->CaretStyle(), csFull);
    EXPECT_TRUE(grid_->FocusFrame());
    EXPECT_TRUE(grid_->ShowMarkerColumn());
    EXPECT_FALSE(grid_->OEMTranslate());
    EXPECT_TRUE(grid_->CreateBackup);
    EXPECT_EQ(grid_->BackupExtension, ".bak");
    EXPECT_EQ(grid_->OffsetChars(), 4);
    EXPECT_GT(grid_->CharWidth(), 0);
    EXPECT_EQ(grid_->GridLineWidth(), 0);
    for (int marker : grid_->Markers())
        EXPECT_EQ(marker, -1);
    // An output argument: CellText stores the offset belonging to the cell in it.
    std::int64_t offset = -1;
    EXPECT_EQ(grid_->CellText(0, 0, offset), "0x0:");
    EXPECT_FALSE(std::filesystem::exists(grid_->WorkingFileName())) << "created only when needed";
}

TEST_F(BytevisorTest, ColumnWidthsAndOffsetColumn) {
    Load("doc.bin", Sequence(1000));
    const int w = grid_->CharWidth();
    // Six characters are "0x", three hex digits and the colon. In decimal below it is four digits
    // and the colon, with shorter offsets padded by zeros.
    EXPECT_EQ(grid_->OffsetChars(), 6);
    EXPECT_EQ(grid_->ColWidth(0), 6 * w);
    EXPECT_EQ(grid_->ColWidth(1), w);
    // Digits start at column 2, two to a byte, so a group of two bytes fills columns 2 to 5. The
    // last column of the group is twice as wide and forms the gap. With one byte to a group the
    // gap moves to column 3.
    EXPECT_EQ(grid_->ColWidth(5), 2 * w);
    EXPECT_EQ(grid_->ColWidth(6), w);
    // 1000 / 16 = 62.5, and the unfinished line needs a row too.
    EXPECT_EQ(grid_->RowCount(), 63);
    grid_->SetBytesPerColumn(1);
    EXPECT_EQ(grid_->ColWidth(3), 2 * w);
    EXPECT_EQ(grid_->ColWidth(4), w);
    grid_->SetOffsetDisplay(bytegrid::odDec);
    EXPECT_EQ(grid_->OffsetChars(), 5);
    std::int64_t offset = 0;
    EXPECT_EQ(grid_->CellText(0, 1, offset), "0016:");
    // The hidden marker column keeps its place with width 0, so column numbers do not shift: 2 +
    // 512 + 1 + 256 = 771 below still counts it.
    grid_->SetShowMarkerColumn(false);
    EXPECT_EQ(grid_->ColWidth(1), 0);
    EXPECT_THROW(grid_->SetBytesPerLine(0), std::invalid_argument);
    EXPECT_THROW(grid_->SetBytesPerLine(257), std::invalid_argument);
    grid_->SetBytesPerLine(256);
    EXPECT_EQ(grid_->ColCount(), 771);
    EXPECT_EQ(grid_->RowCount(), 4);
}

TEST_F(BytevisorTest, CellTextAndDisplayCharacters) {
    Bytes bytes(32);
    bytes[0] = 0x4A;
    bytes[1] = 0x1F;
    bytes[2] = 0x80; // "А" in code page 866, "Ђ" in 1251
    bytes[3] = 0xC0; // "А" in 1251
    Load("doc.bin", bytes);
    std::int64_t offset = -1;
    // One byte takes two cells, the high digit of 0x4A in column 2 and the low one in column 3,
    // both with offset 0.
    EXPECT_EQ(grid_->CellText(2, 0, offset), "4");
    EXPECT_EQ(grid_->CellText(3, 0, offset), "A");
    EXPECT_EQ(offset, 0);
    const int chars = grid_->Layout().FirstCharColumn();
    EXPECT_EQ(grid_->CellText(chars, 0, offset), "J");
    EXPECT_EQ(grid_->CellText(chars + 1, 0, offset), ".");
    EXPECT_EQ(grid_->CellText(chars + 2, 0, offset), "Ђ");
    EXPECT_EQ(grid_->CellText(chars + 3, 0, offset), "А");
    // The separator shows only a blank but still reports an offset, that of its row's first byte.
    EXPECT_EQ(grid_->CellText(grid_->Layout().SeparatorColumn(), 1, offset), " ");
    EXPECT_EQ(offset, 16);
    // Only the character side changes its code page. Control bytes stay dots under either setting.
    grid_->SetOEMTranslate(true);
    EXPECT_EQ(grid_->CellText(chars + 1, 0, offset), ".");
    EXPECT_EQ(grid_->CellText(chars + 2, 0, offset), "А");
    for (int b = 0; b < 0x20; ++b) {
        EXPECT_EQ(grid_->GetDisplayChar(static_cast<std::uint8_t>(b)), '.');
    }
}

TEST_F(BytevisorTest, LoadingCopiesAndKeepsTheReadOnlyFact) {
    const Bytes bytes = Sequence(5000);
    const QString path = Load("doc.bin", bytes);
    EXPECT_EQ(grid_->DataSize(), 5000);
    EXPECT_FALSE(grid_->ReadOnly());
    EXPECT_EQ(grid_->FileName(), path);
    EXPECT_EQ(grid_->Col(), 2);
    EXPECT_EQ(grid_->Row(), 0);

    // Taking the write permission away must show up as ReadOnly, yet the document can still be
    // edited, because edits never go to the source file.
    WriteFile(dir_ / "locked.bin", bytes);
    ::chmod((dir_ / "locked.bin").c_str(), 0444);
    ASSERT_TRUE(grid_->LoadFromFile(Path("locked.bin")));
    EXPECT_TRUE(grid_->ReadOnly());
    Change(0, 0xEE); // the working copy is writable all the same
    EXPECT_EQ(grid_->ReadByte(0), 0xEE);
    EXPECT_EQ(ReadFile(dir_ / "locked.bin"), bytes);
}

TEST_F(BytevisorTest, FailedLoadEmptiesTheDocumentAndKeepsTheName) {
    const QString path = Load("doc.bin", Sequence(100));
    // An unsaved change does not protect the old document: the failed load below still empties it.
    Change(3, 0);
    EXPECT_FALSE(grid_->LoadFromFile(Path("absent.bin")));
    EXPECT_EQ(grid_->DataSize(), 0);
    EXPECT_TRUE(grid_->ReadOnly());
    EXPECT_EQ(grid_->FileName(), path);
    EXPECT_EQ(grid_->RowCount(), 1);

    WriteFile(dir_ / "huge.bin", Bytes{});
    // Extends the file without writing data, so a size above 4 GiB costs little. An offset or size
    // cut to 32 bits would show up as 10.
    ASSERT_EQ(::truncate((dir_ / "huge.bin").c_str(), (1LL << 32) + 10), 0);
    EXPECT_TRUE(grid_->LoadFromFile(Path("huge.bin"))) << "no limit but the file system's";
    EXPECT_EQ(grid_->DataSize(), (1LL << 32) + 10);
}

TEST_F(BytevisorTest, SaveWithAndWithoutBackup) {
    const Bytes original = Sequence(300);
    const QString path = Load("data.bin", original);
    WriteFile(dir_ / "data.bak", std::string("older backup"));

    // Nothing has changed, so the older backup must not be overwritten by a copy of the same data.
    ASSERT_TRUE(grid_->SaveToFile(path));
    EXPECT_EQ(ReadText(dir_ / "data.bak"), "older backup") << "unmodified: no backup";

    Change(10, 0xAA);
    ASSERT_TRUE(grid_->Modified());
    // The backup takes the file's contents from before this save and replaces the older one. A
    // successful save also clears the undo history and the change marks.
    ASSERT_TRUE(grid_->SaveToFile(path));
    EXPECT_EQ(ReadFile(dir_ / "data.bak"), original) << "modified over its own file: backup first";
    EXPECT_EQ(ReadFile(dir_ / "data.bin")[10], 0xAA);
    EXPECT_FALSE(grid_->Modified());
    EXPECT_FALSE(grid_->CanUndo());
    EXPECT_EQ(grid_->UndoDescription(), "No Undo");
    EXPECT_FALSE(grid_->IsChanged(10));

    Change(11, 0xBB);
    // Saving under another name makes that name the document's own, so a later save to it counts
    // as saving over its own file.
    ASSERT_TRUE(grid_->SaveToFile(Path("other.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other.bak")) << "another name: never a backup";
    EXPECT_EQ(grid_->FileName(), Path("other.dat"));
    EXPECT_FALSE(grid_->ReadOnly());
}

TEST_F(BytevisorTest, FailedSaveChangesNothing) {
    const QString path = Load("data.bin", Sequence(300));
    Change(1, 0x11);
    // Marks, history and name may be reset only after the write has succeeded; otherwise a failed
    // save would make unsaved work look saved.
    EXPECT_FALSE(grid_->SaveToFile(Path("no-such-folder/x.bin")));
    EXPECT_TRUE(grid_->Modified());
    EXPECT_TRUE(grid_->CanUndo());
    EXPECT_TRUE(grid_->IsChanged(1));
    EXPECT_EQ(grid_->FileName(), path);
    // A backup that cannot be made stops the save before the target is touched.
    std::filesystem::create_directory(dir_ / "data.bak");
    // A folder with something in it cannot simply be replaced by a file, so making the backup has
    // to fail.
    WriteFile(dir_ / "data.bak/blocker", std::string("x"));
    EXPECT_FALSE(grid_->SaveToFile(path));
    EXPECT_EQ(ReadFile(dir_ / "data.bin"), Sequence(300));
}

TEST_F(BytevisorTest, BackupNames) {
    // Only the last extension of the file name is replaced: "a.b.c" becomes "a.b.old". A dot in a
    // folder name does not count.
    EXPECT_EQ(BackupFileName("/d/data.bin", ".bak"), "/d/data.bak");
    EXPECT_EQ(BackupFileName("/d/data", ".bak"), "/d/data.bak");
    EXPECT_EQ(BackupFileName("/d.x/data", ".bak"), "/d.x/data.bak");
    EXPECT_EQ(BackupFileName("/d/a.b.c", ".old"), "/d/a.b.old");
}

TEST_F(BytevisorTest, BufferFromFileClampsAndRefusesOutsideTheData) {
    Load("doc.bin", Sequence(100));
    // Goes in as the wanted number of bytes and comes back as the number delivered: from 98 only
    // two of the ten exist. A start at the size itself is refused, not answered with an empty
    // buffer.
    std::int64_t count = 10;
    const Bytes buffer = grid_->BufferFromFile(98, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buffer, (Bytes{Sequence(100)[98], Sequence(100)[99]}));
    try {
        (void)grid_->BufferFromFile(100, count);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid BufferFromFile argument");
    }
    EXPECT_THROW((void)grid_->BufferFromFile(-1, count), std::invalid_argument);
}

TEST_F(BytevisorTest, NotificationsAreDeferredExceptResetUndo) {
    Load("doc.bin", Sequence(100));
    // Delivers what loading has queued before the spy is attached; otherwise those calls would be
    // counted below.
    QCoreApplication::processEvents();
    QSignalSpy spy(grid_.get(), &TBytevisor::OnStateChanged);
    grid_->NotifyStateChanged();
    grid_->NotifyStateChanged();
    EXPECT_EQ(spy.count(), 0) << "deferred until the event loop runs";
    // This call overtakes the two queued ones, which are still delivered afterwards and not
    // merged: 1 + 2 = 3.
    grid_->ResetUndo();
    EXPECT_EQ(spy.count(), 1) << "ResetUndo calls at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 3) << "one call per queued notification";
    EXPECT_EQ(spy.at(1).at(0).value<TBytevisor*>(), grid_.get());
}

TEST_F(BytevisorTest, ChangeByteRecordsMarksAndWritesThroughTheWindow) {
    Load("doc.bin", Sequence(200000));
    const std::int64_t offset =
        65535 - 3; // in the last row of the window filled for row 32768 / 16
    // Reading a cell of row 2048 fills the window, and the assertion below makes sure that it
    // starts at 0 and so holds the offset about to change. Without this the check of WindowByte
    // would not test an update of data already held.
    std::int64_t ignored = 0;
    (void)grid_->CellText(2, 32768 / 16, ignored);
    ASSERT_EQ(grid_->WindowStart(), 0);
    Change(offset, 0x5A);
    EXPECT_EQ(grid_->WindowByte(offset), 0x5A) << "shown with its new value at once";
    EXPECT_EQ(grid_->ReadByte(offset), 0x5A);
    EXPECT_TRUE(grid_->IsChanged(offset));
    EXPECT_FALSE(grid_->IsChanged(offset - 1));
    EXPECT_TRUE(grid_->Modified());
    EXPECT_EQ(grid_->UndoDescription(), "Byte changed");
    EXPECT_EQ(grid_->UndoCount(), 1);

    Change(offset, 0x5A); // the same value again: no record
    EXPECT_EQ(grid_->UndoCount(), 1);

    // Inverting a byte always gives a different value, so each pass adds a record: 121 in total,
    // of which 100 are kept.
    for (int i = 0; i < 120; ++i)
        Change(i, static_cast<std::uint8_t>(~grid_->ReadByte(i)));
    EXPECT_EQ(grid_->UndoCount(), 100);
}

TEST_F(BytevisorTest, EmptyDocumentRefusesChangesButAllowsInsertAndAppend) {
    QCoreApplication::processEvents();
    QSignalSpy spy(grid_.get(), &TBytevisor::OnStateChanged);
    // There is no byte to change, so the call returns false and records nothing. An append is
    // allowed on the same empty document just below.
    EXPECT_FALSE(grid_->PrepareChange(UndoKind::ByteChanged, 0, 1, 0));
    EXPECT_FALSE(grid_->CanUndo());
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1) << "notified even when refused";

    ASSERT_TRUE(grid_->PrepareChange(UndoKind::BufferAppended, 0, 3, 0));
    const std::uint8_t data[] = {1, 2, 3};
    // The raw calls only move bytes; the record comes from PrepareChange, which must therefore be
    // called first. Inserting {1, 2} at 1 turns 1 2 3 into 1 1 2 2 3, and the removal then takes
    // out offsets 1 and 2.
    grid_->AppendRaw(data, 3);
    EXPECT_EQ(grid_->DataSize(), 3);
    EXPECT_EQ(grid_->UndoDescription(), "Append buffer");
    EXPECT_TRUE(grid_->Modified());
    grid_->InsertRaw(data, 2, 1);
    std::int64_t count = 10;
    EXPECT_EQ(grid_->BufferFromFile(0, count), (Bytes{1, 1, 2, 2, 3}));
    grid_->RemoveRange(1, 3, 2, 0);
    // Set again because the previous call wrote the delivered number, 5, into it.
    count = 10;
    EXPECT_EQ(grid_->BufferFromFile(0, count), (Bytes{1, 2, 3}));
    EXPECT_EQ(grid_->UndoCount(), 1) << "no record of its own";
}

TEST_F(BytevisorTest, BytesPerLineKeepsCaretAndSelection) {
    Load("doc.bin", Sequence(1000));
    grid_->SetSelStart(40);
    grid_->SetSelEnd(45);
    // Offset 40 moves from row 2 to row 5 (5 * 7 = 35, and 5 more). Caret and selection must be
    // kept as offsets, since their old cells now show other bytes.
    grid_->SetBytesPerLine(7);
    EXPECT_EQ(grid_->CellToOffset(grid_->Col(), grid_->Row()).offset, 40);
    EXPECT_EQ(grid_->SelFirst(), 40);
    EXPECT_EQ(grid_->SelLast(), 45);
    EXPECT_EQ(grid_->SelAnchor(), 40);
    EXPECT_EQ(grid_->GetSelEnd(), 45);
    EXPECT_EQ(grid_->SelCount(), 6);
}

TEST(BytevisorLifeTest, DestructionRemovesTheWorkingCopy) {
    TempDir dir;
    WriteFile(dir / "doc.bin", Sequence(10));
    std::string working;
    {
        // The inner block ends the grid's life while the folder still exists, so a missing file
        // afterwards is the grid's doing and not the folder's removal. The name is copied out
        // first because the grid cannot be asked later.
        TBytevisor grid(nullptr, dir.Path());
        grid.CreateEmptyFile(QStringLiteral("Untitled"));
        ASSERT_TRUE(grid.LoadFromFile(QString::fromStdString(dir / "doc.bin")));
        working = grid.WorkingFileName();
        EXPECT_FALSE(std::filesystem::exists(working)) << "nothing typed, nothing kept";
        grid.ChangeByte(grid.ReadByte(0), 0x55, 0, 0);
        EXPECT_TRUE(std::filesystem::exists(working));
    }
    EXPECT_FALSE(std::filesystem::exists(working));
}
