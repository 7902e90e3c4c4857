/*
 * Checks the converter without its window: how output names are derived, how arguments are parsed,
 * and what a run writes, prints and returns. Plain tests call the parsing and naming functions
 * directly. The BatchRunTest cases run conversions inside the test process and look at the
 * captured streams and the files in a temporary folder. The ProgramTest cases start the built
 * program through a shell, since pipes, closed streams, resource limits and signals need a process
 * of their own. Inputs come mostly from a generator of 2048-byte blocks, so expected sizes are
 * multiples of that.
 */
#include "BatchMode.h"

#include "BatchRunFixture.h"
#include "CallRecordGenerator.h"
#include "Conversion.h"
#include "FormRules.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvalo;
using namespace testing_support;
using namespace program_run;

// The cut is at the first dot anywhere, even in a folder's name: with june.calls in the path, the
// folder and file names after that dot are lost and the result is june.txt one level up.
TEST(OutputNameTest, EverythingBeforeTheFirstDotOfTheWholePath) {
    struct Case {
        const char* input;
        ConversionMode mode;
        std::optional<std::string> output;
    };
    // The mode alone picks the extension: 0 and 10 give .txt, 1 gives .asc, 11 gives .ebs. Modes 2
    // and 21 have no derived name, so the answer is nullopt and not an empty string. An empty path
    // still gets its extension.
    const Case cases[] = {
        {R"(C:\data\june.calls\day1.dat)", 0, R"(C:\data\june.txt)"},
        {"/data/june.calls/day1.dat", 10, "/data/june.txt"},
        {"/data/day1.dat", 1, "/data/day1.asc"},
        {"/data/day1", 11, "/data/day1.ebs"},
        {"", 0, ".txt"},
        {"/data/day1.dat", 2, std::nullopt},
        {"/data/day1.dat", 21, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeriveOutputName(c.input, c.mode), c.output) << c.input << " mode " << c.mode;
}

TEST(OutputNameTest, TheCommandLineCutsOnlyTheFilesOwnName) {
    struct Case {
        const char* input;
        ConversionMode mode;
        std::string output;
    };
    // Here dots in folder names are left alone, and the first dot of the last path component
    // counts: day1.dat.gz becomes day1.asc, not day1.dat.asc. A name that starts with its dot has
    // nothing before it, so .hidden becomes just .txt.
    const Case cases[] = {
        {"/home/u/.local/x.dat", 0, "/home/u/.local/x.txt"},
        {"/data/june.calls/day1.dat.gz", 1, "/data/june.calls/day1.asc"},
        {"./day1.dat", 11, "./day1.ebs"},
        {"day1", 10, "day1.txt"},
        {"/data/.hidden", 0, "/data/.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeriveBatchOutputName(c.input, c.mode), c.output) << c.input;
    EXPECT_EQ(DeriveBatchOutputName("/data/x.dat", 2), std::nullopt);
}

TEST(OutputNameTest, FileFactTexts) {
    // 5000 bytes hold two whole blocks of 2048, which is 4096, and the 904 bytes left over are not
    // counted. The 68 records are 34 for each of the two blocks.
    const FileFacts facts = FileFacts::FromSize(5000);
    EXPECT_EQ(FileSizeText(facts), "Размер: 5000 байт");
    EXPECT_EQ(RecordInfoText(facts), "Записей: 68 Блоков: 2");
}

TEST(BatchArgumentsTest, DefaultsAreTheWindowsDefaults) {
    const ParsedArguments parsed = ParseBatchArguments({"--convert", "in.dat"});
    ASSERT_EQ(parsed.request, BatchRequest::Convert);
    EXPECT_EQ(parsed.options.inputs, std::vector<std::string>{"in.dat"});
    EXPECT_FALSE(parsed.options.output);
    EXPECT_EQ(parsed.options.jobs, 0u) << "as many as there are processors";
    EXPECT_FALSE(parsed.options.quiet);
    EXPECT_EQ(parsed.options.inputType, AlcatelEbcdic);
    EXPECT_EQ(parsed.options.outputType, TextOutput);
    EXPECT_EQ(parsed.options.separator, "*");
    EXPECT_TRUE(parsed.options.formatted);
    EXPECT_EQ(parsed.options.tablesFolder, "");
}

TEST(BatchArgumentsTest, EveryOption) {
    // Values are given both as "--option=value" and as a separate argument. The empty separator is
    // a real value here and must replace the default "*", not count as a value left out.
    const ParsedArguments parsed = ParseBatchArguments(
        {"--convert=in.dat", "--output", "o.txt", "--input-type", "ascii", "--output-type=binary",
         "--separator", "", "--plain", "--tables", "/t"});
    ASSERT_EQ(parsed.request, BatchRequest::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.inputs, std::vector<std::string>{"in.dat"});
    EXPECT_EQ(parsed.options.output, "o.txt");
    EXPECT_EQ(parsed.options.inputType, AlcatelAscii);
    EXPECT_EQ(parsed.options.outputType, BinaryOutput);
    EXPECT_EQ(parsed.options.separator, "");
    EXPECT_FALSE(parsed.options.formatted);
    EXPECT_EQ(parsed.options.tablesFolder, "/t");

    EXPECT_EQ(ParseBatchArguments({"--tab", "--convert", "x"}).options.separator, "\t");
    // Help wins even after a complete --convert request, so nothing is converted when it is asked
    // for.
    EXPECT_EQ(ParseBatchArguments({"--convert", "x", "--help"}).request, BatchRequest::Help);
    EXPECT_EQ(ParseBatchArguments({"--version"}).request, BatchRequest::Version);

    const ParsedArguments many = ParseBatchArguments(
        {"--convert", "a.cdr", "b.cdr", "c.cdr", "--output-dir", "out", "-j", "3", "--quiet"});
    ASSERT_EQ(many.request, BatchRequest::Convert) << many.error;
    EXPECT_EQ(many.options.inputs, (std::vector<std::string>{"a.cdr", "b.cdr", "c.cdr"}));
    EXPECT_EQ(many.options.outputDir, "out");
    EXPECT_EQ(many.options.jobs, 3u);
    EXPECT_TRUE(many.options.quiet);
    EXPECT_EQ(ParseBatchArguments({"--convert", "a", "-j2"}).options.jobs, 2u);
    EXPECT_EQ(ParseBatchArguments({"--jobs=5", "--convert", "a"}).options.jobs, 5u);
    // Standard input is accepted as the input once the output is named. The same "-" without
    // --output is among the refused cases in MistakesAreRefused.
    const ParsedArguments pipe = ParseBatchArguments({"--convert", "-", "--output", "-"});
    ASSERT_EQ(pipe.request, BatchRequest::Convert) << pipe.error;
    EXPECT_EQ(pipe.options.inputs, std::vector<std::string>{"-"});
}

TEST(BatchArgumentsTest, OptionsGoAnywhereAndTheOperandsAreTheInputs) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> inputs;
        unsigned jobs;
    };
    // The fifth case joins two short options, so -qj3 means quiet and three jobs, and its "--"
    // ends the options: "-odd.cdr" and even "--output" after it are file names. A job count of 0
    // is the default, left when no -j is given.
    const Case cases[] = {
        {{"--convert", "-j", "2", "a.cdr", "b.cdr"}, {"a.cdr", "b.cdr"}, 2},
        {{"--convert", "--output-type", "csv", "a.cdr", "--output", "a.csv"}, {"a.cdr"}, 0},
        {{"--check", "-j", "4", "x.cdr", "y.cdr"}, {"x.cdr", "y.cdr"}, 4},
        {{"a.cdr", "-j4", "--check"}, {"a.cdr"}, 4},
        {{"--convert", "-qj3", "--", "-odd.cdr", "--output"}, {"-odd.cdr", "--output"}, 3},
        {{"--diff", "--report", "json", "a.cdr", "b.cdr"}, {"a.cdr", "b.cdr"}, 0},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = ParseBatchArguments(c.arguments);
        // Checking and comparing also parse to the Convert request, so code that looks at the
        // request alone cannot tell the three kinds of run apart.
        ASSERT_EQ(parsed.request, BatchRequest::Convert)
            << ::testing::PrintToString(c.arguments) << ": " << parsed.error;
        EXPECT_EQ(parsed.options.inputs, c.inputs) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.options.jobs, c.jobs) << ::testing::PrintToString(c.arguments);
    }
    const ParsedArguments csv =
        ParseBatchArguments({"--convert", "--output-type", "csv", "a.cdr", "--output", "a.csv"});
    EXPECT_EQ(csv.options.outputFormat, BatchOutput::Csv);
    EXPECT_EQ(csv.options.output, "a.csv");
}

TEST(BatchArgumentsTest, TheLastOutputTypeHolds) {
    // The output choice lives in two fields, outputType and outputFormat. The second --output-type
    // has to set the format back to Lines as well as choose binary, or the earlier sqlite would
    // still show in outputFormat.
    const ParsedArguments parsed = ParseBatchArguments(
        {"--convert", "a", "--output-type", "sqlite", "--output-type", "binary"});
    ASSERT_EQ(parsed.request, BatchRequest::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.outputType, BinaryOutput);
    EXPECT_EQ(parsed.options.outputFormat, BatchOutput::Lines);
}

TEST(BatchArgumentsTest, MistakesAreRefused) {
    // Each list breaks one rule: a needed value or input is absent, a value is unknown, two
    // options exclude each other, or an option does not belong to the kind of run. One --output
    // cannot serve two inputs, and "-" has no file name from which to derive an output. A job
    // count of 0 is refused when typed, although 0 is the default inside the options.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--convert"},
        {"--convert", ""},
        {"--convert", "x", "--bogus"},
        {"--convert", "x", "--input-type", "italtel"},
        {"--convert", "x", "--output-type", "pdf"},
        {"--convert", "x", "--tab", "--separator", ";"},
        {"--output", "o.txt"},
        {"--convert", "a", "b", "--output", "o.txt"},
        {"--convert", "a", "--output", "o.txt", "--output-dir", "d"},
        {"--convert", "-"},
        {"--convert", "a", "-", "--output-dir", "d"},
        {"--convert", "a", "-j", "0"},
        {"--convert", "a", "--jobs", "many"},
        {"--convert", "a", "-x"},
        {"--convert", "a", "--tab=yes"},
        {"--check", "a", "--output-type", "csv"},
        {"--check", "a", "--plain"},
        {"--diff", "a", "b", "-j", "2"},
        {"--diff", "a", "b", "--separator", ";"},
        {"--convert", "a", "-j"},
    };
    for (const auto& arguments : cases) {
        const ParsedArguments parsed = ParseBatchArguments(arguments);
        EXPECT_EQ(parsed.request, BatchRequest::Error) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(parsed.error.empty());
    }
    // Whatever looks like an option selects batch mode, valid or not, so that mistakes are
    // reported on the command line. A lone "-", a plain path or no arguments at all do not.
    EXPECT_TRUE(WantsBatchMode({"--convert", "x"}));
    EXPECT_TRUE(WantsBatchMode({"--version"}));
    EXPECT_TRUE(WantsBatchMode({"--output", "x.txt"})) << "a usage error, not a file to open";
    EXPECT_TRUE(WantsBatchMode({"--bogus"}));
    EXPECT_TRUE(WantsBatchMode({"-j", "2", "a.cdr"}));
    EXPECT_FALSE(WantsBatchMode({"-"})) << "standard input is no option";
    EXPECT_FALSE(WantsBatchMode({"/data/file.dat"}));
    EXPECT_FALSE(WantsBatchMode({}));
}

TEST_F(BatchRunTest, ConvertsWithTheDerivedNameAndReports) {
    // The 100 bytes after the second block are there to be dropped: the report must still say 68
    // records in 2 blocks, and the binary output below must be exactly 4096 bytes.
    cdrgen::GeneratorOptions options;
    options.blocks = 2;
    options.tailBytes = 100;
    WriteFile(dir_ / "day1.cdr", cdrgen::GenerateFile(options));

    ASSERT_EQ(Run({"--convert", dir_ / "day1.cdr"}), 0) << err_.str();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "day1.txt"));
    EXPECT_NE(out_.str().find("Записей: 68 Блоков: 2"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("Ошибок при преобразовании не обнаружено !"), std::string::npos);
    EXPECT_EQ(err_.str(), "");

    ASSERT_EQ(Run({"--convert", dir_ / "day1.cdr", "--output-type", "binary"}), 0);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "day1.asc"), 2 * 2048u);
}

TEST_F(BatchRunTest, FailuresGiveOneLineAndANonZeroStatus) {
    // Status 1 stands for a run that failed and 2, as in the last check of this test, for
    // arguments that were not understood. Scripts can rely on the difference.
    EXPECT_EQ(Run({"--convert", dir_ / "absent.cdr"}), 1);
    const std::string error = err_.str();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(err_.str().find("absent.cdr"), std::string::npos);

    // Text output takes the extension .txt, so in.txt would be written over itself. The bytes are
    // read back to show that the refusal comes before the input is touched.
    WriteFile(dir_ / "in.txt", Bytes(4096, 0xF1));
    EXPECT_EQ(Run({"--convert", dir_ / "in.txt"}), 1) << "the derived output is the input itself";
    EXPECT_EQ(ReadFile(dir_ / "in.txt"), Bytes(4096, 0xF1));

    // The tables folder given here is the temporary folder, which holds no table file.
    EXPECT_EQ(BatchMain({"--convert", dir_ / "in.txt", "--tables", dir_.Path()}, out_, err_, {}), 1)
        << "EBCDIC input needs its table";
    EXPECT_EQ(Run({"--nonsense"}), 2);
}

TEST_F(BatchRunTest, InputsAndTablesThatAreNotRegularFilesAreRefusedFirst) {
    WriteFile(dir_ / "keep.txt", std::string("precious"));
    std::filesystem::create_directory(dir_ / "adir");
    // Opening a FIFO for reading waits until somebody opens it for writing, and /dev/zero never
    // reaches an end. A run that did not check the file type first would hang here rather than
    // fail.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    for (const std::string& input : {dir_ / "adir", dir_ / "fifo", std::string("/dev/zero")}) {
        EXPECT_EQ(Run({"--convert", input, "--output", dir_ / "keep.txt"}), 1) << input;
        EXPECT_NE(err_.str().find("Not a regular file"), std::string::npos) << err_.str();
        EXPECT_EQ(ReadText(dir_ / "keep.txt"), "precious") << "the output is never opened";
    }
    // A FIFO in place of a table file.
    std::filesystem::create_directory(dir_ / "tables");
    // The FIFO bears the table's own file name, so the table is found but is no regular file. The
    // input is an ordinary file, which leaves the table as the only reason for the refusal.
    ASSERT_EQ(::mkfifo((dir_ / (std::string("tables/") + EbcdicToAsciiFileName)).c_str(), 0644), 0);
    WriteFile(dir_ / "in.cdr", Bytes(2048, 0xF1));
    EXPECT_EQ(
        BatchMain({"--convert", dir_ / "in.cdr", "--tables", dir_ / "tables"}, out_, err_, {}), 1);
    EXPECT_NE(err_.str().find("Not a regular file"), std::string::npos) << err_.str();

    // The run itself checks too, before it opens its output.
    ConversionSettings settings;
    // RunConversion is called directly, past the argument handling and the checks made there, so
    // this covers callers that fill in the settings themselves.
    settings.inputPath = dir_ / "fifo";
    settings.outputPath = dir_ / "keep.txt";
    settings.mode = 1;
    EXPECT_FALSE(RunConversion(settings).succeeded);
    EXPECT_EQ(ReadText(dir_ / "keep.txt"), "precious");
}

TEST_F(BatchRunTest, TheDefaultOutputStaysInTheInputsFolder) {
    std::filesystem::create_directories(dir_ / ".local");
    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    WriteFile(dir_ / ".local/x.dat", cdrgen::GenerateFile(options));
    // Cutting at the first dot of the whole path, as DeriveOutputName does, would put the result
    // in the parent folder as ".txt". The two checks below tell the rules apart.
    ASSERT_EQ(Run({"--convert", dir_ / ".local/x.dat"}), 0) << err_.str();
    EXPECT_TRUE(std::filesystem::exists(dir_ / ".local/x.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / ".txt"));
}

TEST_F(BatchRunTest, ManyFilesOneFailureEachAndTheRestConverted) {
    cdrgen::GeneratorOptions options;
    options.blocks = 3;
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
    for (const char* name : {"a.cdr", "b.cdr", "c.cdr"})
        WriteFile(dir_ / (std::string("in/") + name), cdrgen::GenerateFile(options));
    std::filesystem::create_directory(dir_ / "in/folder.cdr");
    // The two bad inputs stand between good ones, so a run that stopped at its first failure would
    // leave b.asc or c.asc unwritten. The status is 1 although three of the five files are
    // converted.
    EXPECT_EQ(Run({"--convert", dir_ / "in/a.cdr", dir_ / "in/missing.cdr", dir_ / "in/b.cdr",
                   dir_ / "in/folder.cdr", dir_ / "in/c.cdr", "--output-dir", dir_ / "out",
                   "--output-type", "binary", "--quiet", "-j", "2"}),
              1);
    for (const char* name : {"a.asc", "b.asc", "c.asc"})
        EXPECT_EQ(std::filesystem::file_size(dir_ / (std::string("out/") + name)), 3 * 2048u)
            << name;
    // One line for each failed input and none for the others. Quiet silences the reports on the
    // output stream, not the errors.
    const std::string error = err_.str();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
    EXPECT_NE(error.find("missing.cdr"), std::string::npos);
    EXPECT_NE(error.find("folder.cdr"), std::string::npos);
    EXPECT_EQ(out_.str(), "") << "quiet";
}

TEST_F(BatchRunTest, ClashingOutputsAreRefusedBeforeAnythingIsWritten) {
    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    std::filesystem::create_directories(dir_ / "x");
    std::filesystem::create_directories(dir_ / "y");
    WriteFile(dir_ / "x/day.cdr", cdrgen::GenerateFile(options));
    WriteFile(dir_ / "y/day.dat", cdrgen::GenerateFile(options));
    // The inputs differ in folder and extension, but both become day.txt in the one output folder.
    // Whichever was written last would replace the other, so the whole run is refused and not just
    // the second file.
    EXPECT_EQ(
        Run({"--convert", dir_ / "x/day.cdr", dir_ / "y/day.dat", "--output-dir", dir_.Path()}), 1);
    EXPECT_NE(err_.str().find("would both be written"), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "day.txt"));

    // The output of one input is another input.
    WriteFile(dir_ / "x/day.txt", cdrgen::GenerateFile(options));
    // Both inputs derive x/day.txt, which is also the first input. Its bytes are kept for
    // comparison, since a run that converted before it compared names would destroy them.
    const Bytes kept = ReadFile(dir_ / "x/day.txt");
    EXPECT_EQ(Run({"--convert", dir_ / "x/day.txt", dir_ / "x/day.cdr"}), 1);
    EXPECT_NE(err_.str().find("is the input"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadFile(dir_ / "x/day.txt"), kept);
}

TEST_F(BatchRunTest, ParallelJobsGiveTheSameOutputsAsOneAfterTheOther) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 10; ++i) {
        cdrgen::GeneratorOptions options;
        // Each file gets its own size, 5 to 14 blocks, and its own seed, 100 to 109. With equal
        // inputs, outputs swapped between jobs would go unnoticed.
        options.blocks = 5 + i;
        options.seed = 100 + static_cast<unsigned>(i);
        inputs.push_back(dir_ / ("f" + std::to_string(i) + ".cdr"));
        WriteFile(inputs.back(), cdrgen::GenerateFile(options));
    }
    // The same ten inputs go once through one job and once through three, into the folders j1 and
    // j3, which are then compared file by file.
    for (const char* jobs : {"1", "3"}) {
        const std::string folder = dir_ / (std::string("j") + jobs);
        std::filesystem::create_directory(folder);
        std::vector<std::string> arguments{"--convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--output-dir", folder, "-j", jobs});
        ASSERT_EQ(Run(arguments), 0) << err_.str();
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name = "/f" + std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(dir_ / ("j1" + name)), ReadFile(dir_ / ("j3" + name))) << name;
    }
}

TEST(ProgramTest, APipeRoundTripGivesTheWholeBlocksBack) {
    TempDir dir;
    cdrgen::GeneratorOptions options;
    options.blocks = 7;
    options.tailBytes = 300; // a trailing part of a block, dropped
    const Bytes input = cdrgen::GenerateFile(options);
    WriteFile(dir / "in.cdr", input);
    const std::string orvalo = std::string(ORVALO_EXE) + " --tables " + DATA_DIR;
    // The first program turns the input into ASCII blocks and the second turns them back. Each
    // reads from a pipe, which has no size to ask for and cannot be rewound, so the blocks must be
    // handled as they arrive.
    const std::string command = "cat '" + (dir / "in.cdr") + "' | " + orvalo +
                                " --convert - --output - --output-type binary 2>/dev/null | " +
                                orvalo +
                                " --convert - --output - --input-type ascii --output-type binary"
                                " 2>/dev/null > '" +
                                (dir / "back.cdr") + "'";
    // A shell pipeline returns the status of its last command only. A failure of the first program
    // therefore shows in the comparison below and not here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Seven whole blocks, 14336 bytes, must come back unchanged. The 300 bytes of the partial
    // block are gone.
    EXPECT_EQ(ReadFile(dir / "back.cdr"), Bytes(input.begin(), input.begin() + 7 * 2048));
}

TEST(ProgramTest, CommandLineOfTheBuiltProgram) {
    TempDir dir;
    const std::string out = dir / "out.txt";
    EXPECT_EQ(std::system((std::string(ORVALO_EXE) + " --version > '" + out + "'").c_str()), 0);
    EXPECT_EQ(ReadText(out), "Orvalo 1.0.1\n");
    EXPECT_EQ(std::system((std::string(ORVALO_EXE) + " --help > /dev/null").c_str()), 0);
    EXPECT_NE(
        std::system(
            (std::string(ORVALO_EXE) + " --convert '" + (dir / "none") + "' 2>/dev/null").c_str()),
        0);
    // An option without --convert is a usage error: no window, status 2, a hint on stderr.
    const std::string err = dir / "err.txt";
    const int status = std::system(
        (std::string(ORVALO_EXE) + " --output x.txt 2> '" + err + "' < /dev/null").c_str());
    // std::system returns a wait status, from which the exit code has to be taken out before it
    // can be compared with 2.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(ReadText(err).find("--help"), std::string::npos) << ReadText(err);
}

TEST_F(BatchRunTest, OutputsThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    WriteFile(dir_ / "a.cdr", cdrgen::GenerateFile(options));
    WriteFile(dir_ / "b.cdr", cdrgen::GenerateFile(options));
    std::filesystem::create_directory(dir_ / "o");

    // Two names of one file.
    WriteFile(dir_ / "o/a.txt", std::string("old"));
    // A hard link gives one file two unlike paths, so comparing the names as text finds no clash.
    // The files themselves have to be compared.
    std::filesystem::create_hard_link(dir_ / "o/a.txt", dir_ / "o/b.txt");
    EXPECT_EQ(Run({"--convert", dir_ / "a.cdr", dir_ / "b.cdr", "--output-dir", dir_ / "o"}), 1);
    EXPECT_NE(err_.str().find("would both be written"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadText(dir_ / "o/a.txt"), "old");

    // A dangling link to the other output's name.
    std::filesystem::remove(dir_ / "o/a.txt");
    std::filesystem::remove(dir_ / "o/b.txt");
    // The link's target is relative to the folder o, and o/b.txt does not exist yet, so there are
    // no two files to compare. The clash is found only by following the link to the name it would
    // create.
    std::filesystem::create_symlink("b.txt", dir_ / "o/a.txt");
    EXPECT_EQ(Run({"--convert", dir_ / "a.cdr", dir_ / "b.cdr", "--output-dir", dir_ / "o"}), 1);
    EXPECT_NE(err_.str().find("would both be written"), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o/b.txt"));

    // One input alone may write through the link: the file it points to is made.
    ASSERT_EQ(Run({"--convert", dir_ / "a.cdr", "--output-dir", dir_ / "o"}), 0) << err_.str();
    // The link itself must survive. An output put in place by renaming over o/a.txt would turn the
    // link into a regular file and leave o/b.txt absent.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "o/a.txt"));
    EXPECT_GT(std::filesystem::file_size(dir_ / "o/b.txt"), 0u);
}

// The formatted text of `input`, converted in this process.
Bytes ReferenceText(const std::string& input, const TempDir& dir) {
    std::ostringstream ignored;
    const std::string output = dir / "reference.out";
    // A failure is recorded but does not end the function: gtest's ASSERT macros return without a
    // value, so they cannot be used in a function that returns one.
    EXPECT_EQ(BatchMain({"--convert", input, "--output", output, "--tables", DATA_DIR}, ignored,
                        ignored, {}),
              0);
    const Bytes text = ReadFile(output);
    // Callers may keep their own inputs and outputs in the same folder, so the reference is
    // removed once it is in memory.
    std::filesystem::remove(output);
    return text;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before callers compare
    // them with a fixed list. Files with a leading dot are listed too, which lets a forgotten
    // temporary file show up.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProgramTest, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
    TempDir dir;
    UnprivilegedOrvalo::OpenToTheUser(dir.Path());
    cdrgen::GeneratorOptions options;
    options.blocks = 3;
    for (const char* name : {"a.cdr", "b.cdr", "c.cdr"})
        WriteFile(dir / name, cdrgen::GenerateFile(options));
    if (Shell("command -v prlimit >/dev/null") != 0)
        GTEST_SKIP() << "needs prlimit";
    // One process for the user: no thread can be started. Root is exempt from the limit, so
    // the program runs without privileges. (The leak checker of a sanitizer build needs a
    // thread of its own at exit, so it is off here.)
    const UnprivilegedOrvalo orvalo;
    if (orvalo.Command().empty())
        GTEST_SKIP() << orvalo.Why();
    // A hundred jobs are asked for while not one more thread may start. The run must still return
    // 0 with all three files converted, so a failed thread start may not count as a failed
    // conversion.
    EXPECT_EQ(Shell("ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1:1 " + orvalo.Command() +
                    " --quiet -j 100 --convert " + Quoted(dir / "a.cdr") + " " +
                    Quoted(dir / "b.cdr") + " " + Quoted(dir / "c.cdr")),
              0);
    // The three inputs are made from the same options, so one reference serves for all. It is
    // converted in the test's own process, outside the limit.
    const Bytes expected = ReferenceText(dir / "a.cdr", dir);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(ReadFile(dir / name), expected) << name;
}

TEST(ProgramTest, MoreJobsThanFilesMayBeOpenAreLoweredToFit) {
    if (Shell("command -v prlimit >/dev/null") != 0)
        GTEST_SKIP() << "needs prlimit";
    TempDir dir;
    cdrgen::GeneratorOptions options;
    options.blocks = 64;
    const Bytes input = cdrgen::GenerateFile(options);
    std::string inputs;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "in" + std::to_string(i) + ".cdr";
        WriteFile(dir / name, input);
        inputs += " " + Quoted(dir / name);
    }
    // Without lowering, a hundred jobs opening their files at once ran out of descriptors.
    // Under 24:48, the soft limit is raised to the hard one first.
    for (const char* limit : {"16:16", "24:48"}) {
        SCOPED_TRACE(limit);
        // The folder is emptied for each limit. Otherwise the count below could be met by files
        // left from the round before.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
        const std::string run =
            "prlimit --nofile=" + std::string(limit) + " " + Orvalo() + " --quiet -j 100000 ";
        EXPECT_EQ(Shell(run + "--convert" + inputs + " --output-dir " + Quoted(dir / "out")), 0);
        // Exactly 120 names means that no output is lost and no temporary file stays behind.
        EXPECT_EQ(Names(dir / "out").size(), 120u);
        // Checking takes another path than converting but opens as many inputs, so it has to keep
        // within the same limit.
        EXPECT_EQ(Shell(run + "--no-duplicates --check" + inputs + " >/dev/null"), 0);
    }
    // All inputs hold the same bytes, so in7 stands for the others. The file compared is from the
    // last round, under 24:48.
    EXPECT_EQ(ReadFile(dir / "out/in7.txt"), ReferenceText(dir / "in7.cdr", dir));
}

TEST(ProgramTest, AClosedStandardStreamIsAnErrorNotAFile) {
    TempDir dir;
    // POSIX gives a newly opened file the lowest free descriptor, so in a program started with
    // "0<&-" the next file opened becomes its standard input. The file made here shows that an
    // existing output survives such a run too.
    WriteFile(dir / "kept.txt", std::string("kept"));
    // Without the fix the output took descriptor 0 and was read as the input.
    EXPECT_EQ(
        Shell(Orvalo() + " --convert - --output " + Quoted(dir / "new.txt") + " 0<&- 2>/dev/null"),
        1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
    EXPECT_EQ(
        Shell(Orvalo() + " --convert - --output " + Quoted(dir / "kept.txt") + " 0<&- 2>/dev/null"),
        1);
    EXPECT_EQ(ReadText(dir / "kept.txt"), "kept");

    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    WriteFile(dir / "in.cdr", cdrgen::GenerateFile(options));
    // The same with standard output closed: the next file opened, perhaps the input itself, would
    // become descriptor 1 and be taken for the output.
    EXPECT_EQ(Shell(Orvalo() + " --convert " + Quoted(dir / "in.cdr") + " --output - 1>&- " +
                    "2>/dev/null"),
              1);
    // The list also rules out a file named "-" and a leftover temporary one.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"in.cdr", "kept.txt"}));
}

TEST(ProgramTest, AFailedOutputLeavesNothingNewUnderItsName) {
    TempDir dir;
    std::filesystem::create_directory(dir / "o");
    cdrgen::GeneratorOptions options;
    options.blocks = 1;
    WriteFile(dir / "small.cdr", cdrgen::GenerateFile(options));
    // Forty blocks are 81920 bytes of input, already more than the 65536 a file may grow to.
    options.blocks = 40;
    WriteFile(dir / "big.cdr", cdrgen::GenerateFile(options));
    WriteFile(dir / "o/big.txt", std::string("old"));
    // Files may grow to 64 KiB: the small output fits, the big one fails part-way.
    EXPECT_EQ(Shell("prlimit --fsize=65536 " + Orvalo() + " --quiet -j 1 --convert " +
                    Quoted(dir / "small.cdr") + " " + Quoted(dir / "big.cdr") + " --output-dir " +
                    Quoted(dir / "o") + " 2>/dev/null"),
              1);
    // The failed file leaves no second name beside the real ones, and its old contents must still
    // be there. Output written straight into big.txt would have cut it to nothing before the limit
    // was met.
    EXPECT_EQ(Names(dir / "o"), (std::vector<std::string>{"big.txt", "small.txt"}));
    EXPECT_EQ(ReadText(dir / "o/big.txt"), "old");
    EXPECT_EQ(ReadFile(dir / "o/small.txt"), ReferenceText(dir / "small.cdr", dir));
}

// Whether process `pid` has a file open in `folder`.
bool HasFileOpenIn(pid_t pid, const std::filesystem::path& folder) {
    // With the error code, a process that has gone gives an empty listing, and so false, instead
    // of an exception.
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // Entries in a /proc fd folder are links to the open files. One that was closed since the
        // listing fails to resolve and is passed over.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // The slash keeps a neighbour whose name merely begins the same from matching: a file in
        // /t/o2 is not in /t/o. The file's own name does not matter, so a temporary output counts
        // as well.
        if (!error && target.starts_with(folder.string() + "/"))
            return true;
    }
    return false;
}

// Whether process `pid`, a child of ours, has ended (and waits to be reaped).
bool HasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows the program's name, which stands in brackets and may itself hold
    // spaces or brackets, hence the search for the last one. In "123 (orvalo) Z" the bracket is at
    // 11 and the state at 13. A process already gone gives an empty line, which counts as ended.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

TEST(ProgramTest, AnInterruptedRunLeavesNoPartialOutput) {
    // An interrupt ends with 130, the shell's custom of 128 plus the signal's number 2. The other
    // two signals end with the ordinary failure status 1.
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 1}, Case{SIGHUP, 1}}) {
        TempDir dir;
        std::filesystem::create_directory(dir / "o");
        WriteFile(dir / "o/out.txt", std::string("old"));
        // The input is a pipe that stays open: the run waits for more blocks when it is hit.
        FILE* input =
            ::popen(("echo $$ > " + Quoted(dir / "pid") + "; exec " + Orvalo() +
                     " --convert - --output " + Quoted(dir / "o/out.txt") + " 2>/dev/null")
                        .c_str(),
                    "w");
        // The shell writes its own process id and then becomes the program through exec, which
        // keeps the id. The number in the file is thus the program's, and the signal reaches it
        // and not a shell around it.
        ASSERT_NE(input, nullptr);
        cdrgen::GeneratorOptions options;
        // 600 blocks are 1228800 bytes, enough for the run to begin its output while it still
        // waits for input.
        options.blocks = 600; // more than one read
        const Bytes blocks = cdrgen::GenerateFile(options);
        ASSERT_EQ(std::fwrite(blocks.data(), 1, blocks.size(), input), blocks.size());
        // Without the flush, the last blocks could stay in this process's buffer.
        std::fflush(input);
        pid_t pid = 0;
        // The file may not exist yet or may still be empty. Reading then fails and leaves pid at
        // 0, so the loop tries again, for about five seconds in all.
        for (int wait = 0; wait < 500 && pid == 0; ++wait) {
            usleep(10'000);
            std::ifstream(dir / "pid") >> pid;
        }
        for (int wait = 0; wait < 500 && !HasFileOpenIn(pid, dir / "o"); ++wait)
            usleep(10'000);
        // This also guards the kill below. If no process id was read, pid is 0, which has no /proc
        // folder, and the test ends here. Sent to 0, the signal would go to the test's own process
        // group.
        ASSERT_TRUE(HasFileOpenIn(pid, dir / "o")) << "the output is being written";
        ::kill(pid, c.signal);
        // The input stays open until the run has ended: with the end of its input at hand, the
        // run could finish before the signal is taken.
        for (int wait = 0; wait < 500 && !HasEnded(pid); ++wait)
            usleep(10'000);
        // This has to come before pclose, which closes the pipe and reaps the child. Up to then an
        // ended run stays visible as a zombie, which is what HasEnded looks for.
        EXPECT_TRUE(HasEnded(pid)) << strsignal(c.signal);
        const int status = ::pclose(input);
        // The program must end by its own exit after cleaning up, not be killed by the signal.
        // Only then does the exit status compared below mean anything.
        EXPECT_TRUE(WIFEXITED(status)) << strsignal(c.signal);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << strsignal(c.signal);
        // The old file alone, under its own name: whatever the run had written so far is gone, and
        // the next line shows that the old contents were not replaced.
        EXPECT_EQ(Names(dir / "o"), std::vector<std::string>{"out.txt"}) << strsignal(c.signal);
        EXPECT_EQ(ReadText(dir / "o/out.txt"), "old");
    }
}
