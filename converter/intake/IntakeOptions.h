#pragma once

// The intake's command line: `orvalo --watch INBOX [options]`, `orvalo --watch-status --state DB`,
// and the configuration file a service instance reads (`--config FILE`), whose lines
// "key = value" are the long options without their dashes.

#include "CallRecords.h"
#include "CheckReports.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvalo {

enum class IntakeOutput { Lines, Binary, Csv, JsonLines, Sqlite };

struct IntakeOptions {
    std::filesystem::path inbox;
    IntakeOutput output = IntakeOutput::Lines;
    std::int32_t inputType = AlcatelEbcdic;
    std::filesystem::path outputDir; // the file outputs
    std::filesystem::path database;  // the SQLite output
    std::filesystem::path state;     // empty: the default (StatePath)
    bool check = false;              // a check report of every file, in reportDir
    std::filesystem::path reportDir;
    ReportFormat report = ReportFormat::Human;
    bool removeDone = false;
    unsigned jobs = 0; // files worked on at once; 0: one per processor
    std::string separator = "*";
    bool formatted = true;
    std::string tablesFolder;
    std::optional<std::size_t> maskDigits;
    std::optional<std::string> keyFile;
    std::optional<std::string> user; // the account the configuration expects to run under
    std::string configFile;          // where the settings came from, when from a file
    std::filesystem::path metrics;   // the counts for monitoring, after every file
    unsigned quietAlarmMinutes = 0;  // a warning when no file has come for that long
};

enum class IntakeRequest { Watch, Status, Help, Error };

struct ParsedIntake {
    IntakeRequest request = IntakeRequest::Error;
    IntakeOptions options;
    std::string error;
};

// True when the arguments ask for the intake (--watch or --watch-status).
[[nodiscard]] bool WantsIntake(const std::vector<std::string>& arguments);

// Parses the arguments; `--config FILE` is read where it stands, its settings taken as if given
// there (so that options after it override it).
[[nodiscard]] ParsedIntake ParseIntakeArguments(const std::vector<std::string>& arguments);

// The configuration file's lines as arguments: "key = value" as "--key=value", a lone "key" as
// "--key", "inbox = DIR" as the inbox; "#" begins a comment. Errors name the line.
struct ConfigArguments {
    std::vector<std::string> arguments;
    std::string error;
};
[[nodiscard]] ConfigArguments ReadConfigText(const std::string& text);

// Where the intake keeps what it has taken: --state, else the records' database itself (so that
// the records and their state row commit together), else "orvalo-intake.sqlite" in the output
// folder.
[[nodiscard]] std::filesystem::path StatePath(const IntakeOptions& options);

[[nodiscard]] std::string IntakeUsage();

} // namespace orvalo
