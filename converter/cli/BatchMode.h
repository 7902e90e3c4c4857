#pragma once

// The converter's command-line mode: `orvalo --convert INPUT... [options]`, in the manner of
// Unix tools: many files at once, parallel jobs, standard input and output in a pipe.

#include "CallRecords.h"
#include "CheckReports.h"
#include "FileCheck.h"
#include "JobBasics.h"
#include "NumberPrivacy.h"
#include "RecordRows.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvalo {

enum class BatchOutput { Lines, Csv, JsonLines, Sqlite };

struct BatchOptions {
    bool check = false;  // --check: a report, no output
    bool diff = false;   // --diff A B: a report on the two inputs
    bool repeats = true; // --check: records repeated within or across the inputs are looked for
    ReportFormat report = ReportFormat::Human;
    std::vector<std::string> inputs;
    std::optional<std::string> output;    // a single input only
    std::optional<std::string> outputDir; // every output there, named as the window would
    std::int32_t inputType = AlcatelEbcdic;
    std::int32_t outputType = TextOutput;
    BatchOutput outputFormat = BatchOutput::Lines; // text output: lines, CSV, JSON Lines, SQLite
    bool replace = false; // SQLite: replace a file the database already holds
    std::string separator = "*";
    bool formatted = true;
    std::string tablesFolder; // empty: looked for (DataFiles.h)
    unsigned jobs = 0;        // files converted at once; 0: the number of processors
    bool quiet = false;       // report failures only
    // Fields 3 and 4 in text outputs and check reports: masked after this many digits, or
    // tokens under the key in this file (read by RunBatch into `privacy`).
    std::optional<std::size_t> maskDigits;
    std::optional<std::string> keyFile;
    NumberPrivacy privacy;
    std::string newKeyFile; // --new-key: the file a new key is written to
};

enum class BatchRequest { Convert, NewKey, Help, Version, Error };

struct ParsedArguments {
    BatchRequest request = BatchRequest::Error;
    BatchOptions options;
    std::string error; // with BatchRequest::Error
};

// True when the arguments (without the program name) ask for the command-line mode rather than
// the window.
[[nodiscard]] bool WantsBatchMode(const std::vector<std::string>& arguments);

[[nodiscard]] ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments);

[[nodiscard]] std::string BatchUsage();

// One input and where its output goes.
struct BatchJob {
    std::string input;
    std::string output;
};

// The outputs of every input, or the reasons (one line each) why the plan is refused: two
// inputs that would get the same output, or an output that is one of the inputs.
struct BatchPlan {
    std::vector<BatchJob> jobs;
    std::vector<std::string> refusals;
};
[[nodiscard]] BatchPlan PlanBatch(const BatchOptions& options);

// What the program found when it started.
struct BatchContext {
    bool showProgress = false; // standard error is a terminal
    // Standard input or output was closed (and /dev/null put in its place): "-" cannot be read
    // or written.
    bool inputClosed = false;
    bool outputClosed = false;
    // The check's table, what "-" names and what stops it, for fronts other than the command
    // line.
    CheckControl check;
};

// Converts every input and reports: a report per converted file on `out` (on `err` when the
// output is standard output), one line per failed file on `err`, and, with
// `context.showProgress`, the overall progress on `err`. Each output file takes its name only
// once it is complete. Returns the exit status: 0 when every file succeeded, else 1.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err,
             const BatchContext& context);

// `--check`: a report of every input on `out` (the check job), once standard input is known to be
// there when it is named. Returns 0 when every file is sound, else 1.
int RunChecks(const BatchOptions& options, std::ostream& out, std::ostream& err,
              const BatchContext& context);

// `--diff A B`: the comparison's report on `out`. Returns 0 when the records are the same at the
// same places, 1 when they differ, 2 when a file cannot be read.
int RunDiff(const BatchOptions& options, std::ostream& out, std::ostream& err);

// `--output-type sqlite`: the planned jobs into their databases.
int RunDatabases(const BatchOptions& options, const BatchPlan& plan, std::ostream& out,
                 std::ostream& err);

// Parses and runs; the whole command-line mode. Returns the exit status (2 for a usage error).
int BatchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              const BatchContext& context);

} // namespace orvalo
