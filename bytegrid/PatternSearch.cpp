/*
 * Finds a pattern in chunked text by two methods that share the pattern and the byte scan. Find
 * starts with FindAnchored, which looks for the last pattern byte and compares the ones before it,
 * counting its comparisons. When the count outgrows the distance covered, it hands a start offset
 * back through resume, and FindLinear reads the text again from there. FindLinear relies on the
 * prefix table built in the constructor, and can also be called alone.
 */
#include "PatternSearch.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytegrid {

namespace {

// The first byte equal to `a` or `b`.
std::size_t FindEither(const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    // Sixteen bytes at a time, only while a full block remains, so no load passes the end; the
    // loop after it takes the rest.
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
        // Bit j of the mask stands for byte j of the block, so the lowest set bit is the first
        // match.
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == a || p[i] == b)
            return i;
    }
    return n;
}

} // namespace

PatternSearch::PatternSearch(std::span<const std::uint8_t> pattern, const std::uint8_t* fold)
    : pattern_(pattern.begin(), pattern.end())
    , scan_(fold)
    , prefix_(pattern.size(), 0) {
    // prefix_[i] is the length of the longest proper prefix of the pattern that also ends at i.
    // For "aabaa" it becomes 0, 1, 0, 1, 2. On a mismatch k falls back to the next shorter
    // candidate instead of to 0.
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = prefix_[k - 1];
        if (pattern_[i] == pattern_[k])
            ++k;
        prefix_[i] = k;
    }
}

ByteScan::ByteScan(const std::uint8_t* fold)
    : fold_(fold) {
    if (fold_ != nullptr) {
        // Inverts the table: each byte is listed under the value it folds to, so one target can
        // have several variants or none.
        for (int b = 0; b < 256; ++b)
            variants_[fold_[b]].push_back(static_cast<std::uint8_t>(b));
    }
}

std::size_t ByteScan::operator()(const std::uint8_t* bytes, std::size_t count,
                                 std::uint8_t target) const {
    if (fold_ == nullptr) {
        const void* found = std::memchr(bytes, target, count);
        return found != nullptr
                   ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes)
                   : count;
    }
    const std::vector<std::uint8_t>& variants = variants_[target];
    // No byte folds to this value, so nothing in the text can match it.
    if (variants.empty())
        return count;
    // With a single variant, front and back are the same byte, so one call serves both cases.
    if (variants.size() <= 2)
        return FindEither(bytes, count, variants.front(), variants.back());
    for (std::size_t i = 0; i < count; ++i) {
        if (fold_[bytes[i]] == target)
            return i;
    }
    return count;
}

std::int64_t PatternSearch::Find(const Reader& read, std::int64_t start, std::int64_t end) const {
    const auto length = static_cast<std::int64_t>(pattern_.size());
    if (length < 1 || start + length > end)
        return -1;
    std::int64_t resume = -1;
    const std::int64_t found = FindAnchored(read, start, end, resume);
    if (found >= 0 || resume < 0)
        return found;
    return FindLinear(read, resume, end);
}

std::int64_t PatternSearch::FindAnchored(const Reader& read, std::int64_t start, std::int64_t end,
                                         std::int64_t& resume) const {
    // The last pattern byte sits keep bytes after the match's start; that many bytes are carried
    // between reads so a match across a chunk border is seen whole.
    const std::size_t keep = pattern_.size() - 1;
    const std::uint8_t last = pattern_.back();
    const std::size_t capacity = keep + ChunkSize;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::uint8_t* const bytes = buffer.get();
    std::int64_t work = 0;
    std::size_t carried = 0;
    resume = -1;
    for (std::int64_t position = start; position < end;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ChunkSize), end - position));
        read(position, {bytes + carried, count});
        const std::int64_t base = position - static_cast<std::int64_t>(carried);
        const std::size_t total = carried + count;
        // When keep bytes were carried, the first anchor looked at is the first newly read byte,
        // so no candidate is checked twice.
        for (std::size_t i = keep; i < total;) {
            i += scan_(bytes + i, total - i, last);
            if (i >= total)
                break;
            const std::uint8_t* candidate = bytes + i - keep;
            std::size_t k = 0;
            while (k < keep && scan_.Fold(candidate[k]) == pattern_[k])
                ++k;
            const std::int64_t matchStart = base + static_cast<std::int64_t>(i - keep);
            if (k == keep)
                return matchStart;
            // The k bytes that agreed plus the one that did not.
            work += static_cast<std::int64_t>(k) + 1;
            // The allowance grows with the distance covered: for a five-byte pattern it is 4 * 1 +
            // 5 = 9 at the first start and 4 * 11 + 5 = 49 ten bytes later. This bounds the total
            // checking linearly before the hand-over.
            if (work > WorkPerByte * (matchStart - start + 1) +
                           static_cast<std::int64_t>(pattern_.size())) {
                resume = matchStart; // nothing before this start can match
                return -1;
            }
            ++i;
        }
        carried = std::min(keep, total);
        std::memmove(bytes, bytes + total - carried, carried);
        position += static_cast<std::int64_t>(count);
    }
    return -1;
}

std::int64_t PatternSearch::FindLinear(const Reader& read, std::int64_t start,
                                       std::int64_t end) const {
    const std::size_t length = pattern_.size();
    if (length < 1 || start + static_cast<std::int64_t>(length) > end)
        return -1;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkSize);
    std::uint8_t* const bytes = buffer.get();
    // How many pattern bytes match the text just before the current byte. It lives across chunks,
    // so unlike the anchored scan nothing has to be carried in the buffer.
    std::size_t state = 0;
    for (std::int64_t position = start; position < end;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ChunkSize), end - position));
        read(position, {bytes, count});
        for (std::size_t i = 0; i < count; ++i) {
            if (state == 0) {
                // Only the pattern's first byte leaves state 0: skip straight to it.
                i += scan_(bytes + i, count - i, pattern_[0]);
                if (i >= count)
                    break;
            }
            const std::uint8_t b = scan_.Fold(bytes[i]);
            // Falls back to shorter prefixes that still fit the text read so far; the text
            // position never moves back. state is below length here, since a full match returns at
            // once, so the index stays in range.
            while (state > 0 && b != pattern_[state])
                state = prefix_[state - 1];
            if (b == pattern_[state])
                ++state;
            // The current byte is the match's last: at position 0 with i = 6 and length 3 the
            // match starts at 4.
            if (state == length)
                return position + static_cast<std::int64_t>(i) - static_cast<std::int64_t>(length) +
                       1;
        }
        position += static_cast<std::int64_t>(count);
    }
    return -1;
}

} // namespace bytegrid
