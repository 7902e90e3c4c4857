// Numbers kept private in every text output and report of the command line.

#include "BatchRunFixture.h"
#include "CallRecordGenerator.h"
#include "DatabaseQuery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using Numbers = std::pair<std::string, std::string>; // fields 3 and 4 as an output shows them
using Place = std::pair<int, int>;                   // block and record
using NumbersByPlace = std::map<Place, Numbers>;

// Binary mode keeps a '\r' before the newline on every platform, and the loop then drops one such
// character. A file that cannot be opened gives an empty vector, so callers notice it by the
// number of rows.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty parts inside the line are kept, so positions stay true, but an empty part at the very end
// is lost: "a,,b," gives "a", "" and "b". An empty line gives no parts at all.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// The numbers of each row of a CSV output (none of the generated fields needs quoting).
NumbersByPlace FromCsv(const std::string& path) {
    NumbersByPlace numbers;
    const std::vector<std::string> lines = Lines(path);
    // Row 0 holds the column names, on which std::stoi would throw.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto cells = Split(lines[i], ',');
        // The first two columns are the block and the record. A second row for the same place
        // would overwrite the first, leaving the map smaller than expected, which the size checks
        // of the tests catch.
        numbers[{std::stoi(cells[0]), std::stoi(cells[1])}] = {cells[4], cells[5]};
    }
    return numbers;
}

// Each line is a JSON document of its own and there is no heading, so reading starts at the first
// line. An empty or malformed line makes parse throw, which fails the test.
NumbersByPlace FromJsonLines(const std::string& path) {
    NumbersByPlace numbers;
    for (const std::string& line : Lines(path)) {
        const auto row = nlohmann::json::parse(line);
        numbers[{row["block"].get<int>(), row["record"].get<int>()}] = {row["f3"], row["f4"]};
    }
    return numbers;
}

// `file` is the id of an input within the database: 1 for the first one converted into a new
// database, 2 for the next.
NumbersByPlace FromDatabase(const std::string& path, int file) {
    NumbersByPlace numbers;
    for (const std::string& row :
         Query(path, "SELECT block, record, f3, f4 FROM records WHERE file_id = " +
                         std::to_string(file))) {
        const auto cells = Split(row, '|');
        numbers[{std::stoi(cells[0]), std::stoi(cells[1])}] = {cells[2], cells[3]};
    }
    return numbers;
}

// Formatted text lines hold the records in file order: the places are taken from `like`.
NumbersByPlace FromTextLines(const std::string& path, const NumbersByPlace& like) {
    NumbersByPlace numbers;
    const std::vector<std::string> lines = Lines(path);
    auto place = like.begin();
    for (const std::string& line : lines) {
        const auto fields = Split(line, '*');
        // Reading stops at the first line that has too few fields or no place left to go to. The
        // map then stays shorter than `like` if records are missing.
        if (place == like.end() || fields.size() < 4)
            break;
        // The post-increment gives this line its place and moves on to the next. Relying on the
        // order works because the map sorts places by block, then by record.
        numbers[(place++)->first] = {fields[2], fields[3]};
    }
    return numbers;
}

// Drops padding, mask characters and anything else that is not a decimal digit, so that numbers
// compare by their digits alone.
std::string Digits(const std::string& text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

// Holds two input files and the numbers they show without any privacy option. A test converts the
// files again through Outputs() and compares each result with `original_`, place by place.
class PrivacyTest : public BatchRunTest {
protected:
    void SetUp() override {
        // Both files get the same bytes, so `original_`, read from a.cdr alone, describes b.cdr
        // too, and each record of one is repeated in the other.
        const auto bytes = cdrgen::GenerateFile({.seed = 5, .blocks = 3});
        for (const char* name : {"a.cdr", "b.cdr"})
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(Run({"--convert", dir_ / "a.cdr", "--output-type", "csv", "--output",
                       dir_ / "plain.csv", "-q"}),
                  0);
        original_ = FromCsv(dir_ / "plain.csv");
        // Three blocks of 34 records less five make 97. A wrong count here stops the test before
        // it compares against an incomplete baseline.
        ASSERT_EQ(original_.size(), 3u * 34 - 5);
    }

    // Every text output of both files with `privacy` (two arguments), each read back.
    std::vector<std::pair<std::string, NumbersByPlace>> Outputs(const std::string& option,
                                                                const std::string& value) {
        // Gives the files of each call their own names, such as a1.csv and then a2.csv, so a
        // second call in one test neither replaces nor adds to the outputs of the first.
        const std::string tag = std::to_string(++runs_);
        // Takes the arguments by value because it appends the privacy option to them. A failed run
        // is recorded without ending the call, since ASSERT cannot be used in a function that
        // returns a value.
        const auto convert = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.end(), {option, value, "-q"});
            EXPECT_EQ(Run(arguments), 0) << err_.str();
        };
        for (const char* input : {"a", "b"}) {
            const std::string stem = dir_ / (input + tag);
            convert({"--convert", dir_ / (std::string(input) + ".cdr"), "--output-type", "csv",
                     "--output", stem + ".csv"});
        }
        const std::string stem = dir_ / ("a" + tag);
        convert(
            {"--convert", dir_ / "a.cdr", "--output-type", "jsonl", "--output", stem + ".jsonl"});
        convert({"--convert", dir_ / "a.cdr", "--output", stem + ".txt"});
        convert(
            {"--convert", dir_ / "a.cdr", "--output", stem + ".raw", "--plain", "--separator", ""});
        // The order of the inputs matters: a.cdr comes first and so gets file id 1, b.cdr gets 2.
        convert({"--convert", dir_ / "a.cdr", dir_ / "b.cdr", "--output-type", "sqlite", "--output",
                 stem + ".sqlite"});

        std::vector<std::pair<std::string, NumbersByPlace>> outputs;
        outputs.emplace_back("CSV of a", FromCsv(stem + ".csv"));
        outputs.emplace_back("CSV of b", FromCsv(dir_ / ("b" + tag + ".csv")));
        outputs.emplace_back("JSON Lines", FromJsonLines(stem + ".jsonl"));
        outputs.emplace_back("text lines", FromTextLines(stem + ".txt", original_));
        outputs.emplace_back("database, a", FromDatabase(stem + ".sqlite", 1));
        outputs.emplace_back("database, b", FromDatabase(stem + ".sqlite", 2));
        // Lines without a separator are the translated blocks themselves.
        std::ifstream raw(stem + ".raw", std::ios::binary);
        const std::string blocks((std::istreambuf_iterator<char>(raw)), {});
        NumbersByPlace fromBlocks;
        for (const auto& [place, numbers] : original_) {
            // Blocks are 2048 bytes: 8 of heading, then 34 records of 60. Places count from 1, so
            // block 2, record 3 starts at 2048 + 8 + 2 * 60 = 2176, with its numbers at 2180 (8
            // characters) and 2188 (15 characters).
            const std::size_t at = static_cast<std::size_t>(place.first - 1) * 2048 + 8 +
                                   static_cast<std::size_t>(place.second - 1) * 60;
            fromBlocks[place] = {blocks.substr(at + 4, 8), blocks.substr(at + 12, 15)};
        }
        outputs.emplace_back("plain lines", fromBlocks);
        return outputs;
    }

    // The unprotected numbers by place. Outputs() also takes from it which places to look for in
    // the text lines and the plain blocks.
    NumbersByPlace original_;
    int runs_ = 0;
};

TEST_F(PrivacyTest, MaskedNumbersKeepOnlyTheirFirstDigitsInEveryOutput) {
    for (const auto& [output, numbers] : Outputs("--mask-numbers", "2")) {
        // Checked before the loop: an empty result would otherwise pass without a single
        // comparison.
        ASSERT_EQ(numbers.size(), original_.size()) << output;
        for (const auto& [place, shown] : numbers) {
            const Numbers& original = original_.at(place);
            for (const auto& [was, is] : {std::pair(original.first, shown.first),
                                          std::pair(original.second, shown.second)}) {
                // The width must not change, or the fields after it in a fixed-width record would
                // shift.
                EXPECT_EQ(is.size(), was.size()) << output;
                EXPECT_EQ(Digits(is), Digits(was).substr(0, 2)) << output << ": " << is;
                // One 'X' stands for each hidden digit: a number of 7 digits shows 2 digits and 5
                // 'X'. The casts keep the subtraction signed, like the result of std::count.
                EXPECT_EQ(std::count(is.begin(), is.end(), 'X'),
                          static_cast<std::ptrdiff_t>(Digits(was).size()) -
                              static_cast<std::ptrdiff_t>(Digits(is).size()))
                    << output << ": " << is;
            }
        }
    }
}

TEST_F(PrivacyTest, TokensAreTheSameForTheSameNumberAcrossFilesAndOutputsAndDifferByKey) {
    ASSERT_EQ(Run({"--new-key", dir_ / "key"}), 0) << err_.str();
    ASSERT_EQ(Run({"--new-key", dir_ / "other"}), 0) << err_.str();
    const auto outputs = Outputs("--pseudonymize", dir_ / "key");
    std::map<std::string, std::string> tokens; // a number's digits → its token
    for (const auto& [output, numbers] : outputs) {
        ASSERT_EQ(numbers.size(), original_.size()) << output;
        for (const auto& [place, shown] : numbers) {
            const Numbers& original = original_.at(place);
            for (const auto& [was, is] : {std::pair(original.first, shown.first),
                                          std::pair(original.second, shown.second)}) {
                ASSERT_EQ(is.size(), was.size()) << output;
                const std::string number = Digits(was);
                EXPECT_EQ(Digits(is).size(), number.size()) << output << ": " << is;
                // emplace leaves an existing entry alone and returns it, so the first token seen
                // for a number becomes the one that every later output, file and field has to
                // match.
                const auto [known, fresh] = tokens.emplace(number, Digits(is));
                EXPECT_EQ(known->second, Digits(is)) << output << ": the token of " << number;
            }
        }
    }
    // A number may come out as itself by chance (one in 10^digits), never as a rule.
    const auto unchanged = std::count_if(tokens.begin(), tokens.end(), [](const auto& token) {
        return token.first == token.second;
    });
    // Fewer than a tenth may be unchanged: of 50 different numbers, at most 4. Multiplying avoids
    // the rounding of an integer division, and an empty map fails as well.
    EXPECT_LT(unchanged * 10, static_cast<std::ptrdiff_t>(tokens.size()));

    const auto underOther = Outputs("--pseudonymize", dir_ / "other");
    // The first entry of both is the CSV of a.cdr, so only the key differs between them.
    EXPECT_NE(underOther.front().second, outputs.front().second);
}

TEST_F(PrivacyTest, RepeatedRecordsInCheckReportsShowTheirNumbersMasked) {
    ASSERT_EQ(
        Run({"--check", dir_ / "a.cdr", dir_ / "b.cdr", "--report", "json", "--mask-numbers", "1"}),
        1);
    const auto report = nlohmann::json::parse(out_.str());
    const auto& repeats = report["repeats"];
    ASSERT_FALSE(repeats.empty());
    for (const auto& repeat : repeats) {
        const std::string record = repeat["record"];
        // Characters 4 to 26 of the record are both numbers side by side, 8 + 15 = 23. With one
        // digit left in each, at most two may remain.
        EXPECT_LE(Digits(record.substr(4, 23)).size(), 2u) << record;
    }
}

TEST_F(PrivacyTest, UnusableKeysAndBinaryOutputsAreRefusedBeforeAnythingIsWritten) {
    // The temporary stream closes at the end of the statement, so the key is on disk before its
    // mode changes. This key is readable by everyone, while the next is private to its owner but
    // half as long.
    std::ofstream(dir_ / "open-key") << std::string(32, 'k');
    std::filesystem::permissions(dir_ / "open-key", std::filesystem::perms(0644));
    std::ofstream(dir_ / "short-key") << std::string(16, 'k');
    std::filesystem::permissions(dir_ / "short-key", std::filesystem::perms(0600));
    const std::string output = dir_ / "out.csv";
    const std::vector<std::vector<std::string>> refused = {
        {"--pseudonymize", dir_ / "open-key"},
        {"--pseudonymize", dir_ / "short-key"},
        {"--pseudonymize", dir_ / "no-key"},
        {"--mask-numbers", "2", "--output-type", "binary"},
        {"--mask-numbers", "2", "--pseudonymize", dir_ / "short-key"},
        {"--mask-numbers", "two"},
    };
    for (std::vector<std::string> arguments : refused) {
        // Four arguments go in front, so arguments[4] in the messages below is the first option of
        // the case itself.
        arguments.insert(arguments.begin(), {"--convert", dir_ / "a.cdr", "--output", output});
        EXPECT_EQ(Run(arguments), 2) << arguments[4];
        EXPECT_FALSE(err_.str().empty());
        // All cases can share one output name, because none of them may create it.
        EXPECT_FALSE(std::filesystem::exists(output)) << arguments[4];
    }
    // An existing key file must not be replaced, since tokens made with it could not be made
    // again.
    EXPECT_EQ(Run({"--new-key", dir_ / "open-key"}), 2);
    EXPECT_NE(err_.str().find("exists"), std::string::npos) << err_.str();
}

} // namespace
