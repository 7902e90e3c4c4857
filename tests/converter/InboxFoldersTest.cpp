// The inbox's folders against whoever else may write the inbox: only the file taken moves, and
// folders that are links, foreign or writable by others are refused.

#include "InboxFolders.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {
namespace {

using testing_support::TempDir;

// Checks that a file is moved or removed only while its name still stands for the file that was
// stamped, and that an inbox with an unsuitable folder is refused. The tests work on real
// temporary folders: they open the inbox, stamp a file by name, change what lies under that name,
// then compare the result of the move with what is left on disk.
class InboxFoldersTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) {
        testing_support::WriteFile(dir_ / name, text);
    }
    [[nodiscard]] std::string Read(const std::string& name) {
        return testing_support::ReadText(dir_ / name);
    }

    TempDir dir_;
};

TEST_F(InboxFoldersTest, OnlyTheFileTakenIsMoved) {
    InboxFolders folders;
    std::string failure;
    ASSERT_TRUE(folders.Open(dir_.Path(), failure)) << failure;
    Write("a.cdr", "taken");
    // Stamped before the swap below, so it describes the first file while the name comes to lead
    // to another.
    const platform::FileStamp taken = platform::FileStamp::OfName(dir_ / "a.cdr");
    // Another file renamed over the name in hand: it stays in the inbox, and nothing is moved.
    Write("other", "swapped in");
    ASSERT_EQ(::rename((dir_ / "other").c_str(), (dir_ / "a.cdr").c_str()), 0);
    std::string went;
    // The plan is only a proposed path; the stamp decides whether anything moves.
    EXPECT_EQ(folders.Move("a.cdr", taken, InboxFolder::Done,
                           folders.Plan(InboxFolder::Done, "a.cdr"), went),
              MoveResult::Replaced);
    EXPECT_EQ(Read("a.cdr"), "swapped in");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "done/a.cdr"));
    // The same for removing it.
    EXPECT_EQ(folders.Move("a.cdr", taken, InboxFolder::Done, "", went), MoveResult::Replaced);
    EXPECT_EQ(Read("a.cdr"), "swapped in");

    // The file itself moves, under a free name; a name too long for a suffix is cut.
    const platform::FileStamp now = platform::FileStamp::OfName(dir_ / "a.cdr");
    Write("done/a.cdr", "before");
    // The target was taken after it was chosen, so the move itself finds a free name and reports
    // it in went rather than overwrite the older file.
    ASSERT_EQ(folders.Move("a.cdr", now, InboxFolder::Done, "done/a.cdr", went), MoveResult::Moved);
    EXPECT_EQ(went, "done/a.cdr.1");
    const std::string longName(255, 'n');
    Write("done/" + longName, "before");
    // A file name may have 255 bytes on Linux: 253 kept plus the two of ".1" fill it exactly.
    EXPECT_EQ(folders.Plan(InboxFolder::Done, longName), "done/" + longName.substr(0, 253) + ".1");
    // A name that leads to nothing is told apart from one that leads to another file.
    EXPECT_EQ(folders.Move("gone.cdr", now, InboxFolder::Done, "done/gone.cdr", went),
              MoveResult::Gone);
}

// Each case spoils one folder in a new inbox, so a refusal can come only from that folder. The
// reason is checked as well, since a refusal on other grounds would prove nothing.
TEST_F(InboxFoldersTest, FoldersThatOthersCouldRedirectAreRefused) {
    TempDir elsewhere;
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& inbox, const std::filesystem::path& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::filesystem::path& inbox, const std::filesystem::path& to) {
             // The target is a real folder, so the refusal shows that the link itself is judged
             // and not what it leads to.
             std::filesystem::create_directory_symlink(to, inbox / "done");
         },
         "не папка"},
        {"a folder anybody may write",
         [](const std::filesystem::path& inbox, const std::filesystem::path&) {
             // The mode is set by a separate chmod because the umask would take write bits away at
             // creation.
             std::filesystem::create_directory(inbox / "failed");
             ::chmod((inbox / "failed").c_str(), 0777);
         },
         "chmod go-w"},
        {"a file in its place",
         [](const std::filesystem::path& inbox, const std::filesystem::path&) {
             testing_support::WriteFile(inbox / "duplicates", std::string("x"));
         },
         "не папка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir inbox;
        c.make(inbox.Path(), elsewhere.Path());
        InboxFolders folders;
        std::string failure;
        EXPECT_FALSE(folders.Open(inbox.Path(), failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    }
    InboxFolders folders;
    std::string failure;
    EXPECT_FALSE(folders.Open(dir_ / "missing", failure));
    EXPECT_NE(failure.find("нет"), std::string::npos) << failure;
    // Nothing may have been written through the link before the refusal.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

} // namespace
} // namespace orvalo
