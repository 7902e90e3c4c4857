/*
 * Turns the arguments, and the configuration file they may name, into one set of options with a
 * request, or into an error text. ReadConfigText rewrites settings as arguments, and
 * ParseIntakeArguments splices them into its own list right after --config, so one loop judges the
 * values from both sources. The loop fills the options and notes which were seen; rules on
 * combinations wait until it ends, because options come in any order. The request becomes Watch or
 * Status only once those rules hold, and StatePath builds on what they ensure.
 */
#include "IntakeOptions.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace orvalo {

namespace {

// The request keeps its default, IntakeRequest::Error, so setting the text is enough. The options
// parsed so far are not carried along.
ParsedIntake Error(std::string text) {
    ParsedIntake parsed;
    parsed.error = std::move(text);
    return parsed;
}

std::optional<std::size_t> WholeNumber(const std::string& text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first byte that is no digit, hence the test of where it ended: "12x"
    // yields 12 but is refused. A sign, a leading blank or a number too large for size_t gives
    // nullopt as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::string Trimmed(const std::string& text) {
    // The carriage return is in the set for files with CRLF line ends, from which getline removes
    // only the line feed.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The options that take a value, and those that stand alone.
constexpr std::string_view Valued[] = {
    "--watch",      "--state",      "--output",       "--output-dir",   "--output-type",
    "--input-type", "--report-dir", "--report",       "--separator",    "--tables",
    "--jobs",       "--config",     "--mask-numbers", "--pseudonymize", "--user"};
// Only ReadConfigText looks here; ParseIntakeArguments compares these flags one by one, so a new
// flag has to be added in both places.
constexpr std::string_view Alone[] = {
    "--watch-status", "--check", "--remove-done", "--tab", "--plain", "--help", "-h"};

} // namespace

// Looks at the command line alone and checks nothing else: a --config whose file names an inbox is
// not enough without --watch beside it.
bool WantsIntake(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--watch" || argument.starts_with("--watch=") ||
               argument == "--watch-status";
    });
}

// Stops at the first bad line and returns the arguments gathered until then together with the
// error, so a caller tests the error first. Values are not judged here, except the yes or no of a
// flag; the rest is left to ParseIntakeArguments.
ConfigArguments ReadConfigText(const std::string& text) {
    ConfigArguments config;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Cuts at the first "#" wherever it stands, so a value cannot contain one. Blank and
        // comment lines are skipped but counted, which keeps the numbers in the errors those of
        // the file.
        if (const auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        line = Trimmed(line);
        if (line.empty())
            continue;
        const auto equals = line.find('=');
        // Without "=" the position is npos and the key is the whole line. With several, the first
        // one divides: "separator = a=b" has the value "a=b", and the argument "--separator=a=b"
        // is later divided at its first "=" again.
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string flag = "--" + key;
        const bool valued =
            std::find(std::begin(Valued), std::end(Valued), flag) != std::end(Valued);
        const bool alone = std::find(std::begin(Alone), std::end(Alone), flag) != std::end(Alone);
        // These are refused in a file although the tables list them. Refusing "config" also means
        // that a file cannot pull in another one.
        const bool commandOnly =
            key == "config" || key == "watch" || key == "watch-status" || key == "help";
        // "inbox" is let through by name because no option is called --inbox; it becomes
        // --watch=DIR below.
        if (key != "inbox" && (key.empty() || commandOnly || (!valued && !alone))) {
            config.error = "line " + std::to_string(number) + ": unknown setting \"" + key + "\"";
            return config;
        }
        if (equals == std::string::npos) {
            if (!alone) {
                config.error =
                    "line " + std::to_string(number) + ": \"" + key + "\" needs \"= value\"";
                return config;
            }
            config.arguments.push_back(flag);
            continue;
        }
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "inbox") {
            config.arguments.push_back("--watch=" + value);
        } else if (alone) {
            // "check = yes" and "check = no" read as a setting would be read.
            if (value == "yes" || value == "true" || value == "1")
                config.arguments.push_back(flag);
            else if (value != "no" && value != "false" && value != "0") {
                config.error = "line " + std::to_string(number) + ": \"" + key + "\" is yes or no";
                return config;
            }
        } else {
            // Joined with "=" so that a value beginning with "-" or an empty one stays with its
            // option: "jobs = 4" becomes the single argument "--jobs=4".
            config.arguments.push_back(flag + "=" + value);
        }
    }
    return config;
}

ParsedIntake ParseIntakeArguments(const std::vector<std::string>& given) {
    ParsedIntake parsed;
    IntakeOptions& options = parsed.options;
    bool watch = false;
    bool status = false;
    bool haveOutput = false;
    bool haveOutputDir = false;
    bool haveTab = false;
    bool haveSeparator = false;
    int configs = 0;
    // A copy, because the settings of --config are inserted into it during the loop, which reads
    // the size anew at each turn for the same reason.
    std::vector<std::string> arguments = given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            parsed.request = IntakeRequest::Help;
            return parsed;
        }
        if (argument == "--watch-status") {
            status = true;
            continue;
        }
        if (argument == "--check") {
            options.check = true;
            continue;
        }
        if (argument == "--remove-done") {
            options.removeDone = true;
            continue;
        }
        if (argument == "--tab") {
            haveTab = true;
            continue;
        }
        if (argument == "--plain") {
            options.formatted = false;
            continue;
        }
        std::string name;
        std::string value;
        // The joined short form: "-j8" gives the name --jobs and the value "8". A bare "-j" takes
        // the path below and finds its value in the next argument.
        if (argument.starts_with("-j") && argument.size() > 2) {
            name = "--jobs";
            value = argument.substr(2);
        } else {
            const auto equals = argument.find('=');
            name = argument == "-j" ? "--jobs" : argument.substr(0, equals);
            if (std::find(std::begin(Valued), std::end(Valued), name) == std::end(Valued))
                return Error("unknown argument \"" + argument + "\"");
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (name == "--watch" &&
                       (i + 1 == arguments.size() || arguments[i + 1].starts_with("-"))) {
                watch = true; // the inbox comes from --config
                continue;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return Error(name + " needs a value");
            }
        }
        if (name == "--config") {
            if (++configs > 1)
                return Error("--config is given once");
            std::ifstream file(value);
            std::stringstream text;
            text << file.rdbuf();
            // A file that did not open leaves its stream failed. An empty file sets the failure on
            // the text stream instead, and so counts as a configuration without settings.
            if (!file)
                return Error("cannot read the configuration \"" + value + "\"");
            const ConfigArguments config = ReadConfigText(text.str());
            if (!config.error.empty())
                return Error(value + ": " + config.error);
            // Index i is at the file name by now, or at "--config=FILE", so the settings are the
            // next arguments read. With "jobs = 4" in the file, "--config FILE --jobs 2" becomes
            // "--config FILE --jobs=4 --jobs 2" and ends with 2; with --jobs 2 placed before
            // --config, the file's 4 wins.
            arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             config.arguments.begin(), config.arguments.end());
        } else if (name == "--watch") {
            watch = true;
            options.inbox = value;
        } else if (name == "--state") {
            options.state = value;
        } else if (name == "--output") {
            options.database = value;
            haveOutput = true;
        } else if (name == "--output-dir") {
            options.outputDir = value;
            haveOutputDir = true;
        } else if (name == "--report-dir") {
            options.reportDir = value;
        } else if (name == "--user") {
            options.user = value;
        } else if (name == "--tables") {
            options.tablesFolder = value;
        } else if (name == "--separator") {
            options.separator = value;
            haveSeparator = true;
        } else if (name == "--pseudonymize") {
            options.keyFile = value;
        } else if (name == "--mask-numbers") {
            // The optional tells "keep 0 digits" from "not given", so 0 is a valid value and only
            // nullopt is an error.
            options.maskDigits = WholeNumber(value);
            if (!options.maskDigits)
                return Error("--mask-numbers takes the number of digits to keep (0 or more)");
        } else if (name == "--jobs") {
            const std::optional<std::size_t> jobs = WholeNumber(value);
            // Zero is refused although the field's default of 0 means one per processor; that is
            // had by leaving the option out. The upper bound also keeps the cast to unsigned
            // exact.
            if (!jobs || *jobs == 0 || *jobs > 1024)
                return Error("--jobs takes a whole number from 1 to 1024");
            options.jobs = static_cast<unsigned>(*jobs);
        } else if (name == "--report") {
            if (value == "human")
                options.report = ReportFormat::Human;
            else if (value == "json")
                options.report = ReportFormat::Json;
            else if (value == "html")
                options.report = ReportFormat::Html;
            else
                return Error("--report takes human, json or html");
        } else if (name == "--input-type") {
            if (value == "ebcdic")
                options.inputType = AlcatelEbcdic;
            else if (value == "ascii")
                options.inputType = AlcatelAscii;
            else
                return Error("--input-type takes ebcdic or ascii");
        } else { // --output-type
            static constexpr std::pair<std::string_view, IntakeOutput> Types[] = {
                {"text", IntakeOutput::Lines},
                {"binary", IntakeOutput::Binary},
                {"csv", IntakeOutput::Csv},
                {"jsonl", IntakeOutput::JsonLines},
                {"sqlite", IntakeOutput::Sqlite}};
            const auto type = std::find_if(std::begin(Types), std::end(Types),
                                           [&](const auto& entry) { return entry.first == value; });
            if (type == std::end(Types))
                return Error("--output-type takes text, binary, csv, jsonl or sqlite");
            options.output = type->second;
        }
    }
    // Tested after the loop, so the order does not matter and a "tab" in the file conflicts with a
    // --separator on the command line too.
    if (haveTab && haveSeparator)
        return Error("--tab and --separator exclude each other");
    if (haveTab)
        options.separator = "\t";
    // A status request needs only the state's path, so the rules on inbox and outputs below are
    // skipped. A configuration that sets the inbox counts as --watch here and is refused.
    if (status) {
        if (watch)
            return Error("--watch and --watch-status exclude each other");
        if (options.state.empty())
            return Error("--watch-status needs --state DB");
        parsed.request = IntakeRequest::Status;
        return parsed;
    }
    if (options.inbox.empty())
        return Error("--watch INBOX names the folder to take files from");
    // Exactly one destination is accepted: sqlite takes --output without --output-dir, the other
    // types --output-dir without --output. The flags record that an option was seen, so a later
    // one does not cancel an earlier one of the other kind.
    if (options.output == IntakeOutput::Sqlite) {
        if (!haveOutput || haveOutputDir)
            return Error("--output-type sqlite writes to one database: --output DB");
    } else if (!haveOutputDir || haveOutput) {
        return Error("the outputs go to a folder of their own: --output-dir DIR");
    }
    // True when just one of the two was given: --check without a folder, or a folder without
    // --check.
    if (options.check != !options.reportDir.empty())
        return Error("--check and --report-dir DIR go together");
    if (options.maskDigits && options.keyFile)
        return Error("--mask-numbers and --pseudonymize exclude each other");
    parsed.request = IntakeRequest::Watch;
    return parsed;
}

// For a watch request the parser has already required --output with sqlite and --output-dir
// otherwise, so the fallbacks have a path to work with.
std::filesystem::path StatePath(const IntakeOptions& options) {
    if (!options.state.empty())
        return options.state;
    if (options.output == IntakeOutput::Sqlite)
        return options.database;
    return options.outputDir / "orvalo-intake.sqlite";
}

// The defaults named in this text are set elsewhere, in IntakeOptions and StatePath, and have to
// be changed together with it.
std::string IntakeUsage() {
    return "Usage: orvalo --watch INBOX --output-dir DIR [options]\n"
           "       orvalo --watch INBOX --output-type sqlite --output DB [options]\n"
           "       orvalo --watch --config FILE\n"
           "       orvalo --watch-status --state DB\n"
           "\n"
           "Takes every complete file in INBOX, and every one that comes, exactly once:\n"
           "converts it, then moves it to INBOX/done/ (a file with the content of one taken\n"
           "before to INBOX/duplicates/, one that fails to INBOX/failed/ with NAME.why).\n"
           "\n"
           "  --output-type TYPE  text (the default), binary, csv, jsonl or sqlite\n"
           "  --output-dir DIR    where the file outputs go, named as the window names them\n"
           "  --output DB         the database of --output-type sqlite\n"
           "  --state DB          what was taken (default: the database of the records, else\n"
           "                      orvalo-intake.sqlite in the output folder)\n"
           "  --input-type TYPE   ebcdic (the default) or ascii\n"
           "  --check             a check report of every file, in --report-dir DIR\n"
           "  --report FORMAT     human (the default), json or html\n"
           "  --remove-done       remove a file once done instead of moving it\n"
           "  -j, --jobs N        files worked on at once (default: one per processor)\n"
           "  --separator TEXT, --tab, --plain, --tables DIR, --mask-numbers N,\n"
           "  --pseudonymize KEYFILE\n"
           "                      as with --convert\n"
           "  --config FILE       settings, one \"key = value\" a line (inbox, output-dir, ...)\n"
           "  --user NAME         the account it must run under (a service's configuration)\n"
           "\n"
           "SIGTERM or SIGINT: the files in hand are finished, then it exits with 0.\n";
}

} // namespace orvalo
