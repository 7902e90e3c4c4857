#include "PageCache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace bytegrid {

PageCache::PageCache(int fd, std::size_t pageSize, std::size_t pages)
    : fd_(fd)
    , pageSize_(pageSize)
    , pages_(std::max<std::size_t>(pages, 1)) {}

void PageCache::Forget() {
    const std::lock_guard lock(mutex_);
    for (Page& page : pages_) {
        page.index = -1;
        page.bytes.clear();
    }
}

// The reference holds until the next Fetch, which may refill the same slot.
const PageCache::Page& PageCache::Fetch(std::int64_t index) {
    ++clock_;
    const auto found = std::find_if(pages_.begin(), pages_.end(),
                                    [index](const Page& page) { return page.index == index; });
    if (found != pages_.end()) {
        found->lastUse = clock_;
        return *found;
    }
    // Unused slots have lastUse 0, below any clock value given out, so they are filled before a
    // page is given up.
    Page& page = *std::min_element(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) {
        return a.lastUse < b.lastUse;
    });
    // The slot stays unlabelled until its bytes are complete: if pread fails, no later Fetch takes
    // it for a valid page.
    page.index = -1;
    page.bytes.resize(pageSize_);
    std::size_t have = 0;
    const auto start = static_cast<off_t>(index * static_cast<std::int64_t>(pageSize_));
    while (have < pageSize_) {
        const ssize_t got = ::pread(fd_, page.bytes.data() + have, pageSize_ - have,
                                    start + static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            page.bytes.clear();
            throw std::system_error(errno, std::generic_category(), "cannot read the file");
        }
        // pread may return less than asked before the end, so only 0 counts as the end.
        if (got == 0)
            break; // the file ends here
        have += static_cast<std::size_t>(got);
    }
    page.bytes.resize(have);
    page.index = index;
    page.lastUse = clock_;
    return page;
}

std::int64_t PageCache::Read(std::int64_t offset, std::span<std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::int64_t index = at / static_cast<std::int64_t>(pageSize_);
        const auto inside = static_cast<std::size_t>(at % static_cast<std::int64_t>(pageSize_));
        const Page& page = Fetch(index);
        if (inside >= page.bytes.size())
            break;
        const std::size_t count = std::min(bytes.size() - done, page.bytes.size() - inside);
        std::memcpy(bytes.data() + done, page.bytes.data() + inside, count);
        done += count;
        if (page.bytes.size() < pageSize_)
            break; // the last page of the file
    }
    return static_cast<std::int64_t>(done);
}

} // namespace bytegrid
