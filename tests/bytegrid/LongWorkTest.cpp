// Long work stopped by the user (saving, searching): every command leaves the document, its undo
// and redo records, the change marks, the caret and the files on disk exactly as they were.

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
    // One flag for each byte of the document, in offset order.
    std::vector<bool> marks;
    Caret caret;
    std::int64_t selFirst, selLast, selAnchor;
    bool modified, canUndo, canRedo;
    int undoCount;
    QString undoDescription;
    // The defaulted comparison takes in all the fields, so a field added here is compared without
    // further work, but it must also be filled in by State().
    friend bool operator==(const GridState&, const GridState&) = default;
    // Prints the size and the number of marks instead of the bytes and marks themselves, which run
    // to millions.
    friend std::ostream& operator<<(std::ostream& out, const GridState& s) {
        return out << "size " << s.bytes.size() << " marks "
                   << std::count(s.marks.begin(), s.marks.end(), true) << " caret " << s.caret
                   << " sel " << s.selFirst << ".." << s.selLast << " anchor " << s.selAnchor
                   << (s.modified ? " modified" : "") << (s.canUndo ? " undo " : " no undo ")
                   << s.undoCount << ' ' << s.undoDescription.toStdString()
                   << (s.canRedo ? " redo" : "");
    }
};

// Collects the names directly inside the folder, without descending. A sorted set makes two
// listings comparable whatever order the directory yields them in, so a leftover temporary file
// shows up as a difference.
std::set<std::string> FolderListing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

constexpr std::size_t MiB = std::size_t{1} << 20;

} // namespace

// Gives the grid a document of 3.5 MiB with two edits already made, and a runner that can stop
// long work at a chosen report. Tests take a snapshot, run a command and compare.
class LongWorkTest : public GridFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since grid_ is used right after it.
        GridFixture::SetUp();
        // The runner is in place before the document is loaded, so long work reported by the load
        // would be recorded too.
        grid_->SetWorkRunner(&runner_);
        Load(RandomBytes(3 * MiB + MiB / 2, 7));
        // A byte change and an insertion before: undo records and change marks to keep.
        Change(50, 0x41);
        const Bytes small(300, 0x11);
        // The 300 inserted bytes bring the document to 3,670,316 bytes.
        grid_->SetSelStart(1000);
        grid_->InsertBuffer(small.data(), static_cast<std::int64_t>(small.size()), 1000);
    }

    GridState State() const {
        // The values follow the order of the fields in GridState. The marks start empty and are
        // filled by the loop below.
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
        for (std::int64_t i = 0; i < grid_->DataSize(); ++i)
            state.marks.push_back(grid_->IsChanged(i));
        return state;
    }
    // The grid wants the old value and the row along with the offset, so both are derived here
    // from the offset.
    void Change(std::int64_t offset, std::uint8_t value) {
        grid_->ChangeByte(grid_->ReadByte(offset), value, offset / grid_->BytesPerLine(), offset);
    }
    // Both ends are included: Select(20, 30) covers 11 bytes.
    void Select(std::int64_t first, std::int64_t last) {
        grid_->SetSelStart(first);
        grid_->SetSelEnd(last);
    }

    // Tests set stopAt to the number of the report at which the work is to stop, with 0 letting it
    // finish. The runner counts reports and lists the kinds of work it was given.
    StoppingRunner runner_;
};

// Edits of any size change pieces only: none is long work, and each is undone and redone whole.
TEST_F(LongWorkTest, EditsAndLoadsAreNoLongWork) {
    const Bytes big = RandomBytes(2 * MiB, 9);
    const auto count = [](const Bytes& bytes) {
        return static_cast<std::int64_t>(bytes.size());
    };
    const Bytes few(10, 0x22);
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    // The commands capture by reference and run later, inside the loop, so the buffers above have
    // to outlive the table.
    const Case cases[] = {
        {"delete",
         [&] {
             Select(100, static_cast<std::int64_t>(MiB));
             grid_->DeleteSelection();
         }},
        {"insert",
         [&] {
             grid_->InsertBuffer(big.data(), count(big), 10);
         }},
        {"replace",
         [&] {
             Select(5, 2 * MiB);
             grid_->ReplaceSelection(few.data(), count(few));
         }},
        {"append",
         [&] {
             grid_->AppendBuffer(big.data(), count(big));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Contents();
        // The report count starts afresh for each command, while the list of kinds is not cleared
        // here and so covers the earlier cases as well.
        runner_.reports = 0;
        c.command();
        const Bytes after = Contents();
        grid_->Undo();
        EXPECT_EQ(Contents(), before);
        grid_->Redo();
        EXPECT_EQ(Contents(), after);
        // Undone once more, so that the next command starts from the same document.
        grid_->Undo();
        EXPECT_EQ(runner_.reports, 0);
        EXPECT_TRUE(runner_.kinds.empty());
    }
    WriteFile(dir_ / "other.bin", RandomBytes(1000, 3));
    const std::string working = grid_->WorkingFileName();
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "other.bin")));
    // The same length and seed give the same bytes again, so the expected contents need not be
    // kept.
    EXPECT_EQ(Contents(), RandomBytes(1000, 3));
    EXPECT_TRUE(runner_.kinds.empty()) << "nothing is copied";
    EXPECT_EQ(grid_->WorkingFileName(), working) << "one working copy, under one name";
    EXPECT_EQ(std::filesystem::file_size(working), 0u) << "emptied for the new document";
}

TEST_F(LongWorkTest, AStoppedSaveLeavesTheFileAndItsBackupAsTheyWere) {
    const std::filesystem::path doc = dir_ / "doc.bin";
    const std::filesystem::path backup = dir_ / "doc.bak";
    // A backup from an earlier save exists beforehand, so a stopped save that had already replaced
    // it would be noticed.
    WriteFile(backup, Bytes{1, 2, 3});
    // The file still holds the document without the two edits made in the set-up, so it differs
    // from the edited contents.
    const Bytes onDisk = ReadFile(doc);
    const Bytes edited = Contents();
    // Listed after the backup is written, so that the backup counts among the files expected to
    // remain.
    const std::set<std::string> files = FolderListing(dir_.Path());
    // Reports: the new contents as they are written, the moment before they take their name.
    for (const int stopAt : {1, 2, 3}) {
        SCOPED_TRACE(stopAt);
        runner_.stopAt = stopAt;
        EXPECT_FALSE(grid_->SaveToFile(QString::fromStdString(doc)));
        EXPECT_TRUE(grid_->WorkStopped());
        EXPECT_EQ(ReadFile(doc), onDisk);
        EXPECT_EQ(ReadFile(backup), (Bytes{1, 2, 3}));
        EXPECT_EQ(FolderListing(dir_.Path()), files);
        // The edits must still count as unsaved after a stop, or the user could close the document
        // and lose them.
        EXPECT_TRUE(grid_->Modified());
        EXPECT_TRUE(grid_->CanUndo());
    }
    runner_.stopAt = 0;
    ASSERT_TRUE(grid_->SaveToFile(QString::fromStdString(doc)));
    EXPECT_EQ(ReadFile(doc), edited);
    // A finished save moves the previous contents of the document into the backup, in place of the
    // three old bytes.
    EXPECT_EQ(ReadFile(backup), onDisk);
    EXPECT_FALSE(grid_->Modified());
}

TEST_F(LongWorkTest, AStoppedSearchMovesNothing) {
    // Nine given bytes are all but impossible to meet by chance in 3.5 MiB of random data, so the
    // search does not end early on a match and reaches its second report.
    Bytes pattern{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05};
    // A selection gives the snapshot a caret and selection bounds that a search could disturb.
    Select(20, 30);
    const GridState before = State();
    runner_.stopAt = 2;
    EXPECT_EQ(grid_->Find(pattern.data(), static_cast<std::int64_t>(pattern.size()), 0,
                          grid_->DataSize() - 1, false, false),
              TBytevisor::SearchStopped);
    EXPECT_TRUE(State() == before);
    EXPECT_EQ(runner_.kinds.back(), bytegrid::WorkKind::Searching);
}
