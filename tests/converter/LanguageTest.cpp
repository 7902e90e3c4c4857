// The command line in the language chosen at start: English reports and messages when English
// is chosen, by the desktop's languages or by --lang, and today's Russian otherwise.

#include "CallRecordGenerator.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace program_run;
using namespace testing_support;

namespace {

// A letter of U+0400 to U+04FF in UTF-8: a lead byte 0xD0 to 0xD3 and a continuation byte.
bool HasCyrillic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead >= 0xD0 && lead <= 0xD3 && next >= 0x80 && next <= 0xBF)
            return true;
    }
    return false;
}

class CommandLineLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes a = cdrgen::GenerateFile({.seed = 4, .blocks = 3, .ebcdic = false});
        Bytes b = a;
        a[8 + 60 * 2 + 5] = 'X'; // a letter in field 3
        b[8 + 60 * 5 + 28] = '9';
        b.resize(b.size() + 100); // and a tail
        WriteFile(dir_ / "a.cdr", a);
        WriteFile(dir_ / "b.cdr", b);
    }

    // What the program writes to both streams, run with `environment` before it.
    std::string Output(const std::string& environment, const std::string& arguments) {
        const std::string file = dir_ / "output";
        Shell("cd " + Quoted(dir_.Path().string()) + " && env -u LC_ALL -u LC_MESSAGES " +
              environment + " " + Orvalo() + " --input-type ascii " + arguments + " > " +
              Quoted(file) + " 2>&1");
        return ReadText(file);
    }

    TempDir dir_;
};

} // namespace

TEST_F(CommandLineLanguageTest, ReportsAndMessagesFollowTheChosenLanguage) {
    const std::string runs[] = {
        "--check a.cdr b.cdr --no-duplicates",
        "--check a.cdr b.cdr --no-duplicates --report html",
        "--diff a.cdr b.cdr",
        "--diff a.cdr b.cdr --report html",
        "--convert a.cdr --output out.txt",
        "--convert a.cdr b.cdr --output-type sqlite --output calls.sqlite",
    };
    for (const std::string& run : runs) {
        for (const std::string& english :
             {std::string("LANGUAGE=en_GB:ru LANG=en_GB.UTF-8"), std::string("LANG=C --lang en"),
              std::string("LANGUAGE=ru LANG=ru_RU.UTF-8 --lang=en")}) {
            // "--lang" goes after the program: split the environment from it.
            const std::size_t option = english.find(" --lang");
            const std::string environment = english.substr(0, option);
            const std::string lang = option == std::string::npos ? "" : english.substr(option);
            const std::string output = Output(environment, lang + " " + run);
            EXPECT_FALSE(HasCyrillic(output)) << english << " " << run << ":\n" << output;
            EXPECT_FALSE(output.empty()) << run;
            std::filesystem::remove(dir_ / "calls.sqlite");
        }
        for (const std::string& russian :
             {std::string("LANG=C"), std::string("LANGUAGE=ru:en LANG=ru_RU.UTF-8")}) {
            const std::string output = Output(russian, run);
            EXPECT_TRUE(HasCyrillic(output)) << russian << " " << run << ":\n" << output;
            std::filesystem::remove(dir_ / "calls.sqlite");
        }
    }
    EXPECT_NE(Output("LANG=C", "--lang en --check a.cdr --no-duplicates")
                  .find("block 1, record 3, offset 128, field 3: only digits and F are allowed"),
              std::string::npos);
    EXPECT_EQ(Output("LANG=C", "--lang de --check a.cdr"),
              "orvalo: --lang takes ru or en, not \"de\"\nTry 'orvalo --help'.\n");
}
