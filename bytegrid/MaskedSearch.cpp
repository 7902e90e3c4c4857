/*
 * Searches text, read in overlapping chunks, for a pattern with free positions. The constructor
 * picks one fixed position as the anchor and lists the others for checking; FindAll lets the byte
 * scan jump from anchor to anchor and tests the listed positions around each. Find is FindAll with
 * a callback that stops at the first hit. Searching changes no members: buffer and position are
 * local to each call.
 */
#include "MaskedSearch.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace bytegrid {

MaskedSearch::MaskedSearch(std::vector<std::optional<std::uint8_t>> pattern,
                           const std::uint8_t* fold)
    : pattern_(std::move(pattern))
    , scan_(fold) {
    for (std::size_t i = pattern_.size(); i-- > 0;) {
        if (!pattern_[i])
            continue;
        if (!anchor_)
            anchor_ = i;
        else
            checked_.push_back(i);
    }
}

void MaskedSearch::FindAll(const Reader& read, std::int64_t start, std::int64_t end,
                           const Hit& hit) const {
    const std::size_t length = pattern_.size();
    if (length < 1 || start + static_cast<std::int64_t>(length) > end)
        return;
    if (!anchor_) { // wildcards only
        for (std::int64_t p = start; p + static_cast<std::int64_t>(length) <= end; ++p) {
            if (!hit(p))
                return;
        }
        return;
    }
    const std::size_t keep = length - 1;
    const std::size_t anchor = *anchor_;
    const std::uint8_t target = *pattern_[anchor];
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(keep + ChunkSize);
    std::uint8_t* const bytes = buffer.get();
    std::size_t carried = 0;
    for (std::int64_t position = start; position < end;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ChunkSize), end - position));
        read(position, {bytes + carried, count});
        const std::int64_t base = position - static_cast<std::int64_t>(carried);
        const std::size_t total = carried + count;
        // Candidates that lie wholly in the buffer: their starts 0 … total - length; the rest
        // come again, carried to the next read.
        if (total >= length) {
            // With length 4, anchor 2 and 10 bytes in the buffer, stop is 10 - 3 + 2 = 9: anchors
            // 2 to 8, hence starts 0 to 6.
            const std::size_t stop = total - keep + anchor; // past the last anchor to look at
            for (std::size_t i = anchor; i < stop;) {
                i += scan_(bytes + i, stop - i, target);
                if (i >= stop)
                    break;
                const std::uint8_t* candidate = bytes + i - anchor;
                const bool matches =
                    std::all_of(checked_.begin(), checked_.end(), [&](std::size_t k) {
                        return scan_.Fold(candidate[k]) == *pattern_[k];
                    });
                if (matches && !hit(base + static_cast<std::int64_t>(i - anchor)))
                    return;
                // One byte on, not a whole pattern, so that overlapping matches are found.
                ++i;
            }
        }
        // At most length - 1 bytes stay, too few to hold a whole match, so none is reported twice.
        // Source and destination may overlap, hence memmove.
        carried = std::min(keep, total);
        std::memmove(bytes, bytes + total - carried, carried);
        position += static_cast<std::int64_t>(count);
    }
}

std::int64_t MaskedSearch::Find(const Reader& read, std::int64_t start, std::int64_t end) const {
    std::int64_t found = -1;
    FindAll(read, start, end, [&found](std::int64_t offset) {
        found = offset;
        return false;
    });
    return found;
}

} // namespace bytegrid
