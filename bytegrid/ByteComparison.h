#pragma once

// Two documents compared byte by byte at the same offsets, as the viewer compares a document
// with a second file: where the next or the previous run of differing bytes starts, and how many
// bytes differ in how many runs. A byte beyond the shorter document's end differs. The documents
// are read through functions, a chunk at a time, so any size compares in a few megabytes. Plain
// C++.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace bytegrid {

// Reads `bytes.size()` bytes from `offset`; they lie inside the document.
using ByteReader = std::function<void(std::int64_t offset, std::span<std::uint8_t> bytes)>;

struct ComparedDocument {
    ByteReader read;
    std::int64_t size = 0;
};

struct DifferenceCount {
    std::int64_t bytes = 0; // that differ
    std::int64_t runs = 0;  // of differing bytes next to each other
    friend bool operator==(const DifferenceCount&, const DifferenceCount&) = default;
};

// Told the bytes compared so far of all; it may throw to stop.
using CompareProgress = std::function<void(std::int64_t done, std::int64_t total)>;

class ByteComparison {
public:
    ByteComparison(ComparedDocument a, ComparedDocument b)
        : a_(std::move(a))
        , b_(std::move(b)) {}

    // The first byte of the first run of differing bytes that starts after `offset`; nothing
    // when none does. Never wraps.
    [[nodiscard]] std::optional<std::int64_t> NextRun(std::int64_t offset,
                                                      const CompareProgress& progress = {}) const;
    // The first byte of the last run that starts before `offset`; nothing when none does.
    [[nodiscard]] std::optional<std::int64_t>
    PreviousRun(std::int64_t offset, const CompareProgress& progress = {}) const;
    // The differing bytes and their runs over both documents.
    [[nodiscard]] DifferenceCount Count(const CompareProgress& progress = {}) const;

    // Whether the bytes at `offset` differ (beyond either end: when within the other).
    [[nodiscard]] bool Differs(std::int64_t offset) const;

private:
    [[nodiscard]] std::int64_t Length() const;
    // Which of the `count` bytes from `offset` differ, one flag each.
    void Compare(std::int64_t offset, std::size_t count, std::uint8_t* differs) const;

    ComparedDocument a_;
    ComparedDocument b_;
};

} // namespace bytegrid
