/*
 * Checks a cache of file pages that serves reads of arbitrary ranges through an open descriptor.
 * Pages are kept up to a limit, and a read returns the number of bytes it could supply, which
 * falls short at the end of the file. Contents already read go on being served after the file
 * changes, until the cache is told to forget them.
 */
#include "PageCache.h"

#include "TestFiles.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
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
