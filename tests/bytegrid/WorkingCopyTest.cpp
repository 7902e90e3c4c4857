/*
 * Tests the viewer's working-copy file and the functions that save documents, using real files,
 * links, locks and permissions in a temporary folder. The first half follows a WorkingCopy: a name
 * is picked at construction, the file is created and locked by the first `Append`, and it is
 * deleted with the object. The second half saves through `WriteWholeFile`, `CopyFileSafely` and
 * `StagedFile` and looks at what is left at the target and around it. `LockedFile` plays another
 * running viewer. Forked children stand in for killed processes and for users without privileges,
 * and they end with `_exit` so that no destructor of the test runs twice.
 */
#include "WorkingCopy.h"

#include "FileSaving.h"
#include "StagedFile.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bytegrid;
using namespace testing_support;

namespace {

Bytes Contents(const WorkingCopy& copy) {
    Bytes bytes(static_cast<std::size_t>(copy.Size()));
    copy.Read(0, bytes);
    return bytes;
}

// A document to save: the bytes of a file, written out whole as the viewer writes one.
class SavedBytes {
public:
    explicit SavedBytes(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    [[nodiscard]] bool SaveTo(const std::filesystem::path& target) const {
        return WriteWholeFile(fd_.Get(), target, LinkAtTarget::WriteThrough);
    }
    // Returns void because a fatal gtest assertion may only be used in such a function.
    void WriteByte(off_t at, std::uint8_t value) {
        ASSERT_TRUE(platform::WriteFullyAt(fd_.Get(), &value, 1, at));
    }

private:
    platform::UniqueFd fd_;
};

// A file that a running viewer holds: created and locked until the object goes.
class LockedFile {
public:
    explicit LockedFile(const std::string& path, const std::string& text = "in use") {
        WriteFile(path, text);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The lock belongs to this open descriptor and ends when the destructor closes it.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // A copy would close the same descriptor a second time.
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile() { ::close(fd_); }

private:
    int fd_ = -1;
};

bool IsLocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // flock works per open, so this second open conflicts even with a lock held by this very
    // process. The file must exist: on a descriptor of -1 flock fails as well, which would read as
    // locked. A lock gained here goes with the close.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

constexpr uid_t Nobody = 65534;

// Runs `body` as a user without privileges: in a child that drops to "nobody" when we are the
// superuser, else in a child as we are. True when `body` returned true.
bool RunUnprivileged(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up the superuser's rights, the groups can no
        // longer be changed. If any of the three calls fails, `body` is not run at all.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as false, like one whose `body` failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The owner ids that an unprivileged child runs with.
uid_t UnprivilegedUser() {
    // Has to agree with the choice made in `RunUnprivileged`.
    return ::geteuid() == 0 ? Nobody : ::geteuid();
}

} // namespace

TEST(WorkingCopyTest, NameSkipsExistingFilesAndTheFileAppearsOnlyWhenNeeded) {
    TempDir dir;
    // Held locked, because a file with such a name that nobody holds would be deleted when the
    // copy below is constructed.
    const LockedFile other(dir / "0000002A.KVHT", "someone else's");
    // The lambda increments before returning, so the first name tried is 2A, which is taken, and
    // the next is 2B.
    std::uint32_t tick = 0x29;
    WorkingCopy copy(dir.Path(), [&tick] { return ++tick; });
    EXPECT_EQ(copy.FileName(), dir / "0000002B.KVHT");
    EXPECT_FALSE(std::filesystem::exists(copy.FileName())) << "picked, not created";
    EXPECT_FALSE(copy.Exists());
    EXPECT_EQ(copy.Size(), 0);

    // The first kept byte is what brings the file into being.
    copy.Append(Bytes{1});
    struct stat info {};
    ASSERT_EQ(::stat(copy.FileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "owner only";
    EXPECT_TRUE(IsLocked(copy.FileName())) << "held while open";
    EXPECT_EQ(ReadText(dir / "0000002A.KVHT"), "someone else's");
}

TEST(WorkingCopyTest, NamesPlantedAheadOfTheTickCounterDoNotHoldConstructionUp) {
    TempDir dir;
    std::vector<std::unique_ptr<LockedFile>> planted;
    for (int tick = 0x100; tick < 0x110; ++tick) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.KVHT", tick);
        planted.push_back(std::make_unique<LockedFile>(dir / name));
    }
    // A counter that stands still at a planted name, as within one millisecond.
    WorkingCopy copy(dir.Path(), [] { return std::uint32_t{0x100}; });
    const std::string name = std::filesystem::path(copy.FileName()).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{8}\\.KVHT"))) << name;
    EXPECT_FALSE(std::filesystem::exists(copy.FileName()));
    copy.Append(Bytes{1});
    EXPECT_TRUE(copy.Exists());
}

TEST(WorkingCopyTest, CopiesNobodyHoldsAreRemovedWhenAComponentStarts) {
    TempDir dir;
    // A viewer killed with its document open: its copy stays behind, unlocked.
    std::string abandoned;
    const pid_t child = ::fork();
    if (child == 0) {
        WorkingCopy copy(dir.Path());
        copy.Append(Bytes(5000));
        // The child's memory is not shared with the parent, so the name travels through a file.
        WriteFile(dir / "name", copy.FileName());
        ::_exit(0); // no destructor runs
    }
    ::waitpid(child, nullptr, 0);
    abandoned = ReadText(dir / "name");
    // Without this, the later check that the copy is gone would also pass if it had never been
    // created.
    ASSERT_TRUE(std::filesystem::exists(abandoned));

    // Eight upper-case hex digits and no lock: this one has to go, while the same name in lower
    // case below must stay.
    WriteFile(dir / "ABCDEF01.KVHT", std::string("left over"));
    const LockedFile running(dir / "0000BEEF.KVHT");
    WriteFile(dir / "abcdef01.KVHT", std::string("not our pattern"));
    WriteFile(dir / "notes.txt", std::string("not ours to judge"));
    // The link's own name fits the pattern, but neither the link nor the file it points to may be
    // removed.
    std::filesystem::create_symlink(dir / "notes.txt", dir / "12345678.KVHT");

    // The construction itself does the clearing; nothing is appended.
    const WorkingCopy copy(dir.Path());
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_FALSE(std::filesystem::exists(dir / "ABCDEF01.KVHT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "0000BEEF.KVHT")) << "a live viewer's copy";
    EXPECT_TRUE(std::filesystem::exists(dir / "abcdef01.KVHT"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "12345678.KVHT"));
    EXPECT_EQ(ReadText(dir / "notes.txt"), "not ours to judge");
}

TEST(WorkingCopyTest, ALinkPlantedUnderTheNameIsNotFollowed) {
    TempDir dir;
    std::uint32_t tick = 0;
    WorkingCopy copy(dir.Path(), [&tick] { return ++tick; });
    const std::string victim = dir / "victim";
    WriteFile(victim, std::string("precious"));
    std::filesystem::create_symlink(victim, copy.FileName()); // planted after the name was picked
    // Creation has to fail on the existing link rather than open what it points to; the copy then
    // moves on to another name, which the last check confirms.
    copy.Append(Bytes{1, 2, 3, 4});
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_NE(copy.FileName(), dir / "00000001.KVHT");
}

TEST(WorkingCopyTest, AppendsReadBackAndGoWithTheObject) {
    TempDir dir;
    const Bytes first = RandomBytes(100000, 1);
    const Bytes second = RandomBytes(77, 2);
    std::string name;
    {
        WorkingCopy copy(dir.Path());
        name = copy.FileName();
        // `Append` returns the offset at which the run begins.
        EXPECT_EQ(copy.Append(first), 0);
        EXPECT_EQ(copy.Append(second), 100000) << "each run after the last";
        Bytes all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(Contents(copy), all);
        // Filled with 0xFF to show that the two zeros are written by `Read` and not left over from
        // the buffer. The read starts at 100077 - 2 = 100075, which is `second[75]`.
        Bytes past(4, 0xFF);
        copy.Read(copy.Size() - 2, past);
        EXPECT_EQ(past, (Bytes{second[75], second[76], 0, 0})) << "past the kept bytes: zeros";
        copy.Empty();
        EXPECT_EQ(copy.Size(), 0);
        EXPECT_TRUE(std::filesystem::exists(name)) << "emptied between documents, not deleted";
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
        // Offsets begin at 0 again after `Empty`, so those handed out before it no longer hold.
        EXPECT_EQ(copy.Append(second), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(WorkingCopyTest, SaveReplacesTheTargetWholeAndKeepsItsMode) {
    TempDir dir;
    WriteFile(dir / "doc.bin", RandomBytes(5000, 3));
    ::chmod((dir / "doc.bin").c_str(), 0640);
    WriteFile(dir / "source.bin", RandomBytes(7000, 4));
    SavedBytes copy(dir / "source.bin");
    ASSERT_TRUE(copy.SaveTo(dir / "doc.bin"));
    EXPECT_EQ(ReadFile(dir / "doc.bin"), ReadFile(dir / "source.bin"));
    struct stat info {};
    ::stat((dir / "doc.bin").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Through a link: the linked file gets the content, the link stays a link.
    std::filesystem::create_symlink(dir / "doc.bin", dir / "link.bin");
    // Changes the source so that the second save can be told from the first.
    copy.WriteByte(0, 0x42);
    ASSERT_TRUE(copy.SaveTo(dir / "link.bin"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bin"));
    EXPECT_EQ(ReadFile(dir / "doc.bin")[0], 0x42);

    // Failures leave no half-written target and no stray file.
    EXPECT_FALSE(copy.SaveTo(dir / "missing/doc.bin"));
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(copy.SaveTo(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    // Any temporary file left by the saves above, failed or not, would raise this count.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.path().extension() != ".KVHT";
    EXPECT_EQ(entries, 4u) << "doc.bin, source.bin, link.bin, folder";
}

TEST(WorkingCopyTest, SavingOntoWhatIsNotARegularFileIsRefused) {
    TempDir dir;
    WriteFile(dir / "source.bin", RandomBytes(300, 5));
    SavedBytes copy(dir / "source.bin");

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A plain open of a FIFO for writing would block until a reader came, so the kind of file has
    // to be found out without that.
    EXPECT_FALSE(copy.SaveTo(dir / "fifo"));
    std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
    EXPECT_FALSE(copy.SaveTo(dir / "to-fifo"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    // Only the superuser may create a device node.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        EXPECT_FALSE(copy.SaveTo(dir / "null"));
        // Saving by renaming a new file over the target would have turned the device into a
        // regular file.
        EXPECT_TRUE(std::filesystem::is_character_file(dir / "null"));
    }
}

TEST(WorkingCopyTest, SavingNeverGrantsMoreThanWritingInPlace) {
    TempDir dir;
    const Bytes document = RandomBytes(3000, 6);
    WriteFile(dir / "source.bin", document);
    SavedBytes copy(dir / "source.bin");
    ::chmod(dir.Path().c_str(), 0777);
    const uid_t user = UnprivilegedUser();
    // The owner that shared.bin must still have afterwards: 0 when the test runs as the superuser
    // and so creates the files as such, otherwise the user itself.
    const uid_t other = ::geteuid() == 0 ? 0 : user; // someone else, where we can arrange it

    // A file the user may not write, in a folder the user may write: refused, untouched.
    WriteFile(dir / "locked.bin", std::string("keep me"));
    ::chmod((dir / "locked.bin").c_str(), 0444);
    // Makes the child the owner of the read-only file. With the folder open to all it could rename
    // another file over this one, so the refusal has to come from the file's own mode.
    if (::geteuid() == 0)
        ::chown((dir / "locked.bin").c_str(), user, user);
    EXPECT_FALSE(RunUnprivileged([&] { return copy.SaveTo(dir / "locked.bin"); }));
    EXPECT_EQ(ReadText(dir / "locked.bin"), "keep me");

    // Someone else's file the user may write: written in place, owner and mode as they were.
    WriteFile(dir / "shared.bin", std::string("old"));
    ::chmod((dir / "shared.bin").c_str(), 0666);
    EXPECT_TRUE(RunUnprivileged([&] { return copy.SaveTo(dir / "shared.bin"); }));
    EXPECT_EQ(ReadFile(dir / "shared.bin"), document);
    struct stat info {};
    ::stat((dir / "shared.bin").c_str(), &info);
    // A save by renaming would leave a new file owned by the child, so an unchanged owner shows
    // that the old file was written in place.
    EXPECT_EQ(info.st_uid, other);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    if (::geteuid() != 0)
        GTEST_LOG_(INFO) << "another user's file is tried only as the superuser";
}

TEST(WorkingCopyTest, AWritableFileInAFolderWeMayNotWriteIsSavedInPlace) {
    TempDir dir;
    const Bytes document = RandomBytes(4000, 7);
    WriteFile(dir / "source.bin", document);
    SavedBytes copy(dir / "source.bin");
    const std::filesystem::path folder = dir.Path() / "read-only";
    std::filesystem::create_directory(folder);
    // Writing 4000 bytes over 9000 must also cut off the remaining 5000, or the comparison fails.
    WriteFile(folder / "doc.bin", RandomBytes(9000, 8)); // longer: the rest must go
    // The child will run as another user then, so it needs to pass through the outer folder and to
    // own the file it writes.
    if (::geteuid() == 0) {
        ::chmod(dir.Path().c_str(), 0755);
        ::chown((folder / "doc.bin").c_str(), Nobody, Nobody);
    }
    ::chmod(folder.c_str(), 0555);
    EXPECT_TRUE(RunUnprivileged([&] { return copy.SaveTo(folder / "doc.bin"); }));
    EXPECT_EQ(ReadFile(folder / "doc.bin"), document);
    // With no existing file to write into, a folder of mode 0555 leaves no way to save. Its write
    // permission is restored afterwards so that entries can be deleted again.
    EXPECT_FALSE(RunUnprivileged([&] { return copy.SaveTo(folder / "new.bin"); }));
    ::chmod(folder.c_str(), 0755);
}

TEST(WorkingCopyTest, CopyFileSafelyReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    WriteFile(dir / "a", std::string("new"));
    WriteFile(dir / "b", std::string("old backup"));
    EXPECT_TRUE(CopyFileSafely(dir / "a", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "new");
    // A missing source must be noticed before the destination is touched.
    EXPECT_FALSE(CopyFileSafely(dir / "none", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "new");

    WriteFile(dir / "victim", std::string("precious"));
    std::filesystem::create_symlink(dir / "victim", dir / "c");
    // The opposite of the save with `WriteThrough`: here the link itself gives way to a regular
    // file, and what it pointed to keeps its content.
    EXPECT_TRUE(CopyFileSafely(dir / "a", dir / "c"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "c"));
    EXPECT_EQ(ReadText(dir / "c"), "new");
    EXPECT_EQ(ReadText(dir / "victim"), "precious");

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // Nobody has the FIFO open for writing, so an ordinary open for reading would wait here for
    // ever.
    EXPECT_FALSE(CopyFileSafely(dir / "fifo", dir / "d")) << "refused, without blocking";
}

TEST(WorkingCopyTest, ASaveCutShortLeavesNoFileBehind) {
    TempDir dir;
    WriteFile(dir / "doc.bin", std::string("old"));
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            found.push_back(entry.path().filename().string());
        return found;
    };
    // A process killed while it writes (here: ending without any clean-up) leaves nothing:
    // the new file has no name until it is complete.
    const pid_t child = ::fork();
    // With -1 from a failed fork, the waitpid below would wait for any child.
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::StagedFile staged(dir / "doc.bin", 0600);
        const bool written = staged.IsOpen() && platform::WriteFully(staged.Get(), "new", 3);
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 proves that the bytes had been written before the process ended, so the clean
    // folder is not due to a file that never opened.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"doc.bin"});
    EXPECT_EQ(ReadText(dir / "doc.bin"), "old");

    platform::StagedFile staged(dir / "doc.bin", 0600);
    ASSERT_TRUE(platform::WriteFully(staged.Get(), "new", 3));
    // Even while the staged file is open and filled, the folder lists just the old document.
    EXPECT_EQ(names(), std::vector<std::string>{"doc.bin"});
    // Only now does the new content take the target's name, replacing the old file without a
    // second entry.
    ASSERT_TRUE(staged.Commit());
    EXPECT_EQ(names(), std::vector<std::string>{"doc.bin"});
    EXPECT_EQ(ReadText(dir / "doc.bin"), "new");
}
