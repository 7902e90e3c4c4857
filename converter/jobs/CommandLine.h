#pragma once

// A command line read as GNU tools read theirs: options anywhere among the operands,
// "--name=value" or "--name value", "-j N" or "-jN", "--" ending the options, "-" an operand.
// Each front names its options; what they mean is the front's. Plain C++.

#include "CallRecords.h"
#include "CheckReports.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

struct OptionSpec {
    enum class Value {
        None,     // a flag
        Required, // "--name value" or "--name=value"
        Attached, // a flag, or "--name=value" (never the next argument)
    };
    std::string_view name; // "--jobs"
    Value value = Value::None;
    char letter = 0; // 'j' for "-j"; 0 for none
};

struct GivenOption {
    std::string_view name;            // as in its OptionSpec, whichever spelling was given
    std::optional<std::string> value; // Required: always; Attached: when given
};

struct ReadArguments {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;
    std::string error; // empty when the line could be read
};

[[nodiscard]] ReadArguments ReadCommandLine(const std::vector<std::string>& arguments,
                                            std::span<const OptionSpec> specs);

// The option of `specs` named `name` ("--jobs"); null when there is none.
[[nodiscard]] const OptionSpec* FindOption(std::span<const OptionSpec> specs,
                                           std::string_view name);

// The values the fronts' options share; nothing when the text is none of them.
[[nodiscard]] std::optional<std::size_t> ReadWholeNumber(std::string_view text);
[[nodiscard]] std::optional<ReportFormat> ReadReportFormat(std::string_view text); // human…
[[nodiscard]] std::optional<std::int32_t> ReadInputType(std::string_view text);    // ebcdic…

} // namespace orvalo
