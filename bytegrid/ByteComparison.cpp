/*
 * Finds where two documents differ, reading both in chunks of at most 1 MiB. A run starts at a
 * differing byte that follows an equal one, so the forward passes carry from byte to byte, and
 * across chunks, whether the last byte differed; the backward search instead rereads the byte
 * before each chunk. Compare takes the ranges that may pass the shorter document's end, so the
 * readers are asked only for bytes that both documents have. Nothing is kept between calls.
 */
#include "ByteComparison.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bytegrid {

namespace {

constexpr std::int64_t Chunk = std::int64_t{1} << 20;

} // namespace

std::int64_t ByteComparison::Length() const {
    return std::max(a_.size, b_.size);
}

// `offset` must not be negative, and `differs` needs room for `count` flags. With sizes 10 and 14,
// offset 8 and count 4, `both` is 2: two bytes are compared and the last two flags are set to 1.
// Past the shorter end `both` is 0 and neither reader is called.
void ByteComparison::Compare(std::int64_t offset, std::size_t count, std::uint8_t* differs) const {
    const std::int64_t common = std::min(a_.size, b_.size);
    const auto both = static_cast<std::size_t>(
        std::clamp<std::int64_t>(common - offset, 0, static_cast<std::int64_t>(count)));
    if (both > 0) {
        std::vector<std::uint8_t> a(both);
        std::vector<std::uint8_t> b(both);
        a_.read(offset, a);
        b_.read(offset, b);
        for (std::size_t i = 0; i < both; ++i)
            differs[i] = a[i] != b[i];
    }
    std::fill(differs + both, differs + count, std::uint8_t{1}); // one document has ended
}

bool ByteComparison::Differs(std::int64_t offset) const {
    if (offset < 0 || offset >= Length())
        return false;
    std::uint8_t differs = 0;
    Compare(offset, 1, &differs);
    return differs != 0;
}

std::optional<std::int64_t> ByteComparison::NextRun(std::int64_t offset,
                                                    const CompareProgress& progress) const {
    const std::int64_t length = Length();
    // Differs is false for offset -1, so a search from there can report a run at byte 0. From
    // inside a run this starts true and the rest of that run is passed over: flags 0 1 1 0 1 and
    // offset 1 give 4.
    bool before = Differs(offset); // the byte before the next one looked at
    std::vector<std::uint8_t> differs(static_cast<std::size_t>(Chunk));
    const std::int64_t common = std::min(a_.size, b_.size);
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    for (std::int64_t start = std::max<std::int64_t>(offset + 1, 0); start < length;) {
        const std::int64_t count = std::min(Chunk, length - start);
        if (start + count <= common) {
            // Inside both documents: equal chunks are passed over whole, the others compared
            // from the bytes already read.
            a.resize(static_cast<std::size_t>(count));
            b.resize(static_cast<std::size_t>(count));
            a_.read(start, a);
            b_.read(start, b);
            if (std::memcmp(a.data(), b.data(), a.size()) == 0) {
                // An equal chunk ends in an equal byte; a true left over here would hide a run
                // that starts at the next chunk's first byte.
                before = false;
                start += count;
                if (progress)
                    progress(start, length);
                continue;
            }
            for (std::size_t i = 0; i < a.size(); ++i)
                differs[i] = a[i] != b[i];
        } else {
            Compare(start, static_cast<std::size_t>(count), differs.data());
        }
        for (std::int64_t i = 0; i < count; ++i) {
            const bool now = differs[static_cast<std::size_t>(i)] != 0;
            if (now && !before)
                return start + i;
            before = now;
        }
        start += count;
        if (progress)
            progress(start, length);
    }
    return std::nullopt;
}

std::optional<std::int64_t> ByteComparison::PreviousRun(std::int64_t offset,
                                                        const CompareProgress& progress) const {
    const std::int64_t length = Length();
    std::vector<std::uint8_t> differs(static_cast<std::size_t>(Chunk) + 1);
    // Chunks from the end down, each with the byte before it, which tells where a run starts.
    for (std::int64_t end = std::min(offset, length); end > 0;) {
        const std::int64_t start = std::max<std::int64_t>(0, end - Chunk);
        const std::int64_t from = std::max<std::int64_t>(0, start - 1);
        const auto count = static_cast<std::size_t>(end - from);
        Compare(from, count, differs.data());
        for (std::int64_t p = end - 1; p >= start; --p) {
            const auto at = static_cast<std::size_t>(p - from);
            // The byte before p is in the buffer unless p is 0, which is tested first. From the
            // middle of a run its own start is found: flags 0 1 1 1 and offset 3 give 1.
            if (differs[at] != 0 && (p == 0 || differs[at - 1] == 0))
                return p;
        }
        end = start;
        if (progress)
            progress(std::min(offset, length) - end, std::min(offset, length));
    }
    return std::nullopt;
}

DifferenceCount ByteComparison::Count(const CompareProgress& progress) const {
    const std::int64_t length = Length();
    const std::int64_t common = std::min(a_.size, b_.size);
    DifferenceCount count;
    bool before = false;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(Chunk));
    std::vector<std::uint8_t> b(static_cast<std::size_t>(Chunk));
    for (std::int64_t start = 0; start < common;) {
        const auto n = static_cast<std::size_t>(std::min(Chunk, common - start));
        a_.read(start, {a.data(), n});
        b_.read(start, {b.data(), n});
        // Blocks of 64 equal bytes are passed over whole; only the others byte by byte.
        constexpr std::size_t Block = 64;
        for (std::size_t at = 0; at < n; at += Block) {
            const std::size_t length = std::min(Block, n - at);
            // A last block shorter than 64 bytes skips this shortcut and is compared byte by byte.
            if (length == Block && std::memcmp(a.data() + at, b.data() + at, Block) == 0) {
                before = false;
                continue;
            }
            for (std::size_t i = at; i < at + length; ++i) {
                const bool now = a[i] != b[i];
                count.bytes += now;
                count.runs += now && !before;
                before = now;
            }
        }
        start += static_cast<std::int64_t>(n);
        if (progress)
            progress(start, length);
    }
    // With sizes 100 and 130, 30 bytes are added, and a run only when byte 99 was equal. An empty
    // shorter document leaves `before` false, so the rest counts as one run.
    if (length > common) { // the longer document's rest: one run, or the end of one
        count.bytes += length - common;
        count.runs += !before;
    }
    if (progress)
        progress(length, length);
    return count;
}

} // namespace bytegrid
