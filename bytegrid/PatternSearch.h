#pragma once

// Forward search for a byte pattern: the lowest offset where the pattern lies wholly inside a
// range, exactly as a byte-by-byte scan finds it, in time linear in the searched length.
//
// The usual road anchors on the pattern's last byte (found with memchr or a two-byte vector scan)
// and checks the bytes before it. Should checking cost more than a fixed multiple of the bytes
// passed (a pattern like "aaaab" over text rich in "aab"), the search goes on with
// Knuth–Morris–Pratt from the first candidate not yet ruled out, whose cost is linear whatever
// the text. Plain C++.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace bytegrid {

// Finds the first byte of a run whose value, mapped through a fold table (null: none), is a
// target: memchr without a table, a vector scan for the one or two bytes that fold to it, else
// byte by byte.
class ByteScan {
public:
    explicit ByteScan(const std::uint8_t* fold);

    [[nodiscard]] std::uint8_t Fold(std::uint8_t b) const {
        return fold_ != nullptr ? fold_[b] : b;
    }
    // Offset of the first byte in `bytes` whose folded value is `target`, or `count`.
    [[nodiscard]] std::size_t operator()(const std::uint8_t* bytes, std::size_t count,
                                         std::uint8_t target) const;

private:
    const std::uint8_t* fold_;
    std::vector<std::uint8_t> variants_[256]; // text bytes that fold to each value, when folding
};

class PatternSearch {
public:
    // Fills `out` with the text from `position`; the caller keeps the range inside the text.
    using Reader = std::function<void(std::int64_t position, std::span<std::uint8_t> out)>;

    // `pattern` is compared with text bytes mapped through `fold` (null: as they are); the
    // pattern itself must already be in folded form.
    PatternSearch(std::span<const std::uint8_t> pattern, const std::uint8_t* fold);

    // The lowest p with start ≤ p and p + length ≤ end where the pattern matches, or -1.
    [[nodiscard]] std::int64_t Find(const Reader& read, std::int64_t start, std::int64_t end) const;
    // The same by Knuth–Morris–Pratt alone.
    [[nodiscard]] std::int64_t FindLinear(const Reader& read, std::int64_t start,
                                          std::int64_t end) const;

    // How much checking per byte passed the anchored scan may spend before it hands over.
    static constexpr std::int64_t WorkPerByte = 4;
    static constexpr std::size_t ChunkSize = std::size_t{1} << 20;

private:
    // -1 and `resume` -1 when there is no match; -1 and `resume` ≥ 0 when it handed over.
    std::int64_t FindAnchored(const Reader& read, std::int64_t start, std::int64_t end,
                              std::int64_t& resume) const;
    std::vector<std::uint8_t> pattern_;
    ByteScan scan_;
    std::vector<std::size_t> prefix_; // KMP failure function
};

} // namespace bytegrid
