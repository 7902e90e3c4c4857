#pragma once

// Sorting in place by a 64-bit key, byte by byte from the top: each level is one counting pass
// and one pass of swaps into 256 buckets, and buckets too small to be worth it are sorted by
// comparison. No second array: the memory is the items'. Plain C++.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace platform {

// Sorts `count` items by `keyOf(item)` (a std::uint64_t), items of equal keys by `before`, which
// must order first by the key too. With `twoThreads`, the buckets of the first level are shared
// out between this thread and another.
template <typename Item, typename KeyOf, typename Before>
void RadixSort(Item* items, std::size_t count, const KeyOf& keyOf, const Before& before,
               bool twoThreads = false, int byte = 7) {
    if (count < 64 || byte < 0) {
        std::sort(items, items + count, before);
        return;
    }
    const int shift = byte * 8;
    const auto digit = [&](const Item& item) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(keyOf(item)) >> shift) & 0xFF);
    };
    std::array<std::size_t, 256> counts{};
    for (std::size_t i = 0; i < count; ++i)
        ++counts[digit(items[i])];
    std::array<std::size_t, 256> next{};
    std::array<std::size_t, 256> ends{};
    std::size_t at = 0;
    for (std::size_t d = 0; d < 256; ++d) {
        next[d] = at;
        at += counts[d];
        ends[d] = at;
    }
    for (std::size_t d = 0; d < 256; ++d) {
        while (next[d] < ends[d]) {
            Item moving = items[next[d]];
            std::size_t home = digit(moving);
            while (home != d) {
                std::swap(moving, items[next[home]++]);
                home = digit(moving);
            }
            items[next[d]++] = moving;
        }
    }
    // The buckets one after the other; with two threads, the second takes the buckets from
    // where half the items lie on.
    const auto sortBuckets = [&](std::size_t from, std::size_t to) {
        std::size_t start = from == 0 ? 0 : ends[from - 1];
        for (std::size_t d = from; d < to; ++d) {
            if (counts[d] > 1)
                RadixSort(items + start, counts[d], keyOf, before, false, byte - 1);
            start += counts[d];
        }
    };
    const std::size_t half =
        twoThreads ? static_cast<std::size_t>(
                         std::lower_bound(ends.begin(), ends.end(), count / 2) - ends.begin())
                   : 256;
    if (half >= 255) {
        sortBuckets(0, 256);
        return;
    }
    std::thread second(sortBuckets, half + 1, 256);
    sortBuckets(0, half + 1);
    second.join();
}

} // namespace platform
