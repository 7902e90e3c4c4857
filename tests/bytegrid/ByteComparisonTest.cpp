/*
 * Checks the search for differing runs between two documents against a simple byte-by-byte
 * comparison held in memory. Each document is handed over as a read callback plus a size, and the
 * test's callback fails on reads beyond the end. Counts and the steps to the next and previous run
 * are compared for inputs whose differences touch chunk edges, the ends and unequal tails, and a
 * second test stops a count from its progress callback.
 */
#include "ByteComparison.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

using bytegrid::ByteComparison;
using bytegrid::DifferenceCount;
using testing_support::Bytes;

namespace {

// The callback holds a reference to the bytes, so the vector must outlive the comparison; passing
// a temporary would leave it dangling. The lambda returns nothing because ASSERT_LE needs that in
// order to leave early.
bytegrid::ComparedDocument Document(const Bytes& bytes) {
    return {[&bytes](std::int64_t offset, std::span<std::uint8_t> out) {
                ASSERT_LE(offset + static_cast<std::int64_t>(out.size()),
                          static_cast<std::int64_t>(bytes.size()))
                    << "read past the end";
                std::copy_n(bytes.begin() + offset, out.size(), out.begin());
            },
            static_cast<std::int64_t>(bytes.size())};
}

// The starts of the runs of differing bytes, the plain way.
std::vector<std::int64_t> RunStarts(const Bytes& a, const Bytes& b) {
    std::vector<std::int64_t> starts;
    bool before = false;
    // Walks to the end of the longer input and treats a missing byte as different. A longer tail
    // is therefore one run, and it merges with a run that reaches the shorter input's end.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const bool now = i >= a.size() || i >= b.size() || a[i] != b[i];
        if (now && !before)
            starts.push_back(static_cast<std::int64_t>(i));
        before = now;
    }
    return starts;
}

} // namespace

TEST(ByteComparisonTest, RunsAndCountsAgreeWithAPlainComparison) {
    constexpr std::int64_t Chunk = std::int64_t{1} << 20;
    // Two full chunks and 500 bytes more give two inner edges and a partly filled last chunk. The
    // fixed seed keeps the data the same from run to run.
    const Bytes base = testing_support::RandomBytes(static_cast<std::size_t>(2 * Chunk + 500), 3);
    struct Case {
        const char* what;
        std::vector<std::int64_t> changed; // bytes of b changed
        std::int64_t longer;               // bytes b has beyond a (a's beyond b when negative)
    };
    // In the third case Chunk - 1, Chunk and Chunk + 1 touch and must count as one run although an
    // edge splits them; Chunk + 7 is a second, making 4 bytes in 2 runs.
    const std::vector<Case> cases = {
        {"equal", {}, 0},
        {"the first and the last byte", {0, 2 * Chunk + 499}, 0},
        {"across a chunk's edge", {Chunk - 1, Chunk, Chunk + 1, Chunk + 7}, 0},
        {"a run to the end and a longer tail", {2 * Chunk + 490, 2 * Chunk + 499}, 3},
        {"a shorter second document", {5}, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& a = base;
        Bytes b = base;
        for (const std::int64_t at : c.changed)
            b[static_cast<std::size_t>(at)] ^= 0x5A;
        // Recognises the fourth case by its shape and changes the whole stretch from 490 to 499
        // past the second chunk, not just its two ends. With the three bytes added below it makes
        // a single run of 13. A new case with two changes and a tail of 3 would be caught here
        // too.
        if (c.changed.size() == 2 && c.longer == 3) // the run that reaches the end
            for (std::int64_t at = c.changed[0]; at <= c.changed[1]; ++at)
                b[static_cast<std::size_t>(at)] =
                    static_cast<std::uint8_t>(a[static_cast<std::size_t>(at)] ^ 1);
        if (c.longer > 0)
            b.insert(b.end(), static_cast<std::size_t>(c.longer), 0x11);
        else
            b.resize(b.size() - static_cast<std::size_t>(-c.longer));
        const ByteComparison comparison(Document(a), Document(b));
        const std::vector<std::int64_t> starts = RunStarts(a, b);

        DifferenceCount expected{};
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            expected.bytes += i >= a.size() || i >= b.size() || a[i] != b[i];
        expected.runs = static_cast<std::int64_t>(starts.size());
        EXPECT_EQ(comparison.Count(), expected);

        // From before the first byte, from each run's start, next to it, and from the end.
        std::vector<std::int64_t> from = {-1, 0,
                                          static_cast<std::int64_t>(std::max(a.size(), b.size()))};
        // A run's start and both its neighbours show whether the searches are strict, where an
        // error of one would appear.
        for (const std::int64_t start : starts)
            from.insert(from.end(), {start - 1, start, start + 1});
        for (const std::int64_t offset : from) {
            SCOPED_TRACE(offset);
            // The first start strictly after the offset: asked from a run's own start, the search
            // goes on to the following run.
            const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
            EXPECT_EQ(comparison.NextRun(offset),
                      next == starts.end() ? std::nullopt : std::optional<std::int64_t>(*next));
            // The last start strictly before the offset. From the second byte of a run that is the
            // start of the same run, not of the one before.
            const auto previous = std::lower_bound(starts.begin(), starts.end(), offset);
            EXPECT_EQ(comparison.PreviousRun(offset),
                      previous == starts.begin()
                          ? std::nullopt
                          : std::optional<std::int64_t>(*std::prev(previous)));
        }
    }
}

TEST(ByteComparisonTest, AStoppedCountThrowsThrough) {
    const Bytes a(3 << 20, 1);
    const Bytes b(3 << 20, 2);
    const ByteComparison comparison(Document(a), Document(b));
    struct Stop {};
    int reports = 0;
    // Throws on the second progress report. The exception has to leave Count unchanged, and no
    // report may follow it, so the counter stays at 2. This needs an input long enough for at
    // least two reports.
    EXPECT_THROW(comparison.Count([&](std::int64_t, std::int64_t) {
        if (++reports == 2)
            throw Stop{};
    }),
                 Stop);
    EXPECT_EQ(reports, 2);
}
