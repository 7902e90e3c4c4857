/*
 * Splits a command line into options and operands by a table of option specs, and reads the words
 * and numbers given as values. ReadCommandLine goes through the arguments once, looking up long
 * names with FindOption and single letters with FindLetter. It stops at the first mistake and
 * returns its text in `error`. The small readers at the end answer nullopt for text they do not
 * accept, leaving the message to the caller.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>

namespace orvalo {

namespace {

const OptionSpec* FindLetter(std::span<const OptionSpec> specs, char letter) {
    const auto at = std::find_if(specs.begin(), specs.end(),
                                 [&](const OptionSpec& spec) { return spec.letter == letter; });
    return at != specs.end() ? &*at : nullptr;
}

} // namespace

// Names are compared with their leading dashes. The result points into `specs` and is valid only
// as long as that is.
const OptionSpec* FindOption(std::span<const OptionSpec> specs, std::string_view name) {
    const auto at = std::find_if(specs.begin(), specs.end(),
                                 [&](const OptionSpec& spec) { return spec.name == name; });
    return at != specs.end() ? &*at : nullptr;
}

ReadArguments ReadCommandLine(const std::vector<std::string>& arguments,
                              std::span<const OptionSpec> specs) {
    ReadArguments read;
    // Returns a copy of `read`, so the options and operands met before the mistake come back with
    // the error.
    const auto fail = [&read](std::string text) {
        read.error = std::move(text);
        return read;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The "--" itself is dropped, and all that follows is an operand even if it begins with a
        // dash.
        if (argument == "--") {
            read.operands.insert(read.operands.end(),
                                 arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 arguments.end());
            break;
        }
        // A lone "-" and an empty argument are operands too.
        if (argument.size() < 2 || argument[0] != '-') {
            read.operands.push_back(argument);
            continue;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            // Without "=", find gives npos and substr takes the whole argument. Only the first "="
            // divides: "--name=a=b" gives the name "--name" and the value "a=b".
            const std::string_view name = std::string_view(argument).substr(0, equals);
            const OptionSpec* const spec = FindOption(specs, name);
            if (spec == nullptr)
                return fail("unknown argument \"" + argument + "\"");
            GivenOption given{spec->name, std::nullopt};
            if (equals != std::string::npos) {
                if (spec->value == OptionSpec::Value::None)
                    return fail(std::string(spec->name) + " takes no value");
                // "--name=" gives an empty value, which is not the same as none.
                given.value = argument.substr(equals + 1);
            } else if (spec->value == OptionSpec::Value::Required) {
                if (i + 1 == arguments.size())
                    return fail(std::string(spec->name) + " needs a value");
                // The next argument is taken whatever it looks like, even "--" or another option,
                // and the loop then skips it.
                given.value = arguments[++i];
            }
            read.options.push_back(std::move(given));
            continue;
        }
        // Letters: "-q", "-j4" or "-j 4"; a letter that takes a value ends the group.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const OptionSpec* const spec = FindLetter(specs, argument[at]);
            if (spec == nullptr)
                return fail("unknown argument \"" + argument + "\"");
            GivenOption given{spec->name, std::nullopt};
            // With -j taking a value and -q none, "-qj4" gives q, then j with "4". The rest of the
            // argument is taken as it stands, so "-j=4" gives "=4".
            if (spec->value == OptionSpec::Value::Required) {
                if (at + 1 < argument.size())
                    given.value = argument.substr(at + 1);
                else if (i + 1 < arguments.size())
                    given.value = arguments[++i];
                else
                    return fail(std::string(spec->name) + " needs a value");
                read.options.push_back(std::move(given));
                break;
            }
            read.options.push_back(std::move(given));
        }
    }
    return read;
}

// Digits only, to the very end: "007" is 7, while "", "+4", "-4", " 4", "4x" and a number too
// large for size_t give nullopt.
std::optional<std::size_t> ReadWholeNumber(std::string_view text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The match is exact, so "JSON" is refused.
std::optional<ReportFormat> ReadReportFormat(std::string_view text) {
    if (text == "human")
        return ReportFormat::Human;
    if (text == "json")
        return ReportFormat::Json;
    if (text == "html")
        return ReportFormat::Html;
    return std::nullopt;
}

std::optional<std::int32_t> ReadInputType(std::string_view text) {
    if (text == "ebcdic")
        return AlcatelEbcdic;
    if (text == "ascii")
        return AlcatelAscii;
    return std::nullopt;
}

} // namespace orvalo
