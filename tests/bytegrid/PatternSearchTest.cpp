/*
 * Checks the two searches of PatternSearch, `Find` and `FindLinear`, against a simple scan over
 * random texts and against positions known from how the text was built. `NaiveFind` supplies the
 * expected answers; its `last` names the last byte that counts, while the searches take an end one
 * past it, so the tests convert between the two. The searches read through the `Text` functor, and
 * folding is applied to text bytes alone, so patterns must be folded beforehand.
 */
#include "PatternSearch.h"

#include "CodePages.h"

#include <gtest/gtest.h>
#include <random>

using namespace bytegrid;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The byte-by-byte scan that restarts one byte after a failed partial match: the reference.
std::int64_t NaiveFind(const Bytes& text, const Bytes& pattern, std::int64_t start,
                       std::int64_t last, const std::uint8_t* fold) {
    const auto len = static_cast<std::int64_t>(pattern.size());
    if (last >= static_cast<std::int64_t>(text.size()))
        last = static_cast<std::int64_t>(text.size()) - 1;
    // No room for the pattern: with start 5 and length 3, last 6 gives 8 > 7 and -1, while last 7
    // leaves exactly one place to match.
    if (len < 1 || start + len > last + 1)
        return -1;
    std::int64_t i = 0;
    std::int64_t restart = start + 1;
    while (start <= last) {
        const std::uint8_t b = fold != nullptr ? fold[text[start]] : text[start];
        if (pattern[i] == b) {
            if (i == len - 1)
                return start - len + 1;
            if (i == 0)
                restart = start + 1;
            ++start;
            ++i;
        } else {
            // Goes back to the byte after the failed match began. For "ab" in "aab" the second 'a'
            // fails against 'b'; the scan resumes at 1, not 2, and returns 2 - 2 + 1 = 1.
            start = restart;
            i = 0;
            restart = start + 1;
        }
    }
    return -1;
}

struct Text {
    const Bytes& bytes;
    // Nothing is checked here: a search must ask only for ranges inside the vector, which the
    // tests ensure by capping the end at its size.
    void operator()(std::int64_t position, std::span<std::uint8_t> out) const {
        std::copy_n(bytes.begin() + position, out.size(), out.begin());
    }
};

std::array<std::uint8_t, 256> LowerTable() {
    std::array<std::uint8_t, 256> table{};
    // An int counter, because a byte would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(b)] = platform::AnsiLower(static_cast<std::uint8_t>(b));
    return table;
}

} // namespace

TEST(PatternSearchTest, SameAnswersAsTheByteByByteScan) {
    std::mt19937 random(2024);
    const auto lower = LowerTable();
    // Alphabets from two letters (long partial matches) to all bytes; with folding, both cases.
    const std::vector<Bytes> alphabets = {
        {'a', 'b'}, {'a', 'b', 'c'}, {'a', 'A', 'b', 'B', 0xC0, 0xE0}, {}};
    // The alphabet follows round % 4 and folding round % 3, so each of the twelve combinations
    // gets 250 rounds.
    for (int round = 0; round < 3000; ++round) {
        const Bytes& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
        const auto pick = [&] {
            return alphabet.empty() ? static_cast<std::uint8_t>(random())
                                    : alphabet[random() % alphabet.size()];
        };
        Bytes text(1 + random() % 300);
        for (auto& b : text)
            b = pick();
        Bytes pattern(1 + random() % 8);
        if (random() % 2 == 0 && pattern.size() <= text.size()) { // often a piece of the text
            const std::size_t at = random() % (text.size() - pattern.size() + 1);
            std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), pattern.size(),
                        pattern.begin());
        } else {
            for (auto& b : pattern)
                b = pick();
        }
        const bool ignoreCase = round % 3 == 0;
        const std::uint8_t* fold = ignoreCase ? lower.data() : nullptr;
        if (fold != nullptr) {
            // An upper-case letter left in the pattern could never equal a folded text byte.
            for (auto& b : pattern)
                b = fold[b];
        }
        const auto start = static_cast<std::int64_t>(random() % text.size());
        const auto last = static_cast<std::int64_t>(
            random() % (text.size() + 3)); // may cut matches or pass the end
        const std::int64_t expected = NaiveFind(text, pattern, start, last, fold);
        const PatternSearch search(pattern, fold);
        // Ten bytes of text and last 12 give min(12, 9) + 1 = 10. `last` may also lie before
        // `start`; the searches then get a reversed range and must answer -1.
        const std::int64_t end =
            std::min<std::int64_t>(last, static_cast<std::int64_t>(text.size()) - 1) + 1;
        ASSERT_EQ(search.Find(Text{text}, start, end), expected) << "round " << round;
        ASSERT_EQ(search.FindLinear(Text{text}, start, end), expected) << "round " << round;
    }
}

TEST(PatternSearchTest, HardPatternsAcrossChunksAndHandOver) {
    // "a…ab" over text of "a…ab" pieces one byte too short: every "b" is a candidate whose check
    // runs long, so the anchored scan hands over to the linear one; the match sits past a chunk.
    const std::size_t k = 40;
    Bytes pattern(k, 'a');
    pattern.push_back('b');
    Bytes text;
    while (text.size() < PatternSearch::ChunkSize + 5000) {
        text.insert(text.end(), k - 1, 'a');
        text.push_back('b');
    }
    // The size is a multiple of 40, so this is 20 bytes into a piece. Those 20 and the 40 filled
    // in make a run of 60 'a's before the 'b'; only its last 40 belong to the match, which starts
    // at `at`.
    const std::size_t at = text.size() - 100;
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(at), k, 'a');
    text[at + k] = 'b';
    const PatternSearch search(pattern, nullptr);
    const auto size = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(search.Find(Text{text}, 0, size), NaiveFind(text, pattern, 0, size - 1, nullptr));
    EXPECT_EQ(search.Find(Text{text}, 0, size), static_cast<std::int64_t>(at));

    // A match straddling the chunk boundary.
    Bytes plain(PatternSearch::ChunkSize * 2, 'x');
    const Bytes needle = {'n', 'e', 'e', 'd', 'l', 'e'};
    std::copy(needle.begin(), needle.end(),
              plain.begin() + static_cast<std::ptrdiff_t>(PatternSearch::ChunkSize - 3));
    const PatternSearch find(needle, nullptr);
    EXPECT_EQ(find.Find(Text{plain}, 0, static_cast<std::int64_t>(plain.size())),
              static_cast<std::int64_t>(PatternSearch::ChunkSize - 3));
    EXPECT_EQ(find.FindLinear(Text{plain}, 0, static_cast<std::int64_t>(plain.size())),
              static_cast<std::int64_t>(PatternSearch::ChunkSize - 3));
}
