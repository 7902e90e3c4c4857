#pragma once

// Fixed-size pages of an open file, read with pread and kept a while, the least recently used
// given up first. Nothing is mapped into memory: a file that another program truncates reads
// short, and never takes the process down. Safe on any thread: the window paints while a
// worker searches, checksums or sorts through the same cache. Plain C++.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace bytegrid {

class PageCache {
public:
    static constexpr std::size_t DefaultPageSize = std::size_t{64} << 10;
    static constexpr std::size_t DefaultPages = 64; // 4 MiB in all

    // Reads `fd`, which the caller keeps open as long as the cache is used.
    explicit PageCache(int fd, std::size_t pageSize = DefaultPageSize,
                       std::size_t pages = DefaultPages);

    // Copies the file's bytes from `offset` into `bytes`; the count copied, short where the
    // file ends. Throws std::system_error when the file cannot be read.
    std::int64_t Read(std::int64_t offset, std::span<std::uint8_t> bytes);
    // A read is copied out of its pages while the cache is held: no other thread's read can
    // take a page between its fetch and its copy.
    // Gives up every page: the file changed.
    void Forget();

private:
    struct Page {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes; // as many as the file held there
        std::uint64_t lastUse = 0;
    };
    const Page& Fetch(std::int64_t index);

    std::mutex mutex_;
    int fd_;
    std::size_t pageSize_;
    std::vector<Page> pages_;
    std::uint64_t clock_ = 0;
};

} // namespace bytegrid
