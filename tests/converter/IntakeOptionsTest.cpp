// The intake's settings, from the command line and from a service's configuration file.

#include "IntakeOptions.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvalo;

namespace {

// Takes the vector by value, so a test can pass a braced list and the parser is given a named
// vector of its own.
ParsedIntake Parse(std::vector<std::string> arguments) {
    return ParseIntakeArguments(arguments);
}

} // namespace

// Each row has one reason to be refused, and its text must appear in the error. Matching a part of
// the message leaves the wording free to change, as long as it still names the option at fault.
TEST(IntakeOptionsTest, SettingsThatCannotWorkAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error; // part of the reason
    };
    // Some rows differ from a working command line by one thing. "--watch in --output-dir out" is
    // the base, and adding "--check" without "--report-dir", or "--report-dir" without "--check",
    // breaks it: the two are accepted together or not at all. In "--watch --output-dir out" the
    // next option is not taken for the inbox.
    const Case cases[] = {
        {{"--watch", "in"}, "--output-dir"},
        {{"--watch", "in", "--output-type", "sqlite", "--output-dir", "out"}, "--output DB"},
        {{"--watch", "in", "--output-dir", "out", "--output", "x.db"}, "--output-dir"},
        {{"--watch", "in", "--output-dir", "out", "--check"}, "--report-dir"},
        {{"--watch", "in", "--output-dir", "out", "--report-dir", "r"}, "--report-dir"},
        {{"--watch", "in", "--output-dir", "out", "-j", "0"}, "--jobs"},
        {{"--watch", "in", "--output-dir", "out", "--output-type", "xml"}, "--output-type"},
        {{"--watch", "in", "--output-dir", "out", "--tab", "--separator", ";"}, "--tab"},
        {{"--watch", "in", "--output-dir", "out", "--convert", "x"}, "unknown"},
        {{"--watch", "--output-dir", "out"}, "INBOX"},
        {{"--watch-status"}, "--state"},
        {{"--watch", "in", "--watch-status", "--state", "s"}, "exclude"},
        {{"--watch", "in", "--output-dir", "out", "--report", "json"}, "--check"},
        {{"--watch-status", "--state", "s", "-j", "2"}, "--watch-status"},
        {{"--watch", "in", "other", "--output-dir", "out"}, "one INBOX"},
        {{"--watch", "in", "--output-dir", "out", "--remove-done=yes"}, "no value"},
    };
    for (const Case& c : cases) {
        const ParsedIntake parsed = Parse(c.arguments);
        // The request alone would pass for a refusal with the wrong reason, so the text is checked
        // as well. On failure the last argument tells which row it was.
        EXPECT_EQ(parsed.request, IntakeRequest::Error) << c.arguments.back();
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

TEST(IntakeOptionsTest, OptionsAndTheStateAreRead) {
    // One command line mixes the three ways to give a value: "--watch=in", "--output-type sqlite"
    // and "-j3" with no space.
    ParsedIntake parsed = Parse({"--watch=in", "--output-type", "sqlite", "--output", "calls.db",
                                 "-j3", "--remove-done", "--check", "--report-dir", "r", "--report",
                                 "json", "--input-type", "ascii"});
    // An assertion, not an expectation: after a refusal the options below would mean nothing, and
    // the parser's reason is printed instead.
    ASSERT_EQ(parsed.request, IntakeRequest::Watch) << parsed.error;
    const IntakeOptions& options = parsed.options;
    EXPECT_EQ(options.inbox, "in");
    EXPECT_EQ(options.output, IntakeOutput::Sqlite);
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_TRUE(options.removeDone && options.check);
    EXPECT_EQ(options.report, ReportFormat::Json);
    EXPECT_EQ(options.inputType, AlcatelAscii);
    EXPECT_EQ(StatePath(options), "calls.db") << "the records and their rows commit together";

    // Options anywhere, the inbox the one operand.
    parsed = Parse({"--output-dir", "out", "--watch", "-j", "2", "in", "--jobs=4"});
    ASSERT_EQ(parsed.request, IntakeRequest::Watch) << parsed.error;
    EXPECT_EQ(parsed.options.inbox, "in");
    // "-j 2" and "--jobs=4" set the same option, and the later one wins. The configuration file
    // differs here: there a second value for a setting is an error.
    EXPECT_EQ(parsed.options.jobs, 4u);

    // "--tab" is a shorthand that ends up in the separator, which is why the table above refuses
    // it beside "--separator".
    parsed = Parse({"--watch", "in", "--output-dir", "out", "--tab", "--plain"});
    ASSERT_EQ(parsed.request, IntakeRequest::Watch) << parsed.error;
    EXPECT_EQ(parsed.options.separator, "\t");
    EXPECT_FALSE(parsed.options.formatted);
    // With an output folder, and no state named, the state is a file of fixed name inside that
    // folder. A state that is set, as below, goes before it.
    EXPECT_EQ(StatePath(parsed.options), "out/orvalo-intake.sqlite");
    parsed.options.state = "elsewhere.db";
    EXPECT_EQ(StatePath(parsed.options), "elsewhere.db");
}

// Ten lines become six arguments, in the file's order. "inbox" turns into "--watch=", "yes" or a
// bare name gives the plain option, and "no" gives nothing. Comments, indented ones too, and blank
// lines are skipped. Spaces around "=" go, but the one inside "/srv/out dir" stays, because each
// setting becomes one argument that is not split again.
TEST(IntakeOptionsTest, AConfigurationIsReadAsArguments) {
    const ConfigArguments config = ReadConfigText("# billing\n"
                                                  "  # the exchange's\n"
                                                  "inbox = /srv/in\n"
                                                  "\n"
                                                  "output-type=csv\n"
                                                  "output-dir = /srv/out dir\n"
                                                  "check = yes\n"
                                                  "remove-done = no\n"
                                                  "plain\n"
                                                  "user = orvalo\n");
    ASSERT_EQ(config.error, "");
    EXPECT_EQ(config.arguments, (std::vector<std::string>{"--watch=/srv/in", "--output-type=csv",
                                                          "--output-dir=/srv/out dir", "--check",
                                                          "--plain", "--user=orvalo"}));

    const std::pair<const char*, const char*> refused[] = {
        {"colour = blue\n", "line 1: unknown setting \"colour\""},
        {"inbox = a\nwatch-status\n", "line 2"},
        {"config = other.conf\n", "unknown setting"},
        {"output-dir\n", "needs \"= value\""},
        {"check = maybe\n", "yes or no"},
        {"inbox = a\njobs = 2\ninbox = b\n", "line 3: \"inbox\" is set twice"},
    };
    for (const auto& [text, error] : refused)
        EXPECT_NE(ReadConfigText(text).error.find(error), std::string::npos) << text;
    // "#" inside a value is part of it.
    EXPECT_EQ(ReadConfigText("inbox = /srv/cdr#1/inbox\n").arguments,
              std::vector<std::string>{"--watch=/srv/cdr#1/inbox"});
}

TEST(IntakeOptionsTest, AConfigurationFileIsTheServicesOwn) {
    testing_support::TempDir dir;
    const std::string config = dir / "billing.conf";
    // The mode is set explicitly afterwards, so that the result does not depend on the umask of
    // whoever runs the test.
    testing_support::WriteFile(config, std::string("inbox = /srv/in\noutput-dir = /srv/out\n"));
    ::chmod(config.c_str(), 0644);
    // --watch-status reads the state the configuration's intake keeps.
    ParsedIntake parsed = Parse({"--watch-status", "--config", config});
    ASSERT_EQ(parsed.request, IntakeRequest::Status) << parsed.error;
    // The file sets no state, so the path comes from its output folder: "/srv/out" gives
    // "/srv/out/orvalo-intake.sqlite". This also shows that "--watch-status" does without
    // "--state" when a configuration supplies the place.
    EXPECT_EQ(parsed.options.state, "/srv/out/orvalo-intake.sqlite");
    parsed = Parse({"--watch", "--config", config});
    // "--watch" has no operand here and is still accepted, since the inbox comes from the file.
    ASSERT_EQ(parsed.request, IntakeRequest::Watch) << parsed.error;
    EXPECT_EQ(parsed.options.configFile, config);
    // One that others may change is refused, as key files are; one that cannot be read says why.
    ::chmod(config.c_str(), 0666);
    // Mode 0666 lets group and others write, and the message carries the command that takes this
    // away. The contents are the same as in the accepted run, so the mode alone decides.
    parsed = Parse({"--watch", "--config", config});
    EXPECT_NE(parsed.error.find("chmod go-w"), std::string::npos) << parsed.error;
    parsed = Parse({"--watch", "--config", dir / "missing.conf"});
    EXPECT_NE(parsed.error.find("No such file or directory"), std::string::npos) << parsed.error;
}
