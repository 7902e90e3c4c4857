// The records' database written as files are decoded: a large file holds back no small one.

#include "CallRecordGenerator.h"
#include "SqliteOutput.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace orvalo {
namespace {

// Generates one large and two small inputs, writes them to a fresh database once per mode, and
// compares the order in which the outcome callback reports them. Input order must hold by default;
// with the hook set, the large file must come last.
TEST(RecordDatabaseTest, WrittenAsDecodedALargeFileHoldsBackNoSmallOne) {
    testing_support::TempDir dir;
    std::vector<SqliteInput> inputs;
    // The largest comes first, at index 0, so the two modes must report different orders.
    for (const std::int64_t blocks : {4000, 2, 3}) {
        cdrgen::GeneratorOptions options;
        options.ebcdic = false;
        options.blocks = blocks;
        // Distinct block counts also give each file its own seed.
        options.seed = static_cast<std::uint64_t>(blocks);
        const std::string path = dir / ("in" + std::to_string(blocks) + ".cdr");
        testing_support::WriteFile(path, cdrgen::GenerateFile(options));
        inputs.push_back({path});
    }
    for (const bool asDecoded : {false, true}) {
        SCOPED_TRACE(asDecoded ? "as decoded" : "in order");
        RecordDatabaseHooks hooks;
        hooks.writeAsDecoded = asDecoded;
        std::vector<std::size_t> order;
        WriteRecordDatabase(
            dir / (asDecoded ? "decoded.sqlite" : "ordered.sqlite"), inputs, AlcatelAscii, false, 3,
            [&](const SqliteOutcome& outcome) {
                EXPECT_TRUE(outcome.succeeded) << outcome.failure;
                EXPECT_EQ(outcome.input, inputs[outcome.index].path);
                order.push_back(outcome.index);
            },
            {}, {}, hooks);
        // Stops here on a missing outcome, since back() needs a non-empty vector.
        ASSERT_EQ(order.size(), 3u);
        // The small files may finish either way round: 1, 2, 0 and 2, 1, 0 both pass.
        if (asDecoded)
            EXPECT_EQ(order.back(), 0u) << "the large file last: " << testing::PrintToString(order);
        else
            EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
    }
}

} // namespace
} // namespace orvalo
