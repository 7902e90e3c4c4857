/*
 * Turns the command line into one conversion and an exit status. BatchMain parses the arguments
 * first; help, version and usage errors end there, and only a conversion request goes on to
 * RunBatch. RunBatch loads the translation tables if the mode needs them, reads the facts of the
 * input, fills in the settings and runs the conversion. Results go to one stream, errors and
 * progress to the other, so the two can be redirected apart.
 */
#include "BatchMode.h"

#include "Conversion.h"
#include "DataFiles.h"
#include "FormRules.h"

#include <algorithm>
#include <ostream>

namespace orvalo {

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
// Differs from ExitFailure so that a script can tell a mistaken command line from a conversion
// that failed.
constexpr int ExitUsage = 2;

// The character after the name must be "=", so "--output-type=text" is not taken for "--output",
// with which it begins.
bool IsFlag(const std::string& argument, std::string_view name) {
    return argument == name || (argument.size() > name.size() && argument.starts_with(name) &&
                                argument[name.size()] == '=');
}

// Walks the arguments with one index and holds only a reference to the vector, which must outlive
// it. Current and Value may be called only while AtEnd is false.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments)
        : arguments_(arguments) {}

    [[nodiscard]] bool AtEnd() const { return index_ >= arguments_.size(); }
    [[nodiscard]] const std::string& Current() const { return arguments_[index_]; }
    void Next() { ++index_; }

    // The value of the current option, from "--name=value" or the following argument.
    std::optional<std::string> Value(std::string_view name) {
        const std::string& argument = arguments_[index_];
        // IsFlag has matched, so an argument longer than the name has "=" next: "--separator="
        // yields an empty value, not a missing one.
        if (argument.size() > name.size())
            return argument.substr(name.size() + 1);
        if (index_ + 1 >= arguments_.size())
            return std::nullopt;
        // Steps onto the value, so that the loop's Next then passes it. The value is taken
        // whatever it looks like, even if it begins with "--".
        return arguments_[++index_];
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
};

// Starts from a fresh result, so options read before the mistake are dropped; request keeps its
// initial value, BatchRequest::Error.
ParsedArguments Error(std::string text) {
    ParsedArguments parsed;
    parsed.error = std::move(text);
    return parsed;
}

} // namespace

// Of the arguments with a single dash only "-h" counts, and an empty list gives false.
bool WantsBatchMode(const std::vector<std::string>& arguments) {
    // Any long option, known or not: an unknown one is a usage error, never a file to open.
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.starts_with("--") || argument == "-h";
    });
}

// Goes from left to right: the first mistake, help or version request ends the parse, and of a
// repeated option the last value stands.
ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    BatchOptions& options = parsed.options;
    bool haveInput = false;
    // Kept apart from the value, because the default "*" and an empty text are both valid
    // separators and would not show whether the option was given.
    bool haveSeparator = false;
    bool haveTab = false;
    for (ArgumentReader reader(arguments); !reader.AtEnd(); reader.Next()) {
        const std::string& argument = reader.Current();
        if (argument == "--help" || argument == "-h") {
            parsed.request = BatchRequest::Help;
            return parsed;
        }
        if (argument == "--version") {
            parsed.request = BatchRequest::Version;
            return parsed;
        }
        if (argument == "--tab") {
            haveTab = true;
            continue;
        }
        if (argument == "--plain") {
            options.formatted = false;
            continue;
        }
        static constexpr std::string_view Named[] = {"--convert",     "--output",    "--input-type",
                                                     "--output-type", "--separator", "--tables"};
        std::string_view name;
        // At most one candidate can match, so going on after a match changes nothing.
        for (std::string_view candidate : Named) {
            if (IsFlag(argument, candidate))
                name = candidate;
        }
        // Also catches a bare file name and a switch given a value, such as "--tab=1".
        if (name.empty())
            return Error("unknown argument \"" + argument + "\"");
        const std::optional<std::string> value = reader.Value(name);
        if (!value)
            return Error(std::string(name) + " needs a value");

        if (name == "--convert") {
            options.input = *value;
            haveInput = true;
        } else if (name == "--output") {
            options.output = *value;
        } else if (name == "--input-type") {
            if (*value == "ebcdic")
                options.inputType = AlcatelEbcdic;
            else if (*value == "ascii")
                options.inputType = AlcatelAscii;
            else
                return Error("--input-type takes ebcdic or ascii");
        } else if (name == "--output-type") {
            if (*value == "text")
                options.outputType = TextOutput;
            else if (*value == "binary")
                options.outputType = BinaryOutput;
            else
                return Error("--output-type takes text or binary");
        } else if (name == "--separator") {
            options.separator = *value;
            haveSeparator = true;
        } else {
            options.tablesFolder = *value;
        }
    }
    // These checks wait for the end of the loop because the options may come in any order.
    if (!haveInput)
        return Error("--convert INPUT is required");
    // "--convert=" counts as given but leaves the path empty.
    if (options.input.empty())
        return Error("the input path is empty");
    if (haveSeparator && haveTab)
        return Error("--separator and --tab exclude each other");
    if (haveTab)
        options.separator = std::string(1, '\t');
    parsed.request = BatchRequest::Convert;
    return parsed;
}

std::string BatchUsage() {
    return "Usage: orvalo [FILE]\n"
           "       orvalo --convert INPUT [--output PATH] [--input-type ebcdic|ascii]\n"
           "              [--output-type text|binary] [--separator TEXT | --tab] [--plain]\n"
           "              [--tables DIR]\n"
           "\n"
           "Without --convert the converter window opens, with FILE chosen as input.\n"
           "\n"
           "  --convert INPUT      convert INPUT, a file of 2048-byte call-record blocks\n"
           "  --output PATH        output file (default: in INPUT's folder, INPUT's name up\n"
           "                       to its first \".\", then .txt for text, .asc for\n"
           "                       EBCDIC to binary ASCII, .ebs for ASCII to binary EBCDIC)\n"
           "  --input-type TYPE    ebcdic (default) or ascii\n"
           "  --output-type TYPE   text (default) or binary (the other character set)\n"
           "  --separator TEXT     text between fields of a line (default \"*\"; may be empty)\n"
           "  --tab                a TAB between fields\n"
           "  --plain              fields as they stand, without date, time and hex notation\n"
           "  --tables DIR         folder of the files ebcdic-ascii and ascii-ebcdic\n"
           "                       (default: the current directory, else the installed\n"
           "                       share/orvalo, else the program's folder)\n"
           "  --help, --version    this text; the version\n";
}

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
    const ConversionMode mode = MakeMode(options.inputType, options.outputType);
    // A mode without a table skips the loading, so missing table files cannot stop it.
    if (TableForMode(mode) != nullptr) {
        // A folder given with --tables is used as it is; the search through the data folders runs
        // only without one.
        try {
            LoadTranslationTables(
                !options.tablesFolder.empty()
                    ? std::filesystem::path(options.tablesFolder)
                    : FindDataFolder(DataFolders(ProgramFolder()), EbcdicToAsciiFileName));
        } catch (const FileError& error) {
            err << "orvalo: " << error.what() << '\n';
            return ExitFailure;
        }
    }
    FileFacts facts;
    // The settings need the block count found here, and an input that fails here ends the run
    // before RunConversion starts.
    try {
        facts = ReadFileFacts(options.input);
    } catch (const FileError& error) {
        err << "orvalo: " << error.what() << '\n';
        return ExitFailure;
    }

    ConversionSettings settings;
    settings.inputPath = options.input;
    settings.outputPath =
        options.output.value_or(DeriveBatchOutputName(options.input, mode).value());
    settings.mode = mode;
    settings.blockCount = facts.blockCount;
    // In binary modes the separator and formatting options are not passed on, so giving them
    // changes nothing.
    if (IsTextMode(mode)) {
        settings.separator = options.separator;
        settings.formatted = options.formatted;
    }

    ConversionHooks hooks;
    if (showProgress) {
        // The carriage return makes each percentage overwrite the one before, and the flush shows
        // it although no newline follows.
        hooks.progress = [&err](int percent) {
            err << "\rПреобразование: " << percent << " %" << std::flush;
        };
    }
    const ConversionResult result = RunConversion(settings, hooks);
    // Ends the progress line, so that a failure text starts on a line of its own.
    if (showProgress)
        err << '\n';
    if (!result.succeeded) {
        err << "orvalo: " << result.failure << '\n';
        return ExitFailure;
    }
    out << "Входной файл  " << settings.inputPath << '\n'
        << FileSizeText(facts) << '\n'
        << RecordInfoText(facts) << '\n'
        << "Выходной файл " << settings.outputPath << '\n'
        << EndOfRunHeading << ' ' << RunSucceededText << '\n';
    return ExitSuccess;
}

int BatchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              bool showProgress) {
    const ParsedArguments parsed = ParseBatchArguments(arguments);
    switch (parsed.request) {
    case BatchRequest::Help:
        out << BatchUsage();
        return ExitSuccess;
    case BatchRequest::Version:
        out << "orvalo " << ApplicationVersion << '\n';
        return ExitSuccess;
    case BatchRequest::Error:
        err << "orvalo: " << parsed.error << "\n"
            << "Try 'orvalo --help'.\n";
        return ExitUsage;
    case BatchRequest::Convert:
        break;
    }
    return RunBatch(parsed.options, out, err, showProgress);
}

} // namespace orvalo
