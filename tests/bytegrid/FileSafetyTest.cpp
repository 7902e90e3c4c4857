// The component's changes and files when the disk fills up, the undo record would overflow, or
// the names on disk are not what they seem.

#include "GridFixture.h"
#include "StoppingRunner.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Files of this process may not grow past `limit` bytes while the object lives; a write beyond
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit drops, since its default action would end the
        // process at the first write too far.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        const rlimit lowered{limit, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the other object
    // should still hold them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undone in reverse: the limit is lifted first, so no write can meet it with the old handler
    // already back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

class FileSafetyTest : public GridFixture {
protected:
    // What a failed change must leave as it was.
    struct Snapshot {
        // Caret and selection are left out on purpose of the comparison, which lets a test move
        // them between two snapshots.
        Bytes bytes;
        bool modified;
        bool canUndo;
        QString undoDescription;
        int undoCount;
        std::vector<bool> marks;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    // Reads the whole document and asks for the mark of each byte, so a change anywhere shows, not
    // just near the edit.
    Snapshot Take() const {
        Snapshot s{Contents(),         grid_->Modified(),
                   grid_->CanUndo(),   grid_->UndoDescription(),
                   grid_->UndoCount(), {}};
        for (std::int64_t i = 0; i < grid_->DataSize(); ++i)
            s.marks.push_back(grid_->IsChanged(i));
        return s;
    }
};

} // namespace

TEST_F(FileSafetyTest, ChangesThatCannotGrowTheCopyChangeNothing) {
    const Bytes original = RandomBytes(300000, 1);
    Load(original);
    grid_->ChangeByte(grid_->ReadByte(70000), 0x5A, 70000 / 16, 70000); // one mark, one record
    grid_->SetSelStart(100);
    grid_->SetSelEnd(199);
    // This and the typed byte make two records, both in the snapshot taken next and both undone at
    // the end.
    grid_->DeleteSelection(); // to be undone below the limit
    const Snapshot before = Take();
    const Bytes block = RandomBytes(290000, 2);
    {
        const FileSizeLimit limit(200000); // the working copy holds one byte: these do not fit
        // Moves the caret to the place of insertion; the snapshot does not cover it, so the
        // comparison still holds.
        grid_->SetSelStart(65536);
        EXPECT_THROW(grid_->InsertBuffer(block.data(), 290000, 65536), std::system_error);
        EXPECT_EQ(Take(), before);
        EXPECT_THROW(grid_->AppendBuffer(block.data(), 290000), std::system_error);
        EXPECT_EQ(Take(), before);
        // Selects 65536 and 65537. The failed replacement must leave these two bytes selected, as
        // the count of 2 checks after it.
        grid_->SetSelEnd(65537);
        EXPECT_THROW(grid_->ReplaceSelection(block.data(), 290000), std::system_error);
        EXPECT_EQ(Take(), before);
        EXPECT_EQ(grid_->SelCount(), 2);
    }
    {
        const FileSizeLimit limit(1); // undoing puts pieces back and needs no room
        grid_->Undo();
        grid_->Undo();
    }
    EXPECT_EQ(Contents(), original);
    EXPECT_FALSE(grid_->Modified());
}

// As the superuser: a working copy on a file system that fills up during an insertion.
TEST_F(FileSafetyTest, AFullFileSystemLeavesTheDocumentAsItWas) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    const std::filesystem::path small = dir_.Path() / "small";
    std::filesystem::create_directory(small);
    // Of the 1 MiB, the filler takes 700 KiB and leaves at most 324 KiB, too little for the 400
    // KiB inserted below.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    // Declared before the grid's block, so the grid and its working copy are gone before the
    // unmount. MNT_DETACH takes the mount out of the tree even if something still holds it open.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    WriteFile(small / "filler", Bytes(700 * 1024, 0xFF));
    {
        // The second argument puts the working copy on the small file system; the document itself
        // lies outside it.
        TBytevisor grid(nullptr, small);
        const Bytes original = RandomBytes(290 * 1024, 3);
        WriteFile(dir_ / "doc.bin", original);
        ASSERT_TRUE(grid.LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
        const Bytes block = RandomBytes(400 * 1024, 4);
        EXPECT_THROW(grid.InsertBuffer(block.data(), 400 * 1024, 65536), std::system_error);
        EXPECT_EQ(grid.DataSize(), static_cast<std::int64_t>(original.size()));
        EXPECT_FALSE(grid.CanUndo());
        EXPECT_FALSE(grid.Modified());
        // Saved outside the full file system, to prove by content that the refused insertion left
        // every byte readable.
        ASSERT_TRUE(grid.SaveToFile(QString::fromStdString(dir_ / "saved.bin")));
        EXPECT_EQ(ReadFile(dir_ / "saved.bin"), original);
    }
}

// A sparse file: nothing of its 2 GiB is written or read but its last bytes.
TEST_F(FileSafetyTest, ADeletionOfTwoGiBIsUndoneLikeOneByte) {
    // The largest signed 32-bit value, so sizes and positions here reach the edge of that type.
    constexpr std::int64_t size = 2147483647;
    {
        const int fd = ::open((dir_ / "huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const char tail[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        // Writing at size - 36 makes the file exactly `size` bytes long with a hole in front. The
        // count of 36 leaves out the terminating zero of the array.
        ASSERT_EQ(::pwrite(fd, tail, 36, size - 36), 36);
        ::close(fd);
    }
    ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "huge.bin")));
    grid_->ChangeByte(0, 1, 0, 0);
    grid_->SetSelStart(0);
    // The end is inclusive, so 0 to size - 37 is size - 36 bytes and the 36 of the tail remain.
    grid_->SetSelEnd(static_cast<std::int64_t>(size - 37)); // 2,147,483,611 bytes
    grid_->DeleteSelection();
    const std::string_view tail = "0123456789abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(grid_->DataSize(), 36);
    EXPECT_EQ(Contents(), Bytes(tail.begin(), tail.end()));
    EXPECT_EQ(grid_->UndoCount(), 2);
    grid_->Undo();
    // The deleted stretch returns with the typed byte in it, because only the second of the two
    // records is undone.
    EXPECT_EQ(grid_->DataSize(), size);
    EXPECT_EQ(grid_->ReadByte(0), 1) << "the typed byte is back";
    EXPECT_EQ(grid_->ReadByte(size - 1), 'z');
    EXPECT_EQ(std::filesystem::file_size(grid_->WorkingFileName()), 1u)
        << "the working copy holds the typed byte, nothing of the file";
    grid_->Redo();
    EXPECT_EQ(grid_->DataSize(), 36);
}

TEST_F(FileSafetyTest, SavingOverTheOwnFileAfterItVanishedMakesNoBackup) {
    Load(Sequence(10));
    grid_->ChangeByte(grid_->ReadByte(0), 0x99, 0, 0);
    // The file goes between load and save, so there is nothing at its name to keep as a backup,
    // and the save must still succeed.
    std::filesystem::remove(dir_ / "doc.bin");
    EXPECT_TRUE(grid_->SaveToFile(QString::fromStdString(dir_ / "doc.bin")));
    EXPECT_EQ(ReadFile(dir_ / "doc.bin")[0], 0x99);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.bak"));
}

TEST_F(FileSafetyTest, ABackupReplacesALinkAtItsNameAndWritesNothingThroughIt) {
    Load(Sequence(10));
    WriteFile(dir_ / "victim", std::string("precious"));
    // A backup written by opening this name would follow the link and overwrite the victim; the
    // link itself has to be replaced.
    std::filesystem::create_symlink(dir_ / "victim", dir_ / "doc.bak");
    grid_->ChangeByte(grid_->ReadByte(0), 0x99, 0, 0);
    EXPECT_TRUE(grid_->SaveToFile(QString::fromStdString(dir_ / "doc.bin")));
    EXPECT_EQ(ReadText(dir_ / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "doc.bak"));
    EXPECT_EQ(ReadFile(dir_ / "doc.bak"), Sequence(10));
}

TEST_F(FileSafetyTest, ASaveInPlaceWritesTheOverwrittenBytesIntoTheSameFileWithoutBackup) {
    Load(Sequence(4096));
    const std::filesystem::path file = dir_ / "doc.bin";
    // The inode number tells a file written in place from a new one that took over its name.
    const auto inode = [&] {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode();
    grid_->SaveChangesInPlace = true;
    grid_->ChangeByte(grid_->ReadByte(5), 0x99, 0, 5);
    grid_->ChangeByte(grid_->ReadByte(4000), 0x77, 0, 4000);
    ASSERT_TRUE(grid_->SaveToFile(file));
    Bytes expected = Sequence(4096);
    expected[5] = 0x99;
    expected[4000] = 0x77;
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(inode(), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.bak"));
    // The journal must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(bytegrid::JournalPath(file)));
    EXPECT_FALSE(grid_->Modified());
    // A save clears the marks as well as the modified flag.
    EXPECT_FALSE(grid_->IsChanged(5));
    EXPECT_EQ(Contents(), expected);

    // A change of size cannot go in place: the whole file is written, with its backup.
    grid_->InsertBuffer(expected.data(), 1, 0);
    // SaveChangesInPlace is still set, but the document now has 4097 bytes. The backup holds what
    // the previous save wrote, and the new inode shows that the file was replaced.
    ASSERT_TRUE(grid_->SaveToFile(file));
    EXPECT_EQ(ReadFile(dir_ / "doc.bak"), expected);
    EXPECT_NE(inode(), before);
}

TEST_F(FileSafetyTest, ASaveKeepsTheFilesExtendedAttributesAndAcl) {
    Load(Sequence(100));
    const std::filesystem::path file = dir_ / "doc.bin";
    // A user of its own given read and write, and a note of the user's.
    const std::uint32_t header = 2;
    // The layout of an entry in the kernel's ACL attribute: two 16-bit fields and a 32-bit one, 8
    // bytes without padding. Behind the 4-byte header, five of them make 44 bytes.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    // In order: the owner, the user 65534, the owning group, the mask and all others. Permission 6
    // is read and write, 4 is read only. Entries that name nobody carry ~0u as id, and the mask is
    // required once a user is named.
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string acl(reinterpret_cast<const char*>(&header), sizeof header);
    for (const Entry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0 ||
        ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system takes no extended attributes or ACLs here";
    // An attribute that is absent or longer than 256 bytes comes back as an empty string.
    const auto attribute = [](const std::filesystem::path& path, const char* name) {
        std::string value(256, '\0');
        const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        return value;
    };
    // Read back from the file, so that both sides of the later comparison are in the form the file
    // system returns.
    const std::string aclAsSet = attribute(file, "system.posix_acl_access");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    grid_->ChangeByte(grid_->ReadByte(5), 0x99, 0, 5);
    ASSERT_TRUE(grid_->SaveToFile(file));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Asserted first, because the checks below would prove nothing if the old file had simply been
    // written again.
    ASSERT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(attribute(file, "user.note"), "kept");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclAsSet);
    // The mask 07777 keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_FALSE(grid_->AclLost());
}

TEST_F(FileSafetyTest, WhereNoJournalCanBeMadeTheWholeFileIsSaved) {
    // A link to nowhere at the journal's name: made by nobody, left alone, and no hindrance.
    Load(Sequence(100));
    const std::filesystem::path file = dir_ / "doc.bin";
    std::filesystem::create_symlink(dir_ / "nowhere", bytegrid::JournalPath(file));
    grid_->SaveChangesInPlace = true;
    grid_->ChangeByte(grid_->ReadByte(5), 0x99, 0, 5);
    // A save in place was asked for, yet the result must be a success with the full contents, not
    // a refusal.
    ASSERT_TRUE(grid_->SaveToFile(file));
    Bytes expected = Sequence(100);
    expected[5] = 0x99;
    EXPECT_EQ(ReadFile(file), expected);
    // The link is still there and its target was not created, so nothing was written through it.
    EXPECT_TRUE(std::filesystem::is_symlink(bytegrid::JournalPath(file)));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
}

TEST_F(FileSafetyTest, AStoppedSaveInPlaceLeavesTheFileAndNoJournal) {
    Load(Sequence(100));
    StoppingRunner stopping;
    stopping.stopAt = 1;
    grid_->SetWorkRunner(&stopping);
    grid_->SaveChangesInPlace = true;
    grid_->ChangeByte(grid_->ReadByte(5), 0x99, 0, 5);
    const std::filesystem::path file = dir_ / "doc.bin";
    // A stopped save returns false instead of throwing, and WorkStopped tells it from a failure.
    // The document stays modified, so the change can be saved later.
    EXPECT_FALSE(grid_->SaveToFile(file));
    EXPECT_TRUE(grid_->WorkStopped());
    EXPECT_EQ(ReadFile(file), Sequence(100));
    EXPECT_FALSE(std::filesystem::exists(bytegrid::JournalPath(file)));
    EXPECT_TRUE(grid_->Modified());
    // The runner is a local of this test and the grid belongs to the fixture, which outlives it,
    // so the pointer is taken back first.
    grid_->SetWorkRunner(nullptr);
}

TEST_F(FileSafetyTest, LoadingAFifoIsRefusedWithoutBlocking) {
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Should the load block, a writer comes by after a while so that the test ends.
    std::promise<void> loaded;
    // The wait of 3 seconds is longer than the 2 allowed below, so a load that needs rescuing has
    // already failed the test.
    auto rescue = std::async(std::launch::async, [fifo, done = loaded.get_future()] {
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready)
            return;
        // Opening a FIFO for writing with O_NONBLOCK fails at once if nobody reads, so the helper
        // cannot hang itself. If a reader is blocked in open, this lets it go on, and the close
        // gives it the end of the file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(grid_->LoadFromFile(QString::fromStdString(fifo)));
    // Wakes the helper at once; otherwise the destructor of `rescue`, which waits for the task,
    // would hold the test until the 3 seconds are over.
    loaded.set_value();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(grid_->DataSize(), 0);
    // A device that yields bytes without end has to be refused before it is read to its end.
    EXPECT_FALSE(grid_->LoadFromFile(QStringLiteral("/dev/zero")));
}
