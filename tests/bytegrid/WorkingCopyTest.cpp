#include "WorkingCopy.h"

#include "TestFiles.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace bytegrid;
using namespace testing_support;

namespace {

Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

void Load(WorkingCopy& copy, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    copy.LoadFrom(fd);
    ::close(fd);
}

Bytes Contents(const WorkingCopy& copy) {
    Bytes bytes(static_cast<std::size_t>(copy.Size()));
    copy.Read(0, bytes);
    return bytes;
}

} // namespace

TEST(WorkingCopyTest, NameSkipsExistingFilesAndTheFileAppearsOnlyWhenNeeded) {
    TempDir dir;
    WriteFile(dir / "0000002A.KVHT", std::string("someone else's"));
    std::uint32_t tick = 0x29;
    WorkingCopy copy(dir.Path(), [&tick] { return ++tick; });
    EXPECT_EQ(copy.FileName(), dir / "0000002B.KVHT");
    EXPECT_FALSE(std::filesystem::exists(copy.FileName())) << "picked, not created";
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(copy.Size(), 0);

    copy.Ensure();
    struct stat info {};
    ASSERT_EQ(::stat(copy.FileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "owner only";
    EXPECT_EQ(ReadText(dir / "0000002A.KVHT"), "someone else's");
}

TEST(WorkingCopyTest, ALinkPlantedUnderTheNameIsNotFollowed) {
    TempDir dir;
    std::uint32_t tick = 0;
    WorkingCopy copy(dir.Path(), [&tick] { return ++tick; });
    const std::string victim = dir / "victim";
    WriteFile(victim, std::string("precious"));
    std::filesystem::create_symlink(victim, copy.FileName()); // planted after the name was picked
    copy.Ensure();
    copy.SetSize(4);
    copy.Write(0, Bytes{1, 2, 3, 4});
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_NE(copy.FileName(), dir / "00000001.KVHT");
}

TEST(WorkingCopyTest, LoadReadWriteAndRemovalWithTheObject) {
    TempDir dir;
    const Bytes original = Random(100000, 1);
    WriteFile(dir / "doc.bin", original);
    std::string name;
    {
        WorkingCopy copy(dir.Path());
        name = copy.FileName();
        Load(copy, dir / "doc.bin");
        EXPECT_TRUE(copy.IsOpen());
        EXPECT_EQ(Contents(copy), original);
        copy.WriteByte(5, 0x77);
        EXPECT_EQ(copy.ReadByte(5), 0x77);
        EXPECT_EQ(ReadFile(dir / "doc.bin"), original) << "the user's file is untouched";
        copy.Close();
        EXPECT_EQ(copy.Size(), 0);
        EXPECT_TRUE(std::filesystem::exists(name)) << "emptied between documents, not deleted";
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(WorkingCopyTest, MoveBlockMatchesMemmoveInBothDirections) {
    TempDir dir;
    const std::size_t size = 3 * WorkingCopy::MoveChunk + 12345;
    const Bytes original = Random(size, 2);
    struct Case {
        std::int64_t from, to, count;
    };
    const Case cases[] = {
        {0, 1000, static_cast<std::int64_t>(size) - 1000}, // up, overlapping, several chunks
        {1000, 0, static_cast<std::int64_t>(size) - 1000}, // down, overlapping
        {7, 8, 2 * WorkingCopy::MoveChunk + 5},            // up by one byte
        {10, 10 + 3 * 1000000, 5000},                      // apart
    };
    for (const Case& c : cases) {
        WriteFile(dir / "doc.bin", original);
        WorkingCopy copy(dir.Path());
        Load(copy, dir / "doc.bin");
        copy.MoveBlock(c.from, c.to, c.count);
        Bytes expected = original;
        std::memmove(expected.data() + c.to, original.data() + c.from,
                     static_cast<std::size_t>(c.count));
        EXPECT_EQ(Contents(copy), expected) << c.from << " -> " << c.to;
    }
}

TEST(WorkingCopyTest, SaveReplacesTheTargetWholeAndKeepsItsMode) {
    TempDir dir;
    WriteFile(dir / "doc.bin", Random(5000, 3));
    ::chmod((dir / "doc.bin").c_str(), 0640);
    WriteFile(dir / "source.bin", Random(7000, 4));
    WorkingCopy copy(dir.Path());
    Load(copy, dir / "source.bin");
    ASSERT_TRUE(copy.SaveTo(dir / "doc.bin"));
    EXPECT_EQ(ReadFile(dir / "doc.bin"), ReadFile(dir / "source.bin"));
    struct stat info {};
    ::stat((dir / "doc.bin").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Through a link: the linked file gets the content, the link stays a link.
    std::filesystem::create_symlink(dir / "doc.bin", dir / "link.bin");
    copy.WriteByte(0, 0x42);
    ASSERT_TRUE(copy.SaveTo(dir / "link.bin"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bin"));
    EXPECT_EQ(ReadFile(dir / "doc.bin")[0], 0x42);

    // Failures leave no half-written target and no stray file.
    EXPECT_FALSE(copy.SaveTo(dir / "missing/doc.bin"));
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(copy.SaveTo(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.path().extension() != ".KVHT";
    EXPECT_EQ(entries, 4u) << "doc.bin, source.bin, link.bin, folder";
}

TEST(WorkingCopyTest, CopyFileSafely) {
    TempDir dir;
    WriteFile(dir / "a", std::string("new"));
    WriteFile(dir / "b", std::string("old backup"));
    EXPECT_TRUE(CopyFileSafely(dir / "a", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "new");
    EXPECT_FALSE(CopyFileSafely(dir / "none", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "new");
}
