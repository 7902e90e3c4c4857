// What the kernel tells of files as they are delivered into a folder: when one is complete
// (closed after writing, or moved in), and whether anybody still writes it.

#include "DirectoryWatch.h"
#include "OpenWriters.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

// The mode 0644 counts only when the flags hold O_CREAT. A failed open hands -1 to the UniqueFd,
// so a test that depends on the descriptor has to check IsOpen() itself.
platform::UniqueFd OpenFile(const std::filesystem::path& file, int flags) {
    return platform::UniqueFd(::open(file.c_str(), flags | O_CLOEXEC, 0644));
}

// Whether `name` came, complete or only named.
bool Contains(const std::vector<platform::FolderEvent>& events, const std::string& name,
              bool complete = true) {
    // Name and flag must both match: asking with false looks for an event that merely names the
    // file, and a complete event of the same name does not satisfy it.
    return std::any_of(events.begin(), events.end(), [&](const platform::FolderEvent& event) {
        return event.name == name && event.complete == complete;
    });
}

} // namespace

TEST(OpenWritersTest, AWriterIsFoundUnderAnyNameOfTheFile) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "day.cdr";
    EXPECT_FALSE(platform::FindOpenWriters(file).held) << "no such file: nobody writes it";
    {
        // The inner scope is what ends the writing: the descriptor closes at its brace, before the
        // check that nobody holds the file.
        const platform::UniqueFd writer = OpenFile(file, O_WRONLY | O_CREAT);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_TRUE(platform::FindOpenWriters(file).held);
        // A hard link is a second name of the same inode, so the writer must be found through a
        // path it never opened.
        std::filesystem::create_hard_link(file, dir.Path() / "linked.cdr");
        EXPECT_TRUE(platform::FindOpenWriters(dir.Path() / "linked.cdr").held);
        std::filesystem::rename(file, dir.Path() / "moved.cdr"); // renamed while still written
        EXPECT_TRUE(platform::FindOpenWriters(dir.Path() / "moved.cdr").held);
    }
    EXPECT_FALSE(platform::FindOpenWriters(dir.Path() / "moved.cdr").held);
    // This reader stays open during the last check but may not count as a writer; the O_RDWR
    // descriptor, opened through the other name, is the one that must be found.
    const platform::UniqueFd reader = OpenFile(dir.Path() / "moved.cdr", O_RDONLY);
    const platform::UniqueFd both = OpenFile(dir.Path() / "linked.cdr", O_RDWR);
    EXPECT_TRUE(platform::FindOpenWriters(dir.Path() / "moved.cdr").held) << "read and write";
}

TEST(OpenWritersTest, TheKernelOrProcTellsWhetherAFileIsHeldForWriting) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "day.cdr";
    {
        const platform::UniqueFd writer = OpenFile(file, O_WRONLY | O_CREAT);
        EXPECT_EQ(platform::AskWriteHold(file), platform::WriteHold::Held);
        const platform::UniqueFd reader = OpenFile(file, O_RDONLY);
        EXPECT_EQ(platform::AskWriteHold(file), platform::WriteHold::Held);
    }
    // Leaving the scope closed both descriptors but left the file in place, so this reader is now
    // the test's only open descriptor on it.
    const platform::UniqueFd reader = OpenFile(file, O_RDONLY);
    EXPECT_EQ(platform::AskWriteHold(file), platform::WriteHold::Free) << "readers do not count";
    EXPECT_EQ(platform::AskWriteHold(dir.Path() / "absent"), platform::WriteHold::Free);
}

TEST(DirectoryWatchTest, FilesClosedAfterWritingOrMovedInAreTold) {
    TempDir dir;
    const std::filesystem::path inbox = dir.Path() / "inbox";
    std::filesystem::create_directory(inbox);
    platform::DirectoryWatch watch(inbox);
    // Nothing has happened in the folder since the watch began, so the wait runs out and gives an
    // empty list.
    EXPECT_TRUE(watch.Wait(10ms).empty());

    platform::UniqueFd writer = OpenFile(inbox / "slow.cdr", O_WRONLY | O_CREAT);
    ASSERT_EQ(::write(writer.Get(), "ab", 2), 2);
    const std::vector<platform::FolderEvent> created = watch.Wait(1000ms);
    EXPECT_TRUE(Contains(created, "slow.cdr", false)) << "named";
    EXPECT_FALSE(Contains(created, "slow.cdr")) << "still being written";
    // Replacing the descriptor closes the file, and that close is what turns "slow.cdr" from named
    // into complete.
    writer = platform::UniqueFd();
    EXPECT_TRUE(Contains(watch.Wait(1000ms), "slow.cdr"));

    std::filesystem::create_hard_link(inbox / "slow.cdr", inbox / "linked.cdr");
    EXPECT_TRUE(Contains(watch.Wait(1000ms), "linked.cdr", false)) << "a link is only named";

    // Written outside the watched folder, so the rename is the one thing the watch can learn of
    // "moved.cdr" from.
    testing_support::WriteFile(dir.Path() / "outside.cdr", std::string("abc"));
    std::filesystem::rename(dir.Path() / "outside.cdr", inbox / "moved.cdr");
    std::filesystem::create_directory(dir.Path() / "folder");
    std::filesystem::rename(dir.Path() / "folder", inbox / "folder"); // a folder: not a file
    const std::vector<platform::FolderEvent> names = watch.Wait(1000ms);
    EXPECT_TRUE(Contains(names, "moved.cdr"));
    // Both flags are asked for, since a folder moved in must not be reported even as a bare name.
    EXPECT_FALSE(Contains(names, "folder") || Contains(names, "folder", false));

    EXPECT_THROW(platform::DirectoryWatch(dir.Path() / "absent"), std::system_error);
    EXPECT_THROW(platform::DirectoryWatch(inbox / "moved.cdr"), std::system_error)
        << "a file is no folder";
}
