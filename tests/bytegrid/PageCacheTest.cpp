#include "PageCache.h"

#include "TestFiles.h"
#include "UniqueFd.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

using bytegrid::PageCache;
using namespace testing_support;

TEST(PageCacheTest, ReadsAnyRangeAsTheFileHoldsIt) {
    TempDir dir;
    const Bytes file = RandomBytes(10 * 1000 + 17, 5);
    WriteFile(dir / "f.bin", file);
    const platform::UniqueFd fd(::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC));
    // The 10,017 bytes make 11 pages, the last of 17 bytes, so pages must be replaced all the
    // time.
    PageCache cache(fd.Get(), 1000, 3); // small pages, fewer than the file has
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        // Offsets up to 99 bytes past the end are included and must read as nothing.
        const std::size_t offset = random() % (file.size() + 100);
        // Up to 2499 bytes can touch four pages, one more than the cache holds, so a single read
        // may have to drop a page it has just used.
        const std::size_t length = random() % 2500;
        Bytes got(length);
        // The buffer is cut to the returned count, so a short read is compared by its length as
        // well as its bytes.
        got.resize(static_cast<std::size_t>(cache.Read(static_cast<std::int64_t>(offset), got)));
        const std::size_t end = std::min(file.size(), offset + length);
        ASSERT_EQ(got, offset >= file.size() ? Bytes{}
                                             : Bytes(file.begin() + static_cast<long>(offset),
                                                     file.begin() + static_cast<long>(end)))
            << offset << "+" << length;
    }
}

TEST(PageCacheTest, ServesWhatItReadUntilToldTheFileChangedAndReadsShortPastANewEnd) {
    TempDir dir;
    const Bytes file = RandomBytes(4000, 6);
    WriteFile(dir / "f.bin", file);
    const platform::UniqueFd fd(::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC));
    PageCache cache(fd.Get(), 1000, 2);
    Bytes first(10);
    ASSERT_EQ(cache.Read(0, first), 10);

    // Another program rewrites the start and cuts the file to 1500 bytes.
    WriteFile(dir / "f.bin", Bytes(1500, 0xAA)); // the same inode, truncated
    Bytes again(10);
    ASSERT_EQ(cache.Read(0, again), 10);
    EXPECT_EQ(again, first) << "the page read before";
    Bytes beyond(100);
    EXPECT_EQ(cache.Read(3000, beyond), 0) << "past the new end: nothing, no failure";

    cache.Forget();
    ASSERT_EQ(cache.Read(0, again), 10);
    EXPECT_EQ(again, Bytes(10, 0xAA));
    Bytes across(1000);
    // The file now ends at 1500, so half of the 1000 bytes asked for exist.
    EXPECT_EQ(cache.Read(1000, across), 500);
}

TEST(PageCacheTest, ReadersOnTwoThreadsEachGetTheirOwnBytes) {
    // The window paints a few rows over and over while a worker searches the whole file, both
    // through one small cache: each must read what the file holds where it reads, never a page
    // the other fetched into the same slot meanwhile.
    TempDir dir;
    const Bytes file = RandomBytes(64 * 1000 + 5, 9);
    WriteFile(dir / "f.bin", file);
    const platform::UniqueFd fd(::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC));
    PageCache cache(fd.Get(), 1000, 2);
    const auto same = [&](std::size_t offset, const Bytes& got) {
        return std::equal(got.begin(), got.end(), file.begin() + static_cast<long>(offset));
    };
    std::atomic<int> wrong{0};
    std::atomic<bool> searching{true};
    std::thread search([&] {
        for (int pass = 0; pass < 300; ++pass) {
            for (std::size_t offset = 0; offset + 3000 <= file.size(); offset += 2999) {
                Bytes got(3000);
                cache.Read(static_cast<std::int64_t>(offset), got);
                wrong += same(offset, got) ? 0 : 1;
            }
        }
        searching = false;
    });
    std::mt19937 random(3);
    while (searching) {
        const std::size_t offset = random() % (file.size() - 64);
        Bytes row(64);
        cache.Read(static_cast<std::int64_t>(offset), row);
        wrong += same(offset, row) ? 0 : 1;
    }
    search.join();
    EXPECT_EQ(wrong.load(), 0);
}
