/*
 * Runs whole conversions on generated or random files in a temporary folder and compares the bytes
 * written, the reported percentages and the success or failure of each run. The fixture gives all
 * its tests one input and one output path, so a test writes its input first, then converts, and
 * reads the output before the next run overwrites it. The last tests add a second thread or a
 * child process to stop, hold or break a run part way.
 */
#include "Conversion.h"

#include "CallRecordGenerator.h"
#include "TestFiles.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvalo;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class ConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadTranslationTables(DATA_DIR); }

    // The block count is what progress is measured against, not a limit on what gets converted:
    // with a count of 0 or 2, a file of 3 blocks is still converted whole.
    ConversionSettings Settings(ConversionMode mode, std::string separator, bool formatted,
                                std::int64_t blocks) const {
        ConversionSettings settings;
        settings.inputPath = input_;
        settings.outputPath = output_;
        settings.mode = mode;
        settings.separator = std::move(separator);
        settings.formatted = formatted;
        settings.blockCount = blocks;
        return settings;
    }

    Bytes Generate(std::int64_t blocks, bool ebcdic, int emptySlots = 0, int tail = 0) {
        // The number of empty slots is set even when it is 0, so the generator's own default does
        // not apply. Without a change of seed, the EBCDIC and ASCII versions hold the same
        // records.
        cdrgen::GeneratorOptions options;
        options.blocks = blocks;
        options.ebcdic = ebcdic;
        options.emptySlots = emptySlots;
        options.tailBytes = tail;
        Bytes bytes = cdrgen::GenerateFile(options);
        WriteFile(input_, bytes);
        return bytes;
    }

    Bytes RandomInput(std::size_t size, unsigned seed) {
        // A fixed seed gives the same bytes every time, so a failure can be repeated.
        std::mt19937 random(seed);
        Bytes bytes(size);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        WriteFile(input_, bytes);
        return bytes;
    }

    TempDir dir_;
    // Both paths are built from dir_, which must stay declared above them, since members are
    // initialised in the order of declaration.
    const std::string input_ = dir_ / "calls.dat";
    const std::string output_ = dir_ / "calls.out";
};

std::size_t CountLines(const Bytes& bytes) {
    std::size_t lines = 0;
    // Writing the bound as i + 1 keeps an empty file from wrapping the unsigned size below zero.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        lines += bytes[i] == '\r' && bytes[i + 1] == '\n';
    return lines;
}

bool InField13(std::size_t offsetInBlock) {
    // The header has to be ruled out first, because the unsigned subtraction below would wrap for
    // offsets under its size.
    if (offsetInBlock < BlockHeaderSize)
        return false;
    const std::size_t inRecord = (offsetInBlock - BlockHeaderSize) % RecordSize;
    return inRecord >= BinaryFieldOffset && inRecord < BinaryFieldOffset + BinaryFieldSize;
}

} // namespace

TEST(ProgressPercentTest, SixtyFourBitAndNeverAbove100) {
    struct Case {
        std::int64_t converted, blocks;
        int percent;
    };
    // Percentages are rounded down and capped: 2 of 3 gives 66, and 7 of 3 gives 100. With a count
    // of 0, any converted block means 100 and none means 0. The last case is just short of half,
    // so it gives 49, not 50.
    const Case cases[] = {
        {0, 3, 0},
        {1, 3, 33},
        {2, 3, 66},
        {3, 3, 100},
        {1, 5, 20},
        {4, 0, 100},
        {7, 3, 100},
        {0, 0, 0},
        // A 3 GiB input: 1572864 blocks; count × 100 overflows 32 bits long before the end.
        {1572863, 1572864, 99},
        {786432, 1572864, 50},
        {21474836, 42949673, 49},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPercent(c.converted, c.blocks), c.percent)
            << c.converted << "/" << c.blocks;
}

// The dd program serves as an independent reference for both translation tables. Field 13 is
// binary and must be copied untouched, while dd translates every byte, so that field is compared
// with the input instead.
TEST_F(ConversionTest, BinaryModesMatchDdExceptField13) {
    struct Case {
        ConversionMode mode;
        const char* ddConversion;
    };
    for (const Case c : {Case{1, "ascii"}, Case{11, "ebcdic"}}) {
        SCOPED_TRACE(c.mode);
        // The extra 700 bytes are not a whole block. The run drops them, and count=5 makes dd stop
        // at the same place.
        const Bytes input = RandomInput(5 * BlockSize + 700, static_cast<unsigned>(c.mode));
        ASSERT_TRUE(RunConversion(Settings(c.mode, "", false, 5)).succeeded);
        const std::string reference = dir_ / "dd.out";
        const std::string command = "dd if='" + input_ + "' of='" + reference +
                                    "' bs=2048 count=5 conv=" + c.ddConversion + " status=none";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes expected = ReadFile(reference);
        const Bytes output = ReadFile(output_);
        ASSERT_EQ(output.size(), 5 * BlockSize);
        for (std::size_t i = 0; i < output.size(); ++i) {
            if (InField13(i % BlockSize))
                ASSERT_EQ(output[i], input[i]) << "byte " << i;
            else
                ASSERT_EQ(output[i], expected[i]) << "byte " << i;
        }
    }
}

TEST_F(ConversionTest, EmptySeparatorReproducesBlocks) {
    const Bytes input = RandomInput(3 * BlockSize + 100, 7);
    const Bytes wholeBlocks(input.begin(), input.begin() + 3 * BlockSize);

    ASSERT_TRUE(RunConversion(Settings(10, "", false, 3)).succeeded);
    EXPECT_EQ(ReadFile(output_), wholeBlocks) << "mode 10 plain changes nothing";

    ASSERT_TRUE(RunConversion(Settings(1, "", false, 3)).succeeded);
    const Bytes binary = ReadFile(output_);
    ASSERT_TRUE(RunConversion(Settings(0, "", false, 3)).succeeded);
    EXPECT_EQ(ReadFile(output_), binary)
        << "mode 0 plain with no separator writes what mode 1 writes";
}

TEST_F(ConversionTest, TextRunsWriteOneLinePerRecord) {
    Generate(2, false, /*emptySlots=*/4);
    ASSERT_TRUE(RunConversion(Settings(10, "*", false, 2)).succeeded);
    const Bytes plain = ReadFile(output_);
    // Each line is the 60 bytes of a record, 13 separators between its 14 fields, and the line end
    // of 2 bytes: 75. The block headers are not written.
    EXPECT_EQ(plain.size(), 2u * 34u * 75u);
    EXPECT_EQ(CountLines(plain), 68u);

    ASSERT_TRUE(RunConversion(Settings(10, "*", true, 2)).succeeded);
    EXPECT_EQ(CountLines(ReadFile(output_)), 34u + 30u)
        << "the four F slots of the last block are left out";

    Generate(2, true, 4);
    ASSERT_TRUE(RunConversion(Settings(0, "\t", true, 2)).succeeded);
    const Bytes fromEbcdic = ReadFile(output_);
    Generate(2, false, 4);
    ASSERT_TRUE(RunConversion(Settings(10, "\t", true, 2)).succeeded);
    EXPECT_EQ(fromEbcdic, ReadFile(output_))
        << "EBCDIC and ASCII versions of one file give one text";
}

// A percentage is reported only when it changes, starting with 0. For 3 blocks and a count of 2
// the values are 50, 100 and a capped 100, and the last is not repeated.
TEST_F(ConversionTest, ReportsEachNewPercentage) {
    struct Case {
        std::int64_t blocks, count;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {3, 3, {0, 33, 66, 100}},
        {3, 0, {0, 100}},     // a count of 0 while blocks are read
        {3, 2, {0, 50, 100}}, // the file grew after it was chosen
        {0, 0, {0}},          // no whole block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        RandomInput(c.blocks * BlockSize + 10, 1);
        std::vector<int> seen;
        ConversionHooks hooks;
        hooks.progress = [&seen](int percent) {
            seen.push_back(percent);
        };
        ASSERT_TRUE(RunConversion(Settings(1, "", false, c.count), hooks).succeeded);
        EXPECT_EQ(seen, c.percents);
        EXPECT_EQ(ReadFile(output_).size(), c.blocks * BlockSize)
            << "the trailing part is never converted";
    }
}

TEST_F(ConversionTest, InputShorterThanABlockGivesAnEmptyOutput) {
    RandomInput(BlockSize - 1, 3);
    // The old contents must be gone afterwards: a run with nothing to convert still succeeds and
    // empties its output.
    WriteFile(output_, std::string("old contents"));
    ASSERT_TRUE(RunConversion(Settings(0, "*", true, 0)).succeeded);
    EXPECT_TRUE(ReadFile(output_).empty());
}

// This holds only while the input is opened before the output is created or emptied.
TEST_F(ConversionTest, MissingInputLeavesTheOutputAlone) {
    const ConversionSettings settings = Settings(1, "", false, 1);
    const ConversionResult absent = RunConversion(settings);
    EXPECT_FALSE(absent.succeeded);
    EXPECT_NE(absent.failure.find("calls.dat"), std::string::npos) << absent.failure;
    EXPECT_FALSE(std::filesystem::exists(output_)) << "the output must not be created";

    WriteFile(output_, std::string("keep me"));
    EXPECT_FALSE(RunConversion(settings).succeeded);
    EXPECT_EQ(ReadText(output_), "keep me") << "an existing output must not be emptied";
}

// Opening the output would empty the input before it was read. The hard link is a separate name
// with no path leading back to the first, so comparing paths as text, or even resolved, would not
// be enough.
TEST_F(ConversionTest, OutputThatIsTheInputIsRefusedHoweverItIsNamed) {
    const Bytes input = RandomInput(2 * BlockSize, 5);
    std::filesystem::create_directory(dir_ / "sub");
    std::filesystem::create_symlink(input_, dir_ / "link.dat");
    std::filesystem::create_hard_link(input_, dir_ / "hard.dat");
    const std::string spellings[] = {
        input_,
        dir_ / "link.dat",
        dir_ / "hard.dat",
        dir_ / "./calls.dat",
        dir_ / "sub/../calls.dat",
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        ConversionSettings settings = Settings(1, "", false, 2);
        settings.outputPath = spelling;
        const ConversionResult result = RunConversion(settings);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(ReadFile(input_), input);
    }
}

TEST_F(ConversionTest, OutputInAMissingFolderFails) {
    RandomInput(BlockSize, 5);
    ConversionSettings settings = Settings(1, "", false, 1);
    settings.outputPath = dir_ / "no-such-folder/out.asc";
    const ConversionResult result = RunConversion(settings);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.failure.find("no-such-folder"), std::string::npos) << result.failure;
}

TEST_F(ConversionTest, WriteFailingPartWayFailsAndKeepsWhatWasWritten) {
    RandomInput(4 * BlockSize, 9);
    constexpr rlim_t Limit = 3000;
    // The size limit holds for a whole process, so only a child gets it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child. When it is ignored, the write fails with an
        // error that the run can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Four blocks need 8192 bytes and the limit allows 3000, so the second block is cut. The
        // child then leaves through _exit, which skips destructors; otherwise it would remove the
        // temporary folder that the parent still has to look at.
        const ConversionResult result = RunConversion(Settings(1, "", false, 4));
        ::_exit(result.succeeded ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the run must fail";
    EXPECT_EQ(std::filesystem::file_size(output_), Limit);
}

TEST_F(ConversionTest, StopDuringTheFirstBlockCompletesItAndNothingMore) {
    RandomInput(5 * BlockSize, 11);
    std::atomic<bool> running{true};
    PauseGate gate;
    gate.Close(); // holds the run inside block 1
    std::vector<int> seen;
    ConversionHooks hooks;
    hooks.running = &running;
    hooks.pauseGate = &gate;
    hooks.progress = [&seen](int percent) {
        seen.push_back(percent);
    };

    ConversionResult result;
    std::thread worker([&] { result = RunConversion(Settings(1, "", false, 5), hooks); });
    // Gives the worker time to reach the closed gate.
    std::this_thread::sleep_for(20ms);
    // The stop must be set before the gate opens, or the worker could go on to further blocks
    // before seeing it.
    running = false;
    gate.Open();
    worker.join();

    // Being stopped is not a failure. The result is read only after the join, so the two threads
    // never use it at once.
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(ReadFile(output_).size(), BlockSize);
    EXPECT_EQ(seen, (std::vector<int>{0, 20}));
}

TEST_F(ConversionTest, NothingIsWrittenWhileTheGateIsClosed) {
    RandomInput(3 * BlockSize, 13);
    PauseGate gate;
    std::atomic<int> lastPercent{-1};
    ConversionHooks hooks;
    hooks.pauseGate = &gate;
    // Close the gate as soon as block 1 is handed over, as the stop question does.
    hooks.progress = [&](int percent) {
        lastPercent = percent;
        // This runs on the worker's own thread, so the gate is closed before block 2 can begin.
        if (percent == 33)
            gate.Close();
    };
    std::atomic<bool> done{false};
    std::thread worker([&] {
        (void)RunConversion(Settings(10, "*", false, 3), hooks);
        done = true;
    });
    while (lastPercent.load() < 33)
        std::this_thread::yield();
    // Long enough for the other two blocks to be finished if the gate did not hold them.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(lastPercent.load(), 33) << "no further block while the gate is closed";
    gate.Open();
    worker.join();
    EXPECT_EQ(lastPercent.load(), 100);
    // After the gate opens nothing is lost or written twice: 3 × 34 = 102 lines.
    EXPECT_EQ(CountLines(ReadFile(output_)), 3u * 34u);
}
