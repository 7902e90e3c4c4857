// Every vector path of the byte translation against the plain loop.

#include "Translate.h"

#include "CallRecordGenerator.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace orvalo;
using namespace testing_support;

namespace {

// The values are random and may repeat, so the table is usually not reversible; a path that mixes
// up two table entries is likely to show.
TranslationTable RandomTable(unsigned seed) {
    TranslationTable table{};
    const Bytes bytes = RandomBytes(256, seed);
    std::copy(bytes.begin(), bytes.end(), table.begin());
    return table;
}

// Takes its bytes by value because the translation works in place; the caller's run stays
// untouched for the other paths.
Bytes Reference(Bytes bytes, const TranslationTable& table) {
    TranslateBytes(bytes.data(), bytes.size(), table, TranslatePath::Plain);
    return bytes;
}

} // namespace

TEST(TranslateTest, EveryPathMatchesThePlainLoop) {
    const std::vector<TranslatePath> paths = AvailableTranslatePaths();
    ASSERT_EQ(paths.front(), TranslatePath::Plain) << "the fallback is always there";
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    for (const unsigned seed : {1u, 2u, 3u}) {
        const TranslationTable table = RandomTable(seed);
        // All 256 values, random runs, and runs that end inside a vector (every length to 100).
        std::vector<Bytes> runs{all, RandomBytes(4096, seed + 10)};
        // Lengths from 0 to 100 cover the empty run and leftovers of different sizes after the
        // last full vector.
        for (std::size_t length = 0; length <= 100; ++length)
            runs.push_back(RandomBytes(length, static_cast<unsigned>(length) + seed));
        for (const Bytes& run : runs) {
            const Bytes expected = Reference(run, table);
            for (const TranslatePath path : paths) {
                // A fresh copy for each path, or the second path would translate bytes that are
                // already translated.
                Bytes bytes = run;
                TranslateBytes(bytes.data(), bytes.size(), table, path);
                ASSERT_EQ(bytes, expected)
                    << "path " << static_cast<int>(path) << ", " << run.size() << " bytes";
            }
        }
    }
    // The identity table leaves every value as it is.
    TranslationTable identity{};
    std::iota(identity.begin(), identity.end(), 0);
    for (const TranslatePath path : paths) {
        Bytes bytes = all;
        TranslateBytes(bytes.data(), bytes.size(), identity, path);
        EXPECT_EQ(bytes, all);
    }
}

TEST(TranslateTest, BlocksKeepFieldThirteenAndMatchTheRuleByteForByte) {
    // The table is global, so it is put back at the end for the tests that follow.
    const TranslationTable saved = EbcdicToAscii;
    EbcdicToAscii = RandomTable(7);
    cdrgen::GeneratorOptions options;
    options.blocks = 5;
    Bytes blocks = cdrgen::GenerateFile(options);
    const Bytes raw = blocks;
    TranslateBlocks(blocks.data(), 5, 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::size_t within = i % BlockSize;
        // The four bytes at BinaryFieldOffset in each record must stay raw. The header is taken
        // off before the remainder, since records are counted from its end; header bytes
        // themselves are translated.
        const bool binary = within >= BlockHeaderSize &&
                            (within - BlockHeaderSize) % RecordSize >= BinaryFieldOffset &&
                            (within - BlockHeaderSize) % RecordSize < BinaryFieldOffset + 4;
        ASSERT_EQ(blocks[i], binary ? raw[i] : EbcdicToAscii[raw[i]]) << i;
    }
    Bytes ascii = raw;
    // The same raw blocks under another mode: here the bytes must come back untouched.
    TranslateBlocks(ascii.data(), 5, 10);
    EXPECT_EQ(ascii, raw) << "mode 10 changes nothing";
    EbcdicToAscii = saved;
}
