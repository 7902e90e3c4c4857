// The built converter under the conditions of real use: full disks and closed streams, files it
// may not replace, many damaged files under a memory limit, piped inputs and a database shared
// with another program.

#include "CallRecordGenerator.h"
#include "DatabaseQuery.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace program_run;
using namespace testing_support;

namespace {

class ProgramConditionsTest : public ::testing::Test {
protected:
    ProgramConditionsTest() {
        cdrgen::GeneratorOptions options;
        options.blocks = 3;
        WriteFile(dir_ / "a.cdr", cdrgen::GenerateFile(options));
        options.seed = 9;
        options.blocks = 2;
        WriteFile(dir_ / "b.cdr", cdrgen::GenerateFile(options));
    }

    // Runs the program with `arguments` (a shell line) and what follows; its exit status, its
    // standard error in `err_`.
    int Run(const std::string& arguments, const std::string& program = Orvalo()) {
        const int status = Shell(program + " " + arguments + " 2>" + Quoted(dir_ / "err"));
        err_ = ReadText(dir_ / "err");
        return status;
    }

    TempDir dir_;
    std::string err_;
};

} // namespace

TEST_F(ProgramConditionsTest, ALostReportIsAFailureWithItsReason) {
    const std::string a = Quoted(dir_ / "a.cdr");
    struct Case {
        std::string arguments;
        const char* reason;
    };
    const Case cases[] = {
        {"--check " + a + " >/dev/full", "No space left on device"},
        {"--check " + a + " --report json >/dev/full", "No space left on device"},
        {"--check " + a + " --report html >&-", "Bad file descriptor"},
        {"--convert " + a + " --output " + Quoted(dir_ / "x.txt") + " >/dev/full",
         "No space left on device"},
        {"--help >/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
        EXPECT_NE(err_.find(std::string("cannot write standard output: ") + c.reason),
                  std::string::npos)
            << c.arguments << ": " << err_;
    }
    // Nothing for standard output, nothing lost: a quiet run with it closed succeeds.
    EXPECT_EQ(Run("--quiet --convert " + a + " --output " + Quoted(dir_ / "x.txt") + " >&-"), 0)
        << err_;
    EXPECT_EQ(Run("--checks >/dev/full"), 2) << "a usage error stays one";
}

TEST_F(ProgramConditionsTest, AnOutputTheUserMayNotWriteIsKept) {
    const UnprivilegedOrvalo orvalo;
    if (orvalo.Command().empty())
        GTEST_SKIP() << orvalo.Why();
    UnprivilegedOrvalo::OpenToTheUser(dir_.Path());
    WriteFile(dir_ / "ro.txt", std::string("kept"));
    ::chmod((dir_ / "ro.txt").c_str(), 0444);
    EXPECT_EQ(Run("--convert " + Quoted(dir_ / "a.cdr") + " --output " + Quoted(dir_ / "ro.txt"),
                  orvalo.Command()),
              1);
    EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;
    EXPECT_EQ(ReadText(dir_ / "ro.txt"), "kept");
    // A writable one is replaced as before.
    ::chmod((dir_ / "ro.txt").c_str(), 0666);
    EXPECT_EQ(Run("--convert " + Quoted(dir_ / "a.cdr") + " --output " + Quoted(dir_ / "ro.txt"),
                  orvalo.Command()),
              0)
        << err_;
    EXPECT_NE(ReadText(dir_ / "ro.txt"), "kept");
}

TEST_F(ProgramConditionsTest, ManyDamagedFilesUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit the limit";
#endif
    std::string inputs;
    const Bytes damaged = RandomBytes(std::size_t{1} << 20, 7);
    for (int i = 0; i < 120; ++i) {
        const std::string name = dir_ / ("d" + std::to_string(i) + ".cdr");
        WriteFile(name, damaged);
        inputs += " " + Quoted(name);
    }
    // Each file has far more problems than the report lists; every list was once kept to the
    // end. (The JSON and HTML reports take the same road, with longer lists and far more text.)
    EXPECT_EQ(Shell("ulimit -v 1000000; " + Orvalo() + " --input-type ascii --check" + inputs +
                    " --no-duplicates >" + Quoted(dir_ / "report") + " 2>" + Quoted(dir_ / "err")),
              1)
        << ReadText(dir_ / "err");
    const std::string report = ReadText(dir_ / "report");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 120 * (1 + 20 + 1 + 1) + 1);
    EXPECT_TRUE(report.ends_with(
        ", не прочитано 0, ошибок " +
        std::to_string(120 * std::stoll(report.substr(report.find("ошибок ") + 13))) + "\n"))
        << report.substr(report.size() - 200);
    // The same files are each other's copies: every record repeats 120 times, and the search
    // keeps to the same limit.
    EXPECT_EQ(Shell("ulimit -v 1000000; " + Orvalo() + " --input-type ascii --check" + inputs +
                    " >" + Quoted(dir_ / "report") + " 2>" + Quoted(dir_ / "err")),
              1)
        << ReadText(dir_ / "err");
    const std::string repeats = ReadText(dir_ / "report");
    const std::size_t heading = repeats.find("Повторы записей: ");
    ASSERT_NE(heading, std::string::npos);
    std::istringstream counts(repeats.substr(heading + std::string("Повторы записей: ").size()));
    std::int64_t records = 0;
    std::string in;
    std::int64_t places = 0;
    counts >> records >> in >> places;
    EXPECT_GT(records, 0);
    EXPECT_EQ(places, 120 * records);
}

TEST_F(ProgramConditionsTest, PipedInputsAreInputsOfTheirOwnInADatabase) {
    const std::string db = Quoted(dir_ / "calls.sqlite");
    const std::string toDb = " --quiet --convert - --output-type sqlite --output " + db;
    ASSERT_EQ(Run("<" + Quoted(dir_ / "a.cdr") + toDb, "cat | " + Orvalo()), 0) << err_;
    ASSERT_EQ(Run(toDb + " <" + Quoted(dir_ / "b.cdr")), 0) << err_;
    // The same contents again, with --replace: a third input, the others untouched.
    ASSERT_EQ(Run("--replace" + toDb, "cat " + Quoted(dir_ / "a.cdr") + " | " + Orvalo()), 0)
        << err_;
    const std::string database = dir_ / "calls.sqlite";
    const std::vector<std::string> names = Query(database, "SELECT path FROM files ORDER BY id");
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names)
        EXPECT_TRUE(name.starts_with("-@")) << name;
    EXPECT_EQ(names[0].substr(names[0].find('#')), names[2].substr(names[2].find('#')))
        << "the same contents have the same digest";
    EXPECT_NE(names[0].substr(names[0].find('#')), names[1].substr(names[1].find('#')));
    EXPECT_EQ(Query(database, "SELECT size FROM files ORDER BY id"),
              (std::vector<std::string>{"6144", "4096", "6144"}));
    EXPECT_EQ(Query(database, "SELECT COUNT(*) FROM records GROUP BY file_id ORDER BY file_id"),
              (std::vector<std::string>{"97", "63", "97"}));
}

TEST_F(ProgramConditionsTest, ASecondWriterWaitsForTheFirst) {
    const std::string database = dir_ / "calls.sqlite";
    ASSERT_EQ(Run("--quiet --convert " + Quoted(dir_ / "a.cdr") +
                  " --output-type sqlite --output " + Quoted(database)),
              0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO files (path) VALUES ('other')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The other program commits after a while; the run waits for it and says so.
    std::jthread committer([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(Run("--quiet --convert " + Quoted(dir_ / "b.cdr") +
                  " --output-type sqlite --output " + Quoted(database)),
              0)
        << err_;
    committer.join();
    sqlite3_close(other);
    EXPECT_NE(err_.find("ожидание базы данных…"), std::string::npos) << err_;
    EXPECT_EQ(Query(database, "SELECT COUNT(*) FROM files"), std::vector<std::string>{"3"});
}

TEST_F(ProgramConditionsTest, DatabaseFailuresNameTheDatabaseAndLinksAreFollowed) {
    const std::string a = Quoted(dir_ / "a.cdr");
    // A link at the database's name leads to it.
    std::filesystem::create_directory(dir_ / "data");
    std::filesystem::create_symlink(dir_ / "data/calls.sqlite", dir_ / "link.sqlite");
    EXPECT_EQ(Run("--quiet --convert " + a + " --output-type sqlite --output " +
                  Quoted(dir_ / "link.sqlite")),
              0)
        << err_;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.sqlite"));
    EXPECT_EQ(Query(dir_ / "data/calls.sqlite", "SELECT COUNT(*) FROM files"),
              std::vector<std::string>{"1"});

    // Not a database.
    WriteFile(dir_ / "text.sqlite", std::string(4096, 'x'));
    EXPECT_EQ(
        Run("--convert " + a + " --output-type sqlite --output " + Quoted(dir_ / "text.sqlite")),
        1);
    EXPECT_NE(err_.find("\"" + dir_ / "text.sqlite" + "\": file is not a database"),
              std::string::npos)
        << err_;

    // A database the user may not write.
    const UnprivilegedOrvalo orvalo;
    if (orvalo.Command().empty())
        GTEST_SKIP() << orvalo.Why();
    UnprivilegedOrvalo::OpenToTheUser(dir_.Path());
    ::chmod((dir_ / "data").c_str(), 0777);
    ::chmod((dir_ / "data/calls.sqlite").c_str(), 0444);
    EXPECT_EQ(Run("--convert " + Quoted(dir_ / "b.cdr") + " --output-type sqlite --output " +
                      Quoted(dir_ / "link.sqlite"),
                  orvalo.Command()),
              1);
    EXPECT_NE(err_.find("cannot write database \"" + dir_ / "link.sqlite" +
                        "\": attempt to write a readonly database"),
              std::string::npos)
        << err_;
}
