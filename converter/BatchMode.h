#pragma once

// The converter's command-line mode: `orvalo --convert INPUT [options]`.

#include "CallRecords.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvalo {

struct BatchOptions {
    std::string input;
    std::optional<std::string> output; // derived from the input when not given
    std::int32_t inputType = AlcatelEbcdic;
    std::int32_t outputType = TextOutput;
    std::string separator = "*";
    bool formatted = true;
    std::string tablesFolder; // empty: the current working directory
};

enum class BatchRequest { Convert, Help, Version, Error };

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

// Runs one conversion and reports on `out`; failures go to `err` as one line. `showProgress`
// writes a progress line on `err` as the run goes. Returns the exit status.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress);

// Parses and runs; the whole command-line mode. Returns the exit status.
int BatchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              bool showProgress);

} // namespace orvalo
