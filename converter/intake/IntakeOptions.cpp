/*
 * Turns the intake's command line and configuration file into one checked IntakeOptions.
 * ReadConfigText rewrites the file's lines as command-line arguments, so both sources pass through
 * the same ReadCommandLine and the same table of options. ParseIntakeArguments applies them in the
 * order given and compares options with one another once all are in, so a conflict is found
 * whichever source or order it came from. The first error ends the parse, and callers must look at
 * the request before they use the options. StatePath works out the state's default, which the
 * parse leaves open for a watch.
 */
#include "IntakeOptions.h"

#include "CommandLine.h"
#include "PlainTranslation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace orvalo {

namespace {

// The request keeps its initial value, IntakeRequest::Error, so setting the text is enough to mark
// the failure.
ParsedIntake Error(std::string text) {
    ParsedIntake parsed;
    parsed.error = std::move(text);
    return parsed;
}

// Strips "\r" as well, so a file with CRLF line ends reads the same. After the first test some
// other character exists, so find_last_not_of cannot fail: " a b\r" has first 1 and last 3, which
// gives the 3 characters "a b".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

using Value = OptionSpec::Value;

// "--watch" takes the inbox as its operand ("--watch=DIR" too); without one it comes from
// --config.
constexpr OptionSpec IntakeOptionSpecs[] = {
    {"--watch", Value::Attached},
    {"--watch-status"},
    {"--state", Value::Required},
    {"--output", Value::Required},
    {"--output-dir", Value::Required},
    {"--output-type", Value::Required},
    {"--input-type", Value::Required},
    {"--report-dir", Value::Required},
    {"--report", Value::Required},
    {"--separator", Value::Required},
    {"--tables", Value::Required},
    {"--jobs", Value::Required, 'j'},
    {"--config", Value::Required},
    {"--mask-numbers", Value::Required},
    {"--pseudonymize", Value::Required},
    {"--user", Value::Required},
    {"--metrics", Value::Required},
    {"--quiet-alarm", Value::Required},
    {"--check"},
    {"--remove-done"},
    {"--tab"},
    {"--plain"},
    {"--help", Value::None, 'h'},
};

} // namespace

// Looks at the words alone, without parsing them, so an intake command line with mistakes still
// counts as one and gets its error from ParseIntakeArguments. A lone --config does not ask for the
// intake.
bool WantsIntake(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--watch" || argument.starts_with("--watch=") ||
               argument == "--watch-status";
    });
}

// Stops at the first bad line. The arguments gathered before it stay in the result, so the caller
// has to test the error first. Values are not checked here, apart from yes and no; that is left to
// the code that applies the options.
ConfigArguments ReadConfigText(const std::string& text) {
    ConfigArguments config;
    std::istringstream lines(text);
    int number = 0;
    std::set<std::string> given;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = Trimmed(line);
        // Only a whole line is a comment: "#" may stand in a value ("/srv/cdr#1/inbox").
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        // The first "=" divides the line, so a value may hold more of them: "separator = =" gives
        // the value "=". Without one, equals is npos and substr takes the whole line as the key.
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string flag = "--" + key;
        const OptionSpec* const spec = FindOption(IntakeOptionSpecs, flag);
        const bool valued = spec != nullptr && spec->value == OptionSpec::Value::Required;
        const bool alone = spec != nullptr && spec->value == OptionSpec::Value::None;
        // These belong to the command line. Refusing "config" here also keeps the recursion in
        // ParseIntakeArguments one level deep, since a configuration cannot name another.
        const bool commandOnly =
            key == "config" || key == "watch" || key == "watch-status" || key == "help";
        // "inbox" has to be let through by name: it is the file's own word for the operand of
        // --watch and stands in no entry of the table.
        if (key != "inbox" && (key.empty() || commandOnly || (!valued && !alone))) {
            config.error = "line " + std::to_string(number) + ": unknown setting \"" + key + "\"";
            return config;
        }
        // Without this the later line would silently win. It concerns one file alone; an option on
        // the command line may still repeat a key. A line "check = no" counts as setting the key,
        // although it yields no argument.
        if (!given.insert(key).second) {
            config.error = "line " + std::to_string(number) + ": \"" + key +
                           "\" is set twice; keep one of them";
            return config;
        }
        // A lone key will do for an option that takes no value, such as "check". "inbox" alone
        // ends in the error too, as it has no entry that would make it such an option.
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
            // Name and value travel as one argument joined by "=", so a value with spaces or a
            // leading "-" stays with its option.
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
            config.arguments.push_back(flag + "=" + value);
        }
    }
    return config;
}

// Works in three stages: read the words, apply the options one by one, then check the combination.
// The have... flags record that an option was given, which the values cannot show where the
// default is a valid choice. Checks between options belong in the last stage, because during the
// second a later option or the configuration may still change either side.
ParsedIntake ParseIntakeArguments(const std::vector<std::string>& arguments) {
    ParsedIntake parsed;
    IntakeOptions& options = parsed.options;
    bool watch = false;
    bool status = false;
    bool haveOutput = false;
    bool haveOutputDir = false;
    bool haveTab = false;
    bool haveSeparator = false;
    bool haveReport = false;
    int configs = 0;
    std::optional<std::string> onlyStatus; // an option given with --watch-status besides --state
    std::string error;
    const ReadArguments read = ReadCommandLine(arguments, IntakeOptionSpecs);
    if (!read.error.empty())
        return Error(read.error);
    // Help is looked for before anything is applied, so it is answered even next to an unreadable
    // configuration or a bad value. Errors found by ReadCommandLine still come first.
    for (const GivenOption& option : read.options) {
        if (option.name == "--help") {
            parsed.request = IntakeRequest::Help;
            return parsed;
        }
    }
    // The options of the command line and, where --config stands, those of its file.
    const std::function<bool(const std::vector<GivenOption>&, bool)> apply =
        [&](const std::vector<GivenOption>& given, bool fromConfig) {
            // The last setting wins. With "jobs = 2" in F, "--config F --jobs 4" gives 4 and
            // "--jobs 4 --config F" gives 2. On false, the reason is in the captured error. The
            // lambda is held in a std::function because it calls itself for the configuration.
            for (const GivenOption& option : given) {
                const std::string_view name = option.name;
                const std::string value = option.value.value_or("");
                // Keeps the first such option, to name it in the message. Settings from the file
                // are left out, since the configuration of a watching service is meant to serve
                // --watch-status as well.
                if (!fromConfig && name != "--watch-status" && name != "--state" &&
                    name != "--config" && !onlyStatus)
                    onlyStatus = std::string(name);
                if (name == "--watch-status") {
                    status = true;
                } else if (name == "--check") {
                    options.check = true;
                } else if (name == "--remove-done") {
                    options.removeDone = true;
                } else if (name == "--tab") {
                    haveTab = true;
                } else if (name == "--plain") {
                    options.formatted = false;
                } else if (name == "--config") {
                    if (++configs > 1) {
                        error = "--config is given once";
                        return false;
                    }
                    std::ifstream file(value);
                    std::stringstream text;
                    text << file.rdbuf();
                    // The test is on the file, not on the text: copying an empty file sets the
                    // fail bit of the text stream, yet an empty configuration is valid and simply
                    // has no settings.
                    if (!file) {
                        error = "cannot read the configuration \"" + value +
                                "\": " + std::strerror(errno);
                        return false;
                    }
                    // Whoever may change it may make the service read or write anything it
                    // may, as with a key file.
                    if (struct stat info{};
                        ::stat(value.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH))) {
                        // Modes 0640 and 0644 pass; 0660 and 0646 are refused, before any line of
                        // the text is applied.
                        error = "the configuration \"" + value +
                                "\" may be written by others: chmod go-w it";
                        return false;
                    }
                    options.configFile = value;
                    // Two passes with separate errors: this one judges keys and line form, the
                    // next reads the result as a command line would be read. Both put the file's
                    // name in front.
                    const ConfigArguments config = ReadConfigText(text.str());
                    if (!config.error.empty()) {
                        error = value + ": " + config.error;
                        return false;
                    }
                    const ReadArguments settings =
                        ReadCommandLine(config.arguments, IntakeOptionSpecs);
                    if (!settings.error.empty()) {
                        error = value + ": " + settings.error;
                        return false;
                    }
                    // Applied in the middle of the outer loop, which is what lets options after
                    // --config override the file and those before it be overridden. The inner call
                    // has already set the error.
                    if (!apply(settings.options, true))
                        return false;
                } else if (name == "--watch") {
                    // A configuration names the inbox; only the command line asks to watch.
                    watch = watch || !fromConfig;
                    // A bare --watch carries no value and must not clear an inbox that an earlier
                    // --config has set.
                    if (option.value)
                        options.inbox = *option.value;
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
                } else if (name == "--metrics") {
                    options.metrics = value;
                } else if (name == "--quiet-alarm") {
                    const std::optional<std::size_t> minutes = ReadWholeNumber(value);
                    // Zero is refused because it is what the field holds when no alarm was asked
                    // for. The upper bound, about 69 days, also keeps the cast to unsigned from
                    // losing anything.
                    if (!minutes || *minutes == 0 || *minutes > 100000) {
                        error = "--quiet-alarm takes the minutes without a file before it warns";
                        return false;
                    }
                    options.quietAlarmMinutes = static_cast<unsigned>(*minutes);
                } else if (name == "--tables") {
                    options.tablesFolder = value;
                } else if (name == "--separator") {
                    options.separator = value;
                    haveSeparator = true;
                } else if (name == "--pseudonymize") {
                    options.keyFile = value;
                } else if (name == "--mask-numbers") {
                    // Kept as an optional, so that 0, a valid number of digits to keep, differs
                    // from the option not being given.
                    options.maskDigits = ReadWholeNumber(value);
                    if (!options.maskDigits) {
                        error = "--mask-numbers takes the number of digits to keep (0 or more)";
                        return false;
                    }
                } else if (name == "--jobs") {
                    const std::optional<std::size_t> jobs = ReadWholeNumber(value);
                    // An explicit 0 is refused, although 0 in the field stands for one job per
                    // processor; that default is had by leaving the option out.
                    if (!jobs || *jobs == 0 || *jobs > 1024) {
                        error = "--jobs takes a whole number from 1 to 1024";
                        return false;
                    }
                    options.jobs = static_cast<unsigned>(*jobs);
                } else if (name == "--report") {
                    haveReport = true;
                    const std::optional<ReportFormat> format = ReadReportFormat(value);
                    if (!format) {
                        error = "--report takes human, json or html";
                        return false;
                    }
                    options.report = *format;
                } else if (name == "--input-type") {
                    const std::optional<std::int32_t> type = ReadInputType(value);
                    if (!type) {
                        error = "--input-type takes ebcdic or ascii";
                        return false;
                    }
                    options.inputType = *type;
                } else { // --output-type
                    // This last branch takes whatever name was not matched above. An option added
                    // to IntakeOptionSpecs needs a branch of its own before it, or its value would
                    // be looked up here as an output type.
                    static constexpr std::pair<std::string_view, IntakeOutput> Types[] = {
                        {"text", IntakeOutput::Lines},
                        {"binary", IntakeOutput::Binary},
                        {"csv", IntakeOutput::Csv},
                        {"jsonl", IntakeOutput::JsonLines},
                        {"sqlite", IntakeOutput::Sqlite}};
                    const auto type =
                        std::find_if(std::begin(Types), std::end(Types),
                                     [&](const auto& entry) { return entry.first == value; });
                    if (type == std::end(Types)) {
                        error = "--output-type takes text, binary, csv, jsonl or sqlite";
                        return false;
                    }
                    options.output = type->second;
                }
            }
            return true;
        };
    if (!apply(read.options, false))
        return Error(error);
    if (read.operands.size() > 1)
        return Error("--watch takes one INBOX, not \"" + read.operands[1] + "\"");
    // "--watch DIR" leaves DIR among the operands, while "--watch=DIR" has set the inbox already.
    // An operand may repeat an inbox set by either --watch=DIR or the configuration, but not
    // replace it. The paths are compared as written, without looking at the disk, so "/in" and
    // "/in/" count as different.
    if (!read.operands.empty()) {
        if (!watch)
            return Error("\"" + read.operands.front() + "\": --watch INBOX names the inbox");
        if (!options.inbox.empty() && options.inbox != read.operands.front())
            return Error("--watch takes one INBOX, not \"" + read.operands.front() + "\"");
        options.inbox = read.operands.front();
    }
    if (haveTab && haveSeparator)
        return Error("--tab and --separator exclude each other");
    if (haveTab)
        options.separator = "\t";
    // Settled before the checks below, because showing the status needs neither an inbox nor an
    // output.
    if (status) {
        if (watch)
            return Error("--watch and --watch-status exclude each other");
        if (onlyStatus)
            return Error(*onlyStatus + " goes with --watch, not --watch-status");
        // A configuration tells where its state is.
        if (options.state.empty() && configs > 0 && (haveOutput || haveOutputDir))
            options.state = StatePath(options);
        // The state is still empty here if neither --state nor an output in a configuration told
        // where it is. The default above waits for an output because StatePath would otherwise
        // join an empty folder with the file name and point into the current directory.
        if (options.state.empty())
            return Error("--watch-status needs --state DB or --config FILE");
        parsed.request = IntakeRequest::Status;
        return parsed;
    }
    if (options.inbox.empty())
        return Error("--watch INBOX names the folder to take files from");
    // Each kind of output accepts one of the two options and refuses the other: csv with --output
    // fails, and so does sqlite with --output-dir. The flags are not reset, so a configuration
    // with "output-dir" cannot be turned to sqlite from the command line.
    if (options.output == IntakeOutput::Sqlite) {
        if (!haveOutput || haveOutputDir)
            return Error("--output-type sqlite writes to one database: --output DB");
    } else if (!haveOutputDir || haveOutput) {
        return Error("the outputs go to a folder of their own: --output-dir DIR");
    }
    // True when exactly one of the two is given: --check without a folder gives true != false, a
    // folder without --check gives false != true.
    if (options.check != !options.reportDir.empty())
        return Error("--check and --report-dir DIR go together");
    // Needs the flag, since the format is Human by default and does not tell whether --report was
    // given.
    if (haveReport && !options.check)
        return Error("--report goes with --check");
    if (options.maskDigits && options.keyFile)
        return Error("--mask-numbers and --pseudonymize exclude each other");
    parsed.request = IntakeRequest::Watch;
    return parsed;
}

// For a watch the parse leaves the state field empty when --state is missing, so code that needs
// the path has to ask here instead of reading the field. The order matters: an explicit state wins
// even when the records go to SQLite.
std::filesystem::path StatePath(const IntakeOptions& options) {
    if (!options.state.empty())
        return options.state;
    if (options.output == IntakeOutput::Sqlite)
        return options.database;
    return options.outputDir / "orvalo-intake.sqlite";
}

// The defaults named in this text repeat the initial values in IntakeOptions and the path built by
// StatePath, so a change to one of those has to be made here too.
std::string IntakeUsage() {
    // The synopsis and the options' names are the same in every language.
    return platform::Tr(
        "Intake",
        "Использование: orvalo --watch INBOX --output-dir DIR [параметры]\n"
        "       orvalo --watch INBOX --output-type sqlite --output DB [параметры]\n"
        "       orvalo --watch --config FILE\n"
        "       orvalo --watch-status --state DB | --config FILE\n"
        "\n"
        "Берёт каждый законченный файл из INBOX и каждый, что придёт потом, ровно один раз:\n"
        "преобразует его и перемещает в INBOX/done/ (файл с содержимым уже принятого - в\n"
        "INBOX/duplicates/, неудавшийся - в INBOX/failed/ с NAME.why рядом).\n"
        "\n"
        "  --output-type TYPE  text (по умолчанию), binary, csv, jsonl или sqlite\n"
        "  --output-dir DIR    папка выходных файлов, с именами, как их даёт окно\n"
        "  --output DB         база данных для --output-type sqlite\n"
        "  --state DB          что принято (по умолчанию - база записей, иначе\n"
        "                      orvalo-intake.sqlite в папке выходных файлов)\n"
        "  --input-type TYPE   ebcdic (по умолчанию) или ascii\n"
        "  --check             отчёт проверки каждого файла в --report-dir DIR\n"
        "  --report FORMAT     human (по умолчанию), json или html\n"
        "  --remove-done       удалять принятый файл, а не перемещать его\n"
        "  -j, --jobs N        файлов в работе одновременно (по умолчанию - по числу\n"
        "                      процессоров)\n"
        "  --separator TEXT, --tab, --plain, --tables DIR, --mask-numbers N,\n"
        "  --pseudonymize KEYFILE\n"
        "                      как у --convert\n"
        "  --config FILE       настройки, по одной \"ключ = значение\" в строке (inbox,\n"
        "                      output-dir, ...)\n"
        "  --user NAME         учётная запись, под которой надо работать (для службы)\n"
        "  --metrics FILE      счётчики в текстовом формате Prometheus после каждого файла\n"
        "  --quiet-alarm MIN   предупреждение, когда MIN минут не приходит ни одного файла\n"
        "\n"
        "SIGTERM или SIGINT: файлы в работе заканчиваются, затем приём завершается.\n"
        "Код завершения: 0 после остановки, 1, если продолжать нельзя (входная папка, выход\n"
        "или состояние непригодны или заняты другим приёмом), 2 при неработающих настройках.\n");
}

} // namespace orvalo
