#pragma once

// Search for a byte pattern some of whose bytes may be anything ("??" in a code search): every
// match in a range, in order, overlapping ones too, or the first. Candidates are found by the
// pattern's last fixed byte (ByteScan), then checked at the other fixed bytes; a pattern of
// wildcards alone matches everywhere. Plain C++.

#include "PatternSearch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace bytegrid {

class MaskedSearch {
public:
    using Reader = PatternSearch::Reader;
    // Told each match's offset; false stops the search.
    using Hit = std::function<bool(std::int64_t offset)>;

    // `pattern[i]` nothing: any byte there. The fixed bytes are compared with text bytes mapped
    // through `fold` (null: as they are) and must already be in folded form.
    MaskedSearch(std::vector<std::optional<std::uint8_t>> pattern, const std::uint8_t* fold);

    [[nodiscard]] std::size_t Length() const { return pattern_.size(); }
    // Every p with start ≤ p and p + Length() ≤ end where the pattern matches, lowest first.
    void FindAll(const Reader& read, std::int64_t start, std::int64_t end, const Hit& hit) const;
    // The lowest such p, or -1.
    [[nodiscard]] std::int64_t Find(const Reader& read, std::int64_t start, std::int64_t end) const;

    static constexpr std::size_t ChunkSize = PatternSearch::ChunkSize;

private:
    std::vector<std::optional<std::uint8_t>> pattern_;
    ByteScan scan_;
    std::optional<std::size_t> anchor_; // the last fixed byte's place
    std::vector<std::size_t> checked_;  // the other fixed bytes' places
};

} // namespace bytegrid
