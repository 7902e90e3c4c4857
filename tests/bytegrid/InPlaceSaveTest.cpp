/*
 * Checks saving over a file in place, with a journal of the old bytes as the way back.
 * PieceDocument works out which ranges differ from the file; InPlaceSave first writes the journal
 * for such ranges, then the new bytes, and then removes the journal. KillInPlaceSave leaves behind
 * what a save stopped at a chosen point would leave, and InspectJournal judges the remains before
 * RollBack or DiscardJournal deals with them. The fixture gives each test a fresh 5000-byte file
 * and points XDG_STATE_HOME, which belongs to the whole process, into its own folder.
 */
#include "InPlaceSave.h"

#include "CutShortSave.h"
#include "PieceDocument.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using bytegrid::ByteRange;
using bytegrid::JournalState;
using namespace testing_support;

namespace {

platform::UniqueFd OpenFile(const std::filesystem::path& path, int flags) {
    return platform::UniqueFd(::open(path.c_str(), flags | O_CLOEXEC));
}

class InPlaceSaveTest : public ::testing::Test {
protected:
    // The index of journals in a state folder of the test's own.
    void SetUp() override {
        // Copied into a string before the setenv below, which may invalidate the pointer getenv
        // returned.
        if (const char* state = std::getenv("XDG_STATE_HOME"))
            savedState_ = state;
        ::setenv("XDG_STATE_HOME", (dir_.Path() / "state").c_str(), 1);
        WriteFile(file_, original_);
    }
    void TearDown() override {
        // A variable that was not set before is removed again; setting it to an empty string would
        // not be the same state.
        if (savedState_)
            ::setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    // The original with `changes` made.
    Bytes Changed(const std::vector<RangeChange>& changes) const {
        // Overwrites and never inserts, so the size stays 5000 and each change has to end inside
        // the file.
        Bytes bytes = original_;
        for (const RangeChange& change : changes)
            std::copy(change.bytes.begin(), change.bytes.end(), bytes.begin() + change.offset);
        return bytes;
    }

    // The order of these members matters: the file's path is built from the folder, and the
    // journal's path from the file's.
    TempDir dir_;
    std::filesystem::path file_ = dir_.Path() / "doc.bin";
    std::filesystem::path journal_ = bytegrid::JournalPath(file_);
    Bytes original_ = RandomBytes(5000, 3);
    // Ascending and without overlap, 7 + 300 + 1 = 308 bytes in all. The last one hits the final
    // byte of the file, the edge for any range check.
    std::vector<RangeChange> changes_ = {
        {10, Bytes(7, 0xAA)}, {2000, Bytes(300, 0xBB)}, {4999, Bytes(1, 0xCC)}};
    std::optional<std::string> savedState_;
};

} // namespace

TEST_F(InPlaceSaveTest, OnlyOverwritesOfAnUntouchedFileCanBeSavedInPlace) {
    bytegrid::WorkingCopy store(dir_.Path());
    struct Case {
        const char* what;
        std::function<void(bytegrid::PieceDocument&)> edit;
        // An empty list means there is nothing to write; nullopt means the document cannot be
        // saved in place at all.
        std::optional<std::vector<ByteRange>> ranges;
    };
    const auto overwrite = [](bytegrid::PieceDocument& document, std::int64_t at, std::size_t n) {
        // As many bytes go out as come in, so everything behind them keeps its offset.
        document.Replace(at, static_cast<std::int64_t>(n), document.Keep(Bytes(n, 1)));
    };
    // Replace returns what it took out. The undone overwrite puts exactly that back, and the range
    // counts as unchanged again.
    const std::vector<Case> cases = {
        {"nothing changed", [](auto&) {}, std::vector<ByteRange>{}},
        {"overwrites, neighbours joined",
         [&](auto& d) {
             // Bytes 10 to 12 and 13 to 14 touch and come out as the single range {10, 5}; 4999
             // stays on its own.
             overwrite(d, 10, 3);
             overwrite(d, 13, 2);
             overwrite(d, 4999, 1);
         },
         std::vector<ByteRange>{{10, 5}, {4999, 1}}},
        {"an overwrite undone",
         [&](auto& d) { d.Replace(10, 1, d.Replace(10, 1, d.Keep(Bytes(1, 1)))); },
         std::vector<ByteRange>{}},
        {"an insertion", [&](auto& d) { d.Replace(10, 0, d.Keep(Bytes(1, 1))); }, std::nullopt},
        {"a deletion and an insertion of as many bytes",
         [&](auto& d) {
             // The size is 5000 again afterwards, but the bytes once at 11 to 20 now sit one place
             // earlier. Comparing sizes would not be enough to notice.
             d.Replace(10, 1, {});
             d.Replace(20, 0, d.Keep(Bytes(1, 1)));
         },
         std::nullopt},
        {"the file written by another program",
         [&](auto& d) {
             overwrite(d, 10, 1);
             // The foreign write goes through its own descriptor to offset 0, away from the edit
             // at 10, and leaves the size alone. It must still rule out saving in place.
             const platform::UniqueFd other = OpenFile(file_, O_WRONLY);
             ASSERT_TRUE(platform::WriteFullyAt(other.Get(), "x", 1, 0));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since the last one changes the file on disk.
        WriteFile(file_, original_);
        bytegrid::PieceDocument document(store);
        document.Open(OpenFile(file_, O_RDONLY));
        c.edit(document);
        const platform::UniqueFd writable = OpenFile(file_, O_RDWR);
        EXPECT_EQ(document.ChangesInPlace(writable.Get()), c.ranges);
    }
}

TEST_F(InPlaceSaveTest, WritesTheChangedRangesAndRemovesTheJournal) {
    // The inode is kept to show at the end that the same file was written, and not a new one
    // renamed over it.
    const struct stat before = [&] {
        struct stat info {};
        ::stat(file_.c_str(), &info);
        return info;
    }();
    std::vector<ByteRange> ranges;
    for (const RangeChange& change : changes_)
        ranges.push_back({change.offset, static_cast<std::int64_t>(change.bytes.size())});
    bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), ranges);
    EXPECT_EQ(save.Bytes(), 308);
    ASSERT_TRUE(save.WriteJournal());
    // Between the two steps the journal is already complete while the data is still old; a crash
    // from here on can be rolled back.
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Complete);
    // The callback is asked for new bytes by their offset in the file, not in the list of ranges,
    // and has to fill the whole span.
    ASSERT_TRUE(save.WriteChanges([&](std::int64_t offset, std::span<std::uint8_t> out) {
        const Bytes changed = Changed(changes_);
        std::copy_n(changed.begin() + offset, out.size(), out.begin());
    }));
    EXPECT_EQ(ReadFile(file_), Changed(changes_));
    EXPECT_FALSE(std::filesystem::exists(journal_));
    struct stat after {};
    ::stat(file_.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(InPlaceSaveTest, AJournalNeverActedOnGoesAndAnExistingOneIsNotTouched) {
    {
        // The inner scope is the point: the destructor runs with a journal written but
        // WriteChanges never called, and has to take the journal away.
        bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), {{0, 10}});
        ASSERT_TRUE(save.WriteJournal());
    } // stopped before the data
    EXPECT_FALSE(std::filesystem::exists(journal_));
    EXPECT_EQ(ReadFile(file_), original_);

    WriteFile(journal_, std::string("somebody's"));
    bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), {{0, 10}});
    // An existing journal may hold the only copy of another save's old bytes, so the save fails
    // with EEXIST instead of replacing it.
    EXPECT_FALSE(save.WriteJournal());
    EXPECT_EQ(save.Error(), EEXIST);
    EXPECT_EQ(ReadText(journal_), "somebody's");
}

TEST_F(InPlaceSaveTest, ACrashBetweenTheJournalAndTheDataIsRolledBack) {
    // The number of changes that reached the file before the stop. With 2, the ranges at 10 and
    // 2000 are new and the byte at 4999 is still old.
    for (const std::size_t written : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(written);
        WriteFile(file_, original_);
        KillInPlaceSave(file_, changes_, KilledAt::Data, written);
        const Bytes partly = Changed({changes_.begin(), changes_.begin() + written});
        EXPECT_EQ(ReadFile(file_), partly);
        ASSERT_EQ(bytegrid::InspectJournal(file_), JournalState::Complete);
        // Rolling back also removes the journal, as the None below shows; the old bytes are needed
        // no longer.
        ASSERT_TRUE(bytegrid::RollBack(file_));
        EXPECT_EQ(ReadFile(file_), original_);
        EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::None);
    }
}

TEST_F(InPlaceSaveTest, ACrashWhileTheJournalIsWrittenLeavesTheFileUntouched) {
    KillInPlaceSave(file_, changes_, KilledAt::Journal);
    EXPECT_EQ(ReadFile(file_), original_);
    // An incomplete journal means that the data was not yet touched. There is nothing to roll
    // back, and discarding the journal is enough.
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Incomplete);
    EXPECT_FALSE(bytegrid::RollBack(file_));
    EXPECT_TRUE(bytegrid::DiscardJournal(file_));
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::None);
}

TEST_F(InPlaceSaveTest, AJournalOfAnotherFileOrADamagedOneIsNeverApplied) {
    // Leaves a complete journal and a file with the first of its three changes made. Any earlier
    // journal must be gone first, because a save does not start over an existing one.
    const auto leave = [&] {
        WriteFile(file_, original_);
        KillInPlaceSave(file_, changes_, KilledAt::Data, 1);
    };
    leave();
    WriteFile(file_, Bytes(4000, 0)); // another size
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Foreign);
    EXPECT_FALSE(bytegrid::RollBack(file_));
    EXPECT_EQ(ReadFile(file_), Bytes(4000, 0));

    std::filesystem::remove(journal_);
    leave();
    // The copy has the same size and the same bytes but another inode, so matching contents do not
    // make the journal fit.
    std::filesystem::copy_file(file_, dir_ / "copy.bin");
    std::filesystem::rename(dir_ / "copy.bin", file_); // same size, another file
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Foreign);

    std::filesystem::remove(journal_);
    leave();
    {
        const platform::UniqueFd journal = OpenFile(journal_, O_RDWR);
        std::uint8_t old = 0;
        ASSERT_EQ(::pread(journal.Get(), &old, 1, 60), 1); // inside the first range's old bytes
        // Inverting all eight bits changes the byte whatever its random value was.
        old ^= 0xFF;
        ASSERT_TRUE(platform::WriteFullyAt(journal.Get(), &old, 1, 60));
    }
    // Damage counts as Foreign, not as Incomplete: an incomplete journal would claim that the file
    // is untouched, while here one range is already written.
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Foreign);
    EXPECT_FALSE(bytegrid::RollBack(file_));
}

TEST_F(InPlaceSaveTest, AJournalNotOfThisUsersMakingIsLeftAlone) {
    // A complete journal and one cut short, each given another mode, and (as root) another
    // owner: never applied, never removed.
    struct Case {
        KilledAt at;
        mode_t mode;
        bool otherOwner;
    };
    std::vector<Case> cases = {{KilledAt::Data, 0644, false}, {KilledAt::Journal, 0640, false}};
    // Giving a file to another owner takes root. The mode is 0600 here, so that the owner is
    // tested apart from the wider modes above.
    if (::geteuid() == 0)
        cases.insert(cases.end(), {{KilledAt::Data, 0600, true}, {KilledAt::Journal, 0600, true}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.at == KilledAt::Data) << " " << c.mode);
        std::filesystem::remove(journal_);
        WriteFile(file_, original_);
        KillInPlaceSave(file_, changes_, c.at, 1);
        // What the stopped save left, one range already new in the Data cases. Neither call below
        // may alter it, nor the journal.
        const Bytes left = ReadFile(file_);
        ASSERT_EQ(::chmod(journal_.c_str(), c.mode), 0);
        if (c.otherOwner)
            ASSERT_EQ(::chown(journal_.c_str(), 65534, 65534), 0);
        const Bytes journal = ReadFile(journal_);
        EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Foreign);
        EXPECT_FALSE(bytegrid::RollBack(file_));
        bytegrid::DiscardJournal(file_);
        EXPECT_EQ(ReadFile(journal_), journal);
        EXPECT_EQ(ReadFile(file_), left);
    }
}

TEST_F(InPlaceSaveTest, AJournalIsJudgedByWhatItSaysBeforeItIsReadThrough) {
    // A journal of another file says so in its first bytes: nothing more is read. A large one
    // of this file is read a chunk at a time, and the reading can be stopped.
    const std::int64_t size = std::int64_t{64} << 20;
    // Extends the file to 64 MiB with zeros, without writing them.
    ASSERT_EQ(::truncate(file_.c_str(), size), 0);
    // The first range alone puts 8 MiB of old bytes into the journal, enough for reading it to
    // take several chunks.
    KillInPlaceSave(file_, {{0, Bytes(8 << 20, 1)}, {size - 8, Bytes(8, 2)}}, KilledAt::Data, 0);
    int reports = 0;
    const auto stopAtOnce = [&](std::int64_t, std::int64_t) {
        ++reports;
        throw std::runtime_error("stopped");
    };
    // An exception from the progress callback passes out through InspectJournal, which is how a
    // caller stops it. The journal survives and can be inspected again.
    EXPECT_THROW((void)bytegrid::InspectJournal(file_, stopAtOnce), std::runtime_error);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(std::filesystem::exists(journal_));
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::Complete);

    ASSERT_EQ(::truncate(file_.c_str(), size + 1), 0); // the file it names is no more
    reports = 0;
    EXPECT_EQ(bytegrid::InspectJournal(file_, [&](std::int64_t, std::int64_t) { ++reports; }),
              JournalState::Foreign);
    // No progress was reported, so the size mismatch was found before any reading in chunks began.
    EXPECT_EQ(reports, 0);
}

TEST_F(InPlaceSaveTest, ASaveCutShortIsFoundUnderEveryNameOfTheFile) {
    const std::filesystem::path second = dir_.Path() / "second-name.bin";
    // Two names, one inode. The journal lies beside the first name alone.
    std::filesystem::create_hard_link(file_, second);
    KillInPlaceSave(file_, changes_, KilledAt::Data, 2);
    // The second name has no journal next to it; it is found through the index, which goes by
    // device and inode instead of by path.
    EXPECT_EQ(bytegrid::InspectJournal(second), JournalState::Complete);
    ASSERT_TRUE(bytegrid::RollBack(second));
    EXPECT_EQ(ReadFile(second), original_);
    EXPECT_FALSE(std::filesystem::exists(journal_));
    EXPECT_EQ(bytegrid::InspectJournal(file_), JournalState::None);
    EXPECT_EQ(bytegrid::InspectJournal(second), JournalState::None);

    // A journal never acted on, and one whose save ended well, leave nothing in the index.
    {
        bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), {{0, 10}});
        ASSERT_TRUE(save.WriteJournal());
    }
    // That this journal can be written also shows that the one from the block above is gone.
    bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), {{0, 4}});
    ASSERT_TRUE(save.WriteJournal());
    ASSERT_TRUE(save.WriteChanges(
        [](std::int64_t, std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 7); }));
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_FALSE(bytegrid::FindJournal(
        {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}));
}

TEST_F(InPlaceSaveTest, AJournalThatCannotBeMadeIsSaidSo) {
    // The link's target does not exist. Following the link would create the journal somewhere
    // else, so the name has to be refused.
    std::filesystem::create_symlink(dir_.Path() / "nowhere", journal_);
    bytegrid::InPlaceSave save(file_, OpenFile(file_, O_RDWR), {{0, 10}});
    EXPECT_FALSE(save.WriteJournal());
    EXPECT_TRUE(save.JournalRefused());
    // Looks at the link itself; exists() would follow it and answer false for a dangling one.
    EXPECT_TRUE(std::filesystem::is_symlink(journal_));
    EXPECT_EQ(ReadFile(file_), original_);
}
