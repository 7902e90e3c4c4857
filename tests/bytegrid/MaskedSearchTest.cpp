/*
 * Checks the search for byte patterns with gaps against a plain reference that tries each offset.
 * The search never sees the text itself: it asks a reader callback for ranges and hands matching
 * offsets to a second callback, whose answer decides whether it goes on. Random short texts cover
 * the matching rules, and one text longer than two chunks covers matches split between reads,
 * folding through a table and stopping early.
 */
#include "MaskedSearch.h"

#include <gtest/gtest.h>
#include <random>

using namespace bytegrid;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pattern = std::vector<std::optional<std::uint8_t>>;

// Every offset where the pattern matches, by trying each one.
std::vector<std::int64_t> EveryMatch(const Bytes& text, const Pattern& pattern, std::int64_t start,
                                     std::int64_t end) {
    std::vector<std::int64_t> found;
    // The end is exclusive, and a match must lie wholly before it. A pattern longer than the range
    // leaves the loop without a single round.
    for (std::int64_t p = start; p + static_cast<std::int64_t>(pattern.size()) <= end; ++p) {
        bool matches = true;
        for (std::size_t k = 0; k < pattern.size() && matches; ++k)
            matches = !pattern[k] || *pattern[k] == text[static_cast<std::size_t>(p) + k];
        if (matches)
            found.push_back(p);
    }
    return found;
}

std::vector<std::int64_t> Found(const MaskedSearch& search, const Bytes& text, std::int64_t start,
                                std::int64_t end) {
    std::vector<std::int64_t> found;
    search.FindAll(
        [&](std::int64_t position, std::span<std::uint8_t> out) {
            // Reads outside the given range fail the test even when the text has bytes there,
            // which holds the search to the bounds it was given.
            ASSERT_GE(position, start);
            ASSERT_LE(position + static_cast<std::int64_t>(out.size()), end);
            std::copy_n(text.begin() + position, out.size(), out.begin());
        },
        start, end, [&](std::int64_t offset) {
            found.push_back(offset);
            return true;
        });
    return found;
}

// A reader without the bounds checks of Found(). It keeps a reference, so the text must outlive
// it.
struct Text {
    const Bytes& bytes;
    void operator()(std::int64_t position, std::span<std::uint8_t> out) const {
        std::copy_n(bytes.begin() + position, out.size(), out.begin());
    }
};

} // namespace

TEST(MaskedSearchTest, EveryMatchAsTryingEachOffsetFindsThem) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(41);
    for (int round = 0; round < 3000; ++round) {
        Bytes text(random() % 60);
        // Three letters in fewer than 60 bytes make full, partial and overlapping matches
        // frequent.
        for (auto& b : text)
            b = static_cast<std::uint8_t>('a' + random() % 3);
        Pattern pattern(1 + random() % 5);
        for (auto& p : pattern) {
            // About a third of the elements stay empty. Some patterns consist of gaps alone and
            // match at each offset where they fit.
            if (random() % 3 != 0)
                p = static_cast<std::uint8_t>('a' + random() % 3);
        }
        const auto size = static_cast<std::int64_t>(text.size());
        const std::int64_t start = size == 0 ? 0 : static_cast<std::int64_t>(random() % (size + 1));
        // The range may be empty or shorter than the pattern, and both must give no matches.
        const std::int64_t end = start + static_cast<std::int64_t>(random() % (size - start + 1));
        const MaskedSearch search(pattern, nullptr);
        ASSERT_EQ(Found(search, text, start, end), EveryMatch(text, pattern, start, end))
            << "round " << round;
        const std::vector<std::int64_t> all = EveryMatch(text, pattern, start, end);
        EXPECT_EQ(search.Find(Text{text}, start, end), all.empty() ? -1 : all.front());
    }
}

TEST(MaskedSearchTest, MatchesAcrossReadsFoldingAndStopping) {
    // Matches planted across the 1 MiB reads, at the first and the last bytes.
    Bytes text(MaskedSearch::ChunkSize * 2 + 100, 'x');
    const Bytes planted = {'M', 'q', 'r', '#'};
    // The second place splits the four bytes 2 + 2 between chunks, the third 1 + 3, and the last
    // ends exactly at the end of the text.
    const std::vector<std::size_t> places = {0, MaskedSearch::ChunkSize - 2,
                                             MaskedSearch::ChunkSize * 2 - 1, text.size() - 4};
    for (const std::size_t at : places)
        std::copy(planted.begin(), planted.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    const Pattern pattern = {'M', std::nullopt, std::nullopt, '#'};
    const auto end = static_cast<std::int64_t>(text.size());
    const std::vector<std::int64_t> expected(places.begin(), places.end());
    EXPECT_EQ(Found(MaskedSearch(pattern, nullptr), text, 0, end), expected);

    // The table folds the bytes of the text, while the pattern is given already in lower case: the
    // planted "M" becomes "m" and matches, and "r" stays as it is.
    std::array<std::uint8_t, 256> lower{};
    for (int b = 0; b < 256; ++b)
        lower[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    const Pattern folded = {'m', std::nullopt, 'r'};
    EXPECT_EQ(Found(MaskedSearch(folded, lower.data()), text, 0, end), expected);

    int told = 0;
    MaskedSearch(pattern, nullptr)
        .FindAll(Text{text}, 0, end, [&](std::int64_t) { return ++told < 2; });
    // There are four matches, so a count of 2 shows that the rest were not reported.
    EXPECT_EQ(told, 2) << "false stops the search";
}
