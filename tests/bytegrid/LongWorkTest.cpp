// Long work stopped by the user: every command leaves the document, its undo and redo records,
// the change marks, the caret and the files on disk exactly as they were.

#include "GridFixture.h"
#include "StoppingRunner.h"

#include <functional>
#include <set>

using namespace testing_support;
using bytegrid::UndoKind;

namespace {

// All that a stopped command must leave as it was.
struct GridState {
    Bytes bytes;
    std::vector<bool> marks;
    Caret caret;
    std::int32_t selFirst, selLast, selAnchor;
    bool modified, canUndo, canRedo;
    int undoCount;
    QString undoDescription;
    friend bool operator==(const GridState&, const GridState&) = default;
    friend std::ostream& operator<<(std::ostream& out, const GridState& s) {
        return out << "size " << s.bytes.size() << " marks "
                   << std::count(s.marks.begin(), s.marks.end(), true) << " caret " << s.caret
                   << " sel " << s.selFirst << ".." << s.selLast << " anchor " << s.selAnchor
                   << (s.modified ? " modified" : "") << (s.canUndo ? " undo " : " no undo ")
                   << s.undoCount << ' ' << s.undoDescription.toStdString()
                   << (s.canRedo ? " redo" : "");
    }
};

std::set<std::string> FolderListing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

constexpr std::size_t MiB = std::size_t{1} << 20;

} // namespace

class LongWorkTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        grid_->SetWorkRunner(&runner_);
        Load(RandomBytes(3 * MiB + MiB / 2, 7));
        // A byte change and an insertion before: undo records and change marks to keep.
        Change(50, 0x41);
        const Bytes small(300, 0x11);
        grid_->SetSelStart(1000);
        grid_->InsertBuffer(small.data(), static_cast<std::int32_t>(small.size()), 1000);
    }

    GridState State() const {
        GridState state{Contents(),
                        {},
                        CaretNow(),
                        grid_->SelFirst(),
                        grid_->SelLast(),
                        grid_->SelAnchor(),
                        grid_->Modified(),
                        grid_->CanUndo(),
                        grid_->CanRedo(),
                        grid_->UndoCount(),
                        grid_->UndoDescription()};
        for (std::int32_t i = 0; i < grid_->DataSize(); ++i)
            state.marks.push_back(grid_->IsChanged(i));
        return state;
    }
    void Change(std::int32_t offset, std::uint8_t value) {
        grid_->ChangeByte(grid_->ReadByte(offset), value, offset / grid_->BytesPerLine(), offset);
    }
    void Select(std::int32_t first, std::int32_t last) {
        grid_->SetSelStart(first);
        grid_->SetSelEnd(last);
    }

    StoppingRunner runner_;
};

TEST_F(LongWorkTest, AStoppedMoveLeavesEverythingAsItWas) {
    const Bytes big = RandomBytes(2 * MiB, 9);
    const Bytes few(10, 0x22);
    const auto count = [](const Bytes& bytes) {
        return static_cast<std::int32_t>(bytes.size());
    };
    struct Case {
        const char* name;
        std::function<void()> before; // run to its end first
        std::function<void()> command;
    };
    const auto nothing = [] {
    };
    const auto selectRun = [&] {
        Select(100, static_cast<std::int32_t>(MiB));
    };
    const auto selectFew = [&] {
        Select(5, 100);
    };
    const auto selectMany = [&] {
        Select(5, static_cast<std::int32_t>(2 * MiB));
    };
    const auto deleteSelection = [&] {
        grid_->DeleteSelection();
    };
    const auto insertBig = [&] {
        grid_->InsertBuffer(big.data(), count(big), 10);
    };
    const auto replaceByBig = [&] {
        grid_->ReplaceSelection(big.data(), count(big));
    };
    const auto replaceByFew = [&] {
        grid_->ReplaceSelection(few.data(), count(few));
    };
    const auto undo = [&] {
        grid_->Undo();
    };
    const auto redo = [&] {
        grid_->Redo();
    };
    const auto then = [](std::vector<std::function<void()>> steps) {
        return [steps] {
            for (const auto& step : steps)
                step();
        };
    };
    const Case cases[] = {
        {"delete", selectRun, deleteSelection},
        {"insert", nothing, insertBig},
        {"replace growing", selectFew, replaceByBig},
        {"replace shrinking", selectMany, replaceByFew},
        {"append", nothing,
         [&] {
             grid_->AppendBuffer(big.data(), count(big));
         }},
        {"undo of a deletion", then({selectRun, deleteSelection}), undo},
        {"undo of an insertion", insertBig, undo},
        {"undo of a growing replacement", then({selectFew, replaceByBig}), undo},
        {"undo of a shrinking replacement", then({selectMany, replaceByFew}), undo},
        {"redo of a deletion", then({selectRun, deleteSelection, undo}), redo},
        {"redo of an insertion", then({insertBig, undo}), redo},
        {"redo of a replacement", then({selectMany, replaceByFew, undo}), redo},
    };
    const auto fresh = [&](const Case& c) {
        TearDown();
        SetUp();
        c.before();
    };
    for (const Case& c : cases) {
        // Stopped at the first report, half-way and at the last.
        fresh(c);
        runner_.reports = 0;
        c.command();
        const int reports = runner_.reports;
        ASSERT_GE(reports, 2) << c.name;
        for (const int stopAt : {1, (reports + 1) / 2, reports}) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at report " + std::to_string(stopAt) +
                         " of " + std::to_string(reports));
            fresh(c);
            const GridState before = State();
            runner_.stopAt = stopAt;
            c.command();
            runner_.stopAt = 0;
            EXPECT_TRUE(grid_->WorkStopped());
            EXPECT_EQ(State(), before);
            // The undo record underneath is whole: undoing it still works.
            const bool couldRedo = grid_->CanRedo();
            grid_->Undo();
            grid_->Redo();
            EXPECT_EQ(Contents(), before.bytes);
            EXPECT_EQ(grid_->CanRedo(), couldRedo);
        }
    }
}

TEST_F(LongWorkTest, AStoppedChangeKeepsAFullUndoRecord) {
    for (int i = 0; i < bytegrid::UndoLimit; ++i)
        Change(i, static_cast<std::uint8_t>(~grid_->ReadByte(i)));
    ASSERT_EQ(grid_->UndoCount(), bytegrid::UndoLimit);
    const GridState before = State();
    runner_.stopAt = 1;
    Select(0, static_cast<std::int32_t>(2 * MiB));
    const GridState selected = State();
    grid_->DeleteSelection();
    EXPECT_TRUE(State() == selected);
    EXPECT_EQ(grid_->UndoCount(), bytegrid::UndoLimit) << "the oldest record is kept";
    EXPECT_EQ(before.bytes, selected.bytes);
}

TEST_F(LongWorkTest, AStoppedLoadKeepsTheDocument) {
    WriteFile(dir_ / "other.bin", RandomBytes(1000, 3));
    const GridState before = State();
    const QString name = grid_->FileName();
    const std::string working = grid_->WorkingFileName();
    const std::set<std::string> files = FolderListing(dir_.Path());
    runner_.stopAt = 1;
    EXPECT_FALSE(grid_->LoadFromFile(QString::fromStdString(dir_ / "other.bin")));
    EXPECT_TRUE(grid_->WorkStopped());
    EXPECT_TRUE(State() == before);
    EXPECT_EQ(grid_->FileName(), name);
    EXPECT_EQ(grid_->WorkingFileName(), working);
    EXPECT_EQ(FolderListing(dir_.Path()), files) << "the copy begun is removed";

    runner_.stopAt = 0;
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "other.bin")));
    EXPECT_EQ(Contents(), RandomBytes(1000, 3));
    EXPECT_EQ(grid_->WorkingFileName(), working) << "one working copy, under one name";
    EXPECT_EQ(FolderListing(dir_.Path()), files);
}

TEST_F(LongWorkTest, AStoppedSaveLeavesTheFileAndItsBackupAsTheyWere) {
    const std::filesystem::path doc = dir_ / "doc.bin";
    const std::filesystem::path backup = dir_ / "doc.bak";
    WriteFile(backup, Bytes{1, 2, 3});
    const Bytes onDisk = ReadFile(doc);
    const Bytes edited = Contents();
    const std::set<std::string> files = FolderListing(dir_.Path());
    // Reports: the backup's copy, the new contents, the moment before both take their names.
    for (const int stopAt : {1, 2, 3}) {
        SCOPED_TRACE(stopAt);
        runner_.stopAt = stopAt;
        EXPECT_FALSE(grid_->SaveToFile(QString::fromStdString(doc)));
        EXPECT_TRUE(grid_->WorkStopped());
        EXPECT_EQ(ReadFile(doc), onDisk);
        EXPECT_EQ(ReadFile(backup), (Bytes{1, 2, 3}));
        EXPECT_EQ(FolderListing(dir_.Path()), files);
        EXPECT_TRUE(grid_->Modified());
        EXPECT_TRUE(grid_->CanUndo());
    }
    runner_.stopAt = 4;
    ASSERT_TRUE(grid_->SaveToFile(QString::fromStdString(doc)));
    EXPECT_EQ(ReadFile(doc), edited);
    EXPECT_EQ(ReadFile(backup), onDisk);
    EXPECT_FALSE(grid_->Modified());
}

TEST_F(LongWorkTest, AStoppedSearchMovesNothing) {
    Bytes pattern{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05};
    Select(20, 30);
    const GridState before = State();
    runner_.stopAt = 2;
    EXPECT_EQ(grid_->Find(pattern.data(), static_cast<std::int32_t>(pattern.size()), 0,
                          grid_->DataSize() - 1, false, false),
              TBytevisor::SearchStopped);
    EXPECT_TRUE(State() == before);
    EXPECT_EQ(runner_.kinds.back(), bytegrid::WorkKind::Searching);
}
