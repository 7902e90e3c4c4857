/*
 * Runs the command-line mode: arguments become options, options become a plan of input and output
 * pairs, and the plan is carried out by worker threads, except that databases, checks and
 * comparisons are handed to their own writers. Parsing and planning write no output, so a wrong
 * option, an unusable key or a clash between outputs ends the run before any file is converted.
 * The workers share a job index, progress counters and a failure flag, all atomic, and one mutex
 * that keeps their messages whole. A file that fails is reported and counted, and the others go
 * on.
 */
#include "BatchMode.h"

#include "CheckJob.h"
#include "CheckReports.h"
#include "CommandLine.h"
#include "Conversion.h"
#include "DataFiles.h"
#include "DescriptorLimit.h"
#include "DiffReports.h"
#include "FileCheck.h"
#include "FormRules.h"
#include "ProcessResources.h"
#include "SqliteOutput.h"
#include "StagedFile.h"
#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <variant>

namespace orvalo {

namespace {

// Only the text is filled in and the request keeps its default value. The parser returns this at
// the first rule broken, so the user sees one message at a time.
ParsedArguments Error(std::string text) {
    ParsedArguments parsed;
    parsed.error = std::move(text);
    return parsed;
}

// Zero is refused as well as text that is not a number, and so is a value too large for unsigned,
// which the cast below would otherwise cut down to some other number of jobs.
std::optional<unsigned> ReadJobs(const std::string& text) {
    const std::optional<std::size_t> jobs = ReadWholeNumber(text);
    if (!jobs || *jobs == 0 || *jobs > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    return static_cast<unsigned>(*jobs);
}

// The comparison is with the exact text, so a real file named "-" can still be given as "./-".
bool IsStream(const std::string& path) {
    return path == StandardStream;
}

using FileIdentity = std::pair<dev_t, ino_t>;
using OutputKey = std::variant<FileIdentity, std::filesystem::path>;

// The file's identity, when it exists.
std::optional<FileIdentity> Identity(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link and the file it points to give the same pair. Any
    // failure counts as having no identity, a folder that may not be searched as much as a name
    // that does not exist.
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Where a file that does not exist yet would be made: links at its name followed (a dangling
// link makes the file it points to), the folder's spelling made canonical.
std::filesystem::path PathItWouldCreate(const std::string& path) {
    // The links are followed first because weakly_canonical resolves only the part of a path that
    // exists. Two spellings of one future file, such as "out/x.txt" and "out/../out/x.txt", then
    // compare equal in PlanBatch. If the file system reports an error, the path is tidied as text
    // alone.
    const std::filesystem::path target = platform::FollowLinks(path);
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(target, error);
    return error ? target.lexically_normal() : canonical;
}

// Where the overall progress and the reports stand, shared by the jobs.
class BatchProgress {
public:
    // The totals are fixed here and are only shown or compared with, while the counters grow from
    // zero as the workers report.
    BatchProgress(std::size_t files, std::int64_t bytes)
        : files_(files)
        , bytes_(bytes) {}

    // Called from several workers at once without a lock, which is why the counters are atomic.
    void Advance(std::int64_t bytes) { bytesDone_ += bytes; }
    void FileDone() { ++filesDone_; }
    // The progress loop in RunBatch ends on this, so FileDone has to be called once for each
    // planned file, failed ones included.
    [[nodiscard]] bool AllDone() const { return filesDone_.load() >= files_; }

    // "Файлов: 3 из 10, байт: 12582912 из 83886080"
    void Show(std::ostream& err) const {
        // The carriage return without a newline makes each call overwrite the line before it. The
        // counters are read one after another, so the figures may belong to slightly different
        // moments. The caller holds the reporting lock while workers are running.
        err << '\r'
            << platform::Format(platform::Tr("BatchMode", "Файлов: %1 из %2, байт: %3 из %4"),
                                {std::to_string(filesDone_.load()), std::to_string(files_),
                                 std::to_string(bytesDone_.load()), std::to_string(bytes_)})
            << std::flush;
    }

private:
    const std::size_t files_;
    const std::int64_t bytes_;
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::int64_t> bytesDone_{0};
};

using Value = OptionSpec::Value;

// The modes are flags: their inputs are the operands ("--convert=PATH" names one more).
constexpr OptionSpec BatchOptionSpecs[] = {
    {"--help", Value::None, 'h'},
    {"--version"},
    {"--convert", Value::Attached},
    {"--check", Value::Attached},
    {"--diff", Value::Attached},
    {"--new-key", Value::Required},
    {"--output", Value::Required},
    {"--output-dir", Value::Required},
    {"--input-type", Value::Required},
    {"--output-type", Value::Required},
    {"--separator", Value::Required},
    {"--tab"},
    {"--plain"},
    {"--tables", Value::Required},
    {"--jobs", Value::Required, 'j'},
    {"--quiet", Value::None, 'q'},
    {"--replace"},
    {"--report", Value::Required},
    {"--no-duplicates"},
    {"--mask-numbers", Value::Required},
    {"--pseudonymize", Value::Required},
};

// The options that do something only when converting.
constexpr std::string_view ConvertOnly[] = {
    "--output", "--output-dir", "--output-type", "--separator", "--tab", "--plain", "--replace"};

bool Among(std::string_view name, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// A lone "-" is too short to count as an option and an empty argument is passed over, while "--"
// counts. If nothing here matches, the caller opens the window.
bool WantsBatchMode(const std::vector<std::string>& arguments) {
    // Any option, known or not: an unknown one is a usage error, never a file to open.
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.size() > 1 && argument[0] == '-';
    });
}

// One pass over the options stores their values, and the rules on combinations are tested only
// after it, so the order of options on the command line does not matter to them. The tests run
// from the general to the particular and the first that fails decides the message.
ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    BatchOptions& options = parsed.options;
    const ReadArguments read = ReadCommandLine(arguments, BatchOptionSpecs);
    if (!read.error.empty())
        return Error(read.error);
    // --help and --version answer whatever else is given.
    for (const GivenOption& option : read.options) {
        // This comes after the test of read.error, so a command line that could not be read is
        // still an error even with --help in it. If both options are given, the first one wins.
        if (option.name == "--help" || option.name == "--version") {
            parsed.request = option.name == "--help" ? BatchRequest::Help : BatchRequest::Version;
            return parsed;
        }
    }
    bool haveConvert = false;
    bool haveCheck = false;
    bool haveDiff = false;
    bool haveNoDuplicates = false;
    bool haveReport = false;
    bool haveSeparator = false;
    bool haveTab = false;
    std::vector<std::string_view> given;
    // Operands come first, and paths attached to a mode are appended as the loop meets them:
    // "--convert=x y" gives the inputs y, x.
    options.inputs = read.operands;
    for (const GivenOption& option : read.options) {
        const std::string_view name = option.name;
        const std::string value = option.value.value_or("");
        // The names are kept in the order given, so that the later test for options foreign to the
        // mode complains about the first one the user wrote.
        given.push_back(name);
        if (name == "--tab") {
            haveTab = true;
        } else if (name == "--plain") {
            options.formatted = false;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--replace") {
            options.replace = true;
        } else if (name == "--no-duplicates") {
            options.repeats = false;
            haveNoDuplicates = true;
        } else if (name == "--jobs") {
            const std::optional<unsigned> jobs = ReadJobs(value);
            if (!jobs)
                return Error("--jobs takes a whole number of at least 1");
            options.jobs = *jobs;
        } else if (name == "--new-key") {
            options.newKeyFile = value;
        } else if (name == "--mask-numbers") {
            // The value is kept as an optional number, because 0 is a valid choice that keeps no
            // digit and must differ from the option not being given.
            const std::optional<std::size_t> digits = ReadWholeNumber(value);
            if (!digits)
                return Error("--mask-numbers takes the number of digits to keep (0 or more)");
            options.maskDigits = *digits;
        } else if (name == "--pseudonymize") {
            options.keyFile = value;
        } else if (name == "--convert" || name == "--check" || name == "--diff") {
            if (option.value)
                options.inputs.push_back(*option.value);
            (name == "--check" ? haveCheck : name == "--diff" ? haveDiff : haveConvert) = true;
        } else if (name == "--report") {
            const std::optional<ReportFormat> format = ReadReportFormat(value);
            if (!format)
                return Error("--report takes human, json or html");
            options.report = *format;
            haveReport = true;
        } else if (name == "--output") {
            options.output = value;
        } else if (name == "--output-dir") {
            options.outputDir = value;
        } else if (name == "--input-type") {
            const std::optional<std::int32_t> type = ReadInputType(value);
            if (!type)
                return Error("--input-type takes ebcdic or ascii");
            options.inputType = *type;
        } else if (name == "--output-type") {
            // The last --output-type given holds, whichever it is.
            options.outputType = TextOutput;
            // Both fields are reset before the value is looked at. Otherwise "--output-type csv
            // --output-type binary" would end as a binary output with the Csv format left over
            // from the first.
            options.outputFormat = BatchOutput::Lines;
            if (value == "binary")
                options.outputType = BinaryOutput;
            else if (value == "csv")
                options.outputFormat = BatchOutput::Csv;
            else if (value == "jsonl")
                options.outputFormat = BatchOutput::JsonLines;
            else if (value == "sqlite")
                options.outputFormat = BatchOutput::Sqlite;
            else if (value != "text")
                return Error("--output-type takes text, binary, csv, jsonl or sqlite");
        } else if (name == "--separator") {
            // A flag records that the option was given, since the text itself may be empty and
            // cannot tell.
            options.separator = value;
            haveSeparator = true;
        } else {
            // Only --tables is left by now: the other names in BatchOptionSpecs have a branch
            // above or have already returned. A new option without its own branch would end up
            // here and set the tables folder.
            options.tablesFolder = value;
        }
    }
    // This has to come before the tests for a mode and for inputs, which a run that only writes a
    // key would fail.
    if (!options.newKeyFile.empty()) {
        if (haveConvert || haveCheck || haveDiff || !options.inputs.empty())
            return Error("--new-key KEYFILE only writes a key: no inputs");
        parsed.request = BatchRequest::NewKey;
        return parsed;
    }
    // Each flag counts once however often its option is repeated, so "--check a --check b" is one
    // mode with two inputs.
    if (static_cast<int>(haveConvert) + static_cast<int>(haveCheck) + static_cast<int>(haveDiff) >
        1)
        return Error("--convert, --check and --diff exclude each other");
    if (!haveConvert && !haveCheck && !haveDiff)
        return Error("--convert INPUT, --check INPUT or --diff A B is required");
    if (options.inputs.empty())
        return Error(std::string(haveConvert ? "--convert"
                                 : haveCheck ? "--check"
                                             : "--diff") +
                     " needs its inputs");
    options.check = haveCheck;
    options.diff = haveDiff;
    if (!options.newKeyFile.empty()) {
        if (haveConvert || haveCheck || haveDiff || !options.inputs.empty())
            return Error("--new-key KEYFILE only writes a key: no inputs");
        parsed.request = BatchRequest::NewKey;
        return parsed;
    }
    if (haveReport && !haveCheck && !haveDiff)
        return Error("--report goes with --check or --diff");
    // Two of the ConvertOnly options are caught here first, to give a message that says why; the
    // loop below would refuse them in general words.
    if ((haveCheck || haveDiff) && (options.output || options.outputDir))
        return Error(std::string(haveDiff ? "--diff" : "--check") +
                     " writes a report only: no --output or --output-dir");
    if (haveNoDuplicates && !haveCheck)
        return Error("--no-duplicates goes with --check");
    // An option that would do nothing in its mode is a mistake, not a wish to ignore.
    const char* const mode = haveDiff ? "--diff" : "--check";
    // The mode name chosen above is right for both messages, because the first is reached only
    // without --convert and the second only with --diff.
    for (const std::string_view name : given) {
        if (!haveConvert && Among(name, ConvertOnly))
            return Error(std::string(name) + " goes with --convert, not " + mode);
        if (haveDiff && name == "--jobs")
            return Error("--jobs goes with --convert or --check: --diff reads two files");
    }
    if (haveDiff && options.inputs.size() != 2)
        return Error("--diff compares two files: --diff A B");
    if (haveDiff && std::find(options.inputs.begin(), options.inputs.end(), StandardStream) !=
                        options.inputs.end())
        return Error("--diff reads files, not standard input");
    if (options.replace && options.outputFormat != BatchOutput::Sqlite)
        return Error("--replace goes with --output-type sqlite");
    if (std::any_of(options.inputs.begin(), options.inputs.end(),
                    [](const std::string& input) { return input.empty(); }))
        return Error("an input path is empty");
    const bool fromStream = std::find(options.inputs.begin(), options.inputs.end(),
                                      StandardStream) != options.inputs.end();
    if (fromStream && options.inputs.size() > 1)
        return Error("\"-\" (standard input) must be the only input");
    // No output name can be derived from "-", and a folder alone does not supply one, so
    // --output-dir is not enough here. A check writes only its report and needs no name.
    if (fromStream && !options.output && !haveCheck && !haveDiff)
        return Error("reading standard input needs --output");
    // A database takes the records of many inputs, so the rule of a single input for --output does
    // not hold for it. It cannot go to standard output, though.
    const bool sqlite = options.outputFormat == BatchOutput::Sqlite;
    if (options.output && options.inputs.size() > 1 && !sqlite)
        return Error("--output takes a single input; use --output-dir for several");
    if (sqlite && options.output && *options.output == StandardStream)
        return Error("a database cannot be standard output");
    if (options.output && options.outputDir)
        return Error("--output and --output-dir exclude each other");
    if (haveSeparator && haveTab)
        return Error("--separator and --tab exclude each other");
    // Set after the loop and after the exclusion test, so the tab replaces the default separator
    // and never one the user gave.
    if (haveTab)
        options.separator = std::string(1, '\t');
    if (options.maskDigits && options.keyFile)
        return Error("--mask-numbers and --pseudonymize exclude each other");
    // Both are tested as optionals, so "--mask-numbers 0" falls under these rules too.
    if (options.maskDigits || options.keyFile) {
        if (haveDiff)
            return Error("--mask-numbers and --pseudonymize go with --convert or --check");
        if (options.outputType == BinaryOutput)
            return Error("--mask-numbers and --pseudonymize shape text outputs and reports; a "
                         "binary output is a copy of the file, not a view of it");
    }
    // Checks and comparisons leave with this request as well; RunBatch tells them apart by the
    // check and diff flags set above.
    parsed.request = BatchRequest::Convert;
    return parsed;
}

// The text is kept in step with BatchOptionSpecs and the parser by hand: an option added there, or
// a changed default, appears in the help only when it is written here too. It is passed to Tr as a
// single piece, so a change to any line changes the whole text to be translated.
std::string BatchUsage() {
    // The synopsis and the options' names are the same in every language.
    return platform::Tr(
        "BatchMode",
        "Использование: orvalo [FILE]\n"
        "       orvalo --convert INPUT... [--output PATH | --output-dir DIR] [-j N]\n"
        "              [--input-type ebcdic|ascii]\n"
        "              [--output-type text|binary|csv|jsonl|sqlite] [--replace]\n"
        "              [--separator TEXT | --tab] [--plain] [--tables DIR] [--quiet]\n"
        "              [--mask-numbers N | --pseudonymize KEYFILE]\n"
        "       orvalo --check INPUT... [--report human|json|html] [--input-type ebcdic|ascii]\n"
        "              [-j N] [--tables DIR] [--no-duplicates]\n"
        "              [--mask-numbers N | --pseudonymize KEYFILE]\n"
        "       orvalo --diff A B [--report human|json|html] [--input-type ebcdic|ascii]\n"
        "              [--tables DIR]\n"
        "       orvalo --new-key KEYFILE\n"
        "       orvalo --watch INBOX ...   (приём файлов из папки: orvalo --watch --help)\n"
        "\n"
        "Без --convert, --check и --diff открывается окно преобразователя, с FILE в качестве\n"
        "входного файла.\n"
        "\n"
        "  --convert INPUT...   преобразовать каждый INPUT, файл блоков записей по 2048 байт;\n"
        "                       \"-\" (единственный вход) читает стандартный ввод (с --output)\n"
        "  --output PATH        выходной файл единственного входа; \"-\" - стандартный вывод;\n"
        "                       для sqlite - одна база для всех входов\n"
        "                       (по умолчанию: в папке INPUT, имя INPUT до первой\n"
        "                       \".\", затем .txt для текста, .asc для EBCDIC в двоичный\n"
        "                       ASCII, .ebs для ASCII в двоичный EBCDIC, .csv, .jsonl\n"
        "                       или .sqlite)\n"
        "  --output-dir DIR     все выходные файлы в DIR, с такими же именами\n"
        "  -j, --jobs N         преобразовывать до N файлов одновременно (по умолчанию:\n"
        "                       по числу процессоров)\n"
        "  --input-type TYPE    ebcdic (по умолчанию) или ascii\n"
        "  --output-type TYPE   text (по умолчанию), binary (другая кодировка) или\n"
        "                       форматированные поля в виде csv (RFC 4180), jsonl (JSON\n"
        "                       Lines) или sqlite (таблицы files и records)\n"
        "  --replace            sqlite: заменить файл, который уже есть в базе\n"
        "  --separator TEXT     текст между полями строки (по умолчанию \"*\"; может быть\n"
        "                       пустым)\n"
        "  --tab                TAB между полями\n"
        "  --plain              поля как есть, без оформления дат, времени и hex\n"
        "                       (разделитель и --plain влияют только на текстовые строки:\n"
        "                       строки csv, jsonl и sqlite всегда содержат\n"
        "                       форматированные поля)\n"
        "  --tables DIR         папка файлов ebcdic-ascii и ascii-ebcdic\n"
        "                       (по умолчанию: текущая папка, затем установленная\n"
        "                       share/orvalo, затем папка программы)\n"
        "  -q, --quiet          сообщать только об отказах\n"
        "  --check INPUT...     проверить каждый INPUT и вывести отчёт в стандартный вывод:\n"
        "                       счётчики, записи по датам и записи с ошибками\n"
        "  --diff A B           сравнить два файла по записям: по месту (позиции и\n"
        "                       различающиеся поля) и по содержимому (записи одного файла,\n"
        "                       которых нет в другом, где бы они ни стояли); код\n"
        "                       завершения 0, если записи совпадают по месту, 1, если\n"
        "                       различаются, 2, если файл не читается\n"
        "  --no-duplicates      --check: не искать записи, встречающиеся больше одного\n"
        "                       раза в файле или в разных файлах (\"повтор записи\")\n"
        "  --report FORMAT      human (по умолчанию), json или html\n"
        "  --mask-numbers N     текстовые выходы и отчёты проверки: в полях 3 и 4 каждая\n"
        "                       цифра номера после первых N заменяется на \"X\"\n"
        "  --pseudonymize KEYFILE\n"
        "                       текстовые выходы и отчёты проверки: номера полей 3 и 4\n"
        "                       заменяются токенами из стольких же цифр, одинаковыми для\n"
        "                       одного номера при одном ключе и разными для разных номеров\n"
        "                       одной длины (FF1 над AES-256); номерам короче 6 цифр мало\n"
        "                       значений, чтобы скрыться за токеном, им лучше подходит\n"
        "                       --mask-numbers; KEYFILE должен быть доступен только\n"
        "                       владельцу (режим 0600)\n"
        "  --new-key KEYFILE    записать новый случайный ключ (32 байта, режим 0600) в\n"
        "                       KEYFILE, которого ещё не должно быть\n"
        "  --lang ru|en         язык окна, отчётов и сообщений (по умолчанию - язык\n"
        "                       рабочего стола: английский, если он стоит там раньше\n"
        "                       русского, иначе русский)\n"
        "  --help, --version    этот текст; версия\n"
        "\n"
        "Код завершения: 0, если все файлы преобразованы (или исправны), 1, если хотя бы\n"
        "один не преобразован (или с ошибками), 2 при ошибке в аргументах. Ход работы\n"
        "выводится в стандартный поток ошибок, когда это терминал.\n"
        "\n"
        "Примеры:\n"
        "  orvalo --convert /data/in/*.cdr --output-dir /data/out -j 4\n"
        "  orvalo --convert - --output - --output-type binary < day.cdr > day.asc\n"
        "  orvalo --check /data/in/*.cdr --report html > check.html\n"
        "  orvalo --diff day.cdr day-again.cdr\n"
        "  orvalo --convert /data/in/*.cdr --output-type sqlite --output calls.sqlite\n");
}

// Names the output of each input first and then looks for clashes among all of them, without
// opening or creating a file. Every clash is collected rather than only the first, so the user can
// mend them in one go. The answer holds for the moment of the call, since it rests on what exists
// then.
BatchPlan PlanBatch(const BatchOptions& options) {
    const ConversionMode mode = MakeMode(options.inputType, options.outputType);
    // The derived name, with the extension of the output type for the new types.
    const auto derive = [&](const std::string& input) {
        // When no name can be derived, the input's own name is kept. Beside the input that makes
        // the output the same file, which the identity test below refuses.
        std::string name = DeriveBatchOutputName(input, mode).value_or(input);
        static constexpr std::pair<BatchOutput, const char*> Extensions[] = {
            {BatchOutput::Csv, ".csv"},
            {BatchOutput::JsonLines, ".jsonl"},
            {BatchOutput::Sqlite, ".sqlite"}};
        // Only a name ending in ".txt" is changed: "day.txt" with Csv loses its last 4 characters
        // and becomes "day.csv". Plain lines and binary outputs match no entry and keep the
        // derived name.
        for (const auto& [format, extension] : Extensions) {
            if (options.outputFormat == format && name.ends_with(".txt"))
                name = name.substr(0, name.size() - 4) + extension;
        }
        return name;
    };
    BatchPlan plan;
    for (const std::string& input : options.inputs) {
        std::string output;
        if (options.output) {
            output = *options.output;
        } else if (options.outputDir) {
            // Only the last part of the path is used, so "a/day.cdr" and "b/day.cdr" both lead to
            // the same name in the folder. The clash is found below, not hidden by a changed name.
            const std::string name = std::filesystem::path(input).filename().string();
            output = (std::filesystem::path(*options.outputDir) / derive(name)).string();
        } else {
            output = derive(input);
        }
        plan.jobs.push_back({input, output});
    }
    // One database takes many files.
    const bool shared = options.outputFormat == BatchOutput::Sqlite;

    // Outputs are told apart by what they are: an existing file by its identity (a hard link or
    // a link to it is the same file), any other by the path that writing it would create.
    std::map<OutputKey, const BatchJob*> outputs;
    // This list and the map above hold pointers into plan.jobs, so no job may be added from here
    // on: a growing vector would move its elements and leave the pointers dangling.
    std::vector<std::pair<FileIdentity, const BatchJob*>> inputs;
    for (const BatchJob& job : plan.jobs) {
        // Standard input and files that cannot be found have no identity and are left out. A
        // missing input is no reason to refuse the batch; it fails later in its own run.
        if (const auto identity = IsStream(job.input) ? std::nullopt : Identity(job.input))
            inputs.emplace_back(*identity, &job);
    }
    for (const BatchJob& job : plan.jobs) {
        if (IsStream(job.output))
            continue;
        const std::optional<FileIdentity> identity = Identity(job.output);
        // emplace keeps the first job for a key, so when three jobs share an output the second and
        // the third are each refused with the first one's input in the message.
        const auto [at, fresh] = outputs.emplace(
            identity ? OutputKey(*identity) : OutputKey(PathItWouldCreate(job.output)), &job);
        if (!fresh && !shared)
            plan.refusals.push_back("\"" + at->second->input + "\" and \"" + job.input +
                                    "\" would both be written to \"" + job.output + "\"");
        // Each output is held against the inputs of all jobs, not only its own, because writing it
        // could destroy a file another job has yet to read. This applies to a shared database as
        // well. An output that does not exist yet has no identity and cannot be an input.
        for (const auto& [inputIdentity, owner] : inputs) {
            if (identity && inputIdentity == *identity)
                plan.refusals.push_back("the output \"" + job.output + "\" of \"" + job.input +
                                        "\" is the input \"" + owner->input + "\"");
        }
    }
    return plan;
}

int RunChecks(const BatchOptions& options, std::ostream& out, std::ostream& err,
              const BatchContext& context) {
    // A closed standard input matters only when "-" is among the inputs and the context says that
    // it means the stream; other checks run on without it.
    if (context.inputClosed && context.check.dashIsStandardInput &&
        std::find(options.inputs.begin(), options.inputs.end(), StandardStream) !=
            options.inputs.end()) {
        err << "orvalo: standard input is closed\n";
        return ExitFailure;
    }
    return RunCheckJob({options.inputs, options.inputType, options.report, options.repeats,
                        options.privacy, options.jobs},
                       out, err, context.check);
}

// Needs exactly two inputs, which the parser has made sure of. The results are told apart by exit
// code: ExitSuccess for the same, ExitFailure for different, and ExitUsage when the comparison
// could not be made, so that a script never takes an unreadable file for a difference.
int RunDiff(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    DiffReport report;
    try {
        report = DiffFiles(options.inputs[0], options.inputs[1], options.inputType);
    } catch (const std::bad_alloc&) {
        // Running out of memory takes the same way out as a file that cannot be read.
        report.error = OutOfMemoryText();
    }
    if (report.error) {
        err << "orvalo: " << *report.error << '\n';
        return ExitUsage;
    }
    try {
        WriteDiffReport(options.report, out, report);
    } catch (const RecordFileError& error) {
        // The listed differences are read again as they are written.
        out.flush();
        // The flush above puts the part of the report already written ahead of this message when
        // both streams go to the same place.
        err << "orvalo: " << error.what() << '\n';
        return ExitUsage;
    }
    return report.Same() ? ExitSuccess : ExitFailure;
}

// Jobs are grouped by the text of their output, and the groups are handled one after another. With
// --output there is one group of all inputs; with derived names, "day.cdr" and "night.cdr" have a
// database each. One that fails does not stop the next.
int RunDatabases(const BatchOptions& options, const BatchPlan& plan, std::ostream& out,
                 std::ostream& err) {
    // The inputs of each database, in the order given.
    std::vector<std::pair<std::string, std::vector<SqliteInput>>> databases;
    for (const BatchJob& job : plan.jobs) {
        // A linear search over a vector rather than a map, so that the databases keep the order in
        // which they first appear.
        auto at = std::find_if(databases.begin(), databases.end(),
                               [&](const auto& entry) { return entry.first == job.output; });
        if (at == databases.end())
            at = databases.insert(databases.end(), {job.output, {}});
        at->second.push_back({job.input, IsStream(job.input) ? STDIN_FILENO : -1});
    }
    bool anyFailed = false;
    for (const auto& [database, inputs] : databases) {
        WriteRecordDatabase(
            database, inputs, options.inputType, options.replace,
            JobCount(options.jobs, inputs.size(), ReadingDescriptors),
            [&](const SqliteOutcome& outcome) {
                // The flag is a plain bool and the streams are used without a lock, so these
                // callbacks must not be entered by two threads at once.
                if (!outcome.succeeded) {
                    anyFailed = true;
                    err << "orvalo: " << outcome.input << ": " << outcome.failure << '\n';
                    return;
                }
                if (options.quiet)
                    return;
                out << platform::Tr("BatchMode", "Входной файл  ") << outcome.input << '\n'
                    << platform::Tr("BatchMode", "Выходной файл ") << database << '\n'
                    << platform::Tr("BatchMode", "Записей в базе: ") << outcome.records << '\n'
                    << platform::Tr("FormRules", EndOfRunHeading) << ' '
                    << platform::Tr("FormRules", RunSucceededText) << '\n';
            },
            [&err, &database] {
                // endl flushes, so the notice is on the screen before the wait it speaks of. It is
                // written even under --quiet.
                err << "orvalo: \"" << database
                    << "\": " << platform::Tr("BatchMode", "ожидание базы данных…") << std::endl;
            },
            options.privacy);
    }
    return anyFailed ? ExitFailure : ExitSuccess;
}

// Expects options that ParseBatchArguments has accepted. The order is deliberate: key, tables, the
// modes without outputs, the plan and its refusals, and only then the writing. The steps before
// the writing stop the whole run, whereas a failure after that belongs to one file.
int RunBatch(const BatchOptions& given, std::ostream& out, std::ostream& err,
             const BatchContext& context) {
    // The key is read before any table or output is opened: a key that cannot be used stops
    // the run before it has written anything.
    BatchOptions options = given;
    // The privacy setting is made here rather than in the parser because it may need the key file.
    // The copy of the options exists to hold it, and checks, databases and conversions all read it
    // from there.
    try {
        if (options.keyFile)
            options.privacy = NumberPrivacy::Tokenize(ReadKeyFile(*options.keyFile));
        else if (options.maskDigits)
            options.privacy = NumberPrivacy::Mask(*options.maskDigits);
    } catch (const KeyFileError& error) {
        err << "orvalo: " << error.what() << '\n';
        return ExitUsage;
    }
    const bool showProgress = context.showProgress;
    const ConversionMode mode = MakeMode(options.inputType, options.outputType);
    // Modes for which TableForMode gives no table run without the table files being looked for.
    // The tables are loaded once here, before any worker starts.
    if (TableForMode(mode) != nullptr) {
        try {
            LoadTranslationTables(
                !options.tablesFolder.empty()
                    ? std::filesystem::path(options.tablesFolder)
                    : FindDataFolder(DataFolders(ProgramFolder()), EbcdicToAsciiFileName));
        } catch (const FileError& error) {
            err << "orvalo: " << error.what() << '\n';
            // For a comparison ExitFailure means that the files differ, so a failure to load the
            // tables has to return the other code.
            return options.diff ? ExitUsage : ExitFailure;
        }
    }
    if (options.check)
        return RunChecks(options, out, err, context);
    if (options.diff)
        return RunDiff(options, out, err);
    const BatchPlan plan = PlanBatch(options);
    // Asks the plan rather than the options, so a closed stream stops only a run that would use
    // it.
    const auto usesStream = [&plan](bool input) {
        return std::any_of(plan.jobs.begin(), plan.jobs.end(), [input](const BatchJob& job) {
            return IsStream(input ? job.input : job.output);
        });
    };
    if (context.inputClosed && usesStream(true)) {
        err << "orvalo: standard input is closed\n";
        return ExitFailure;
    }
    if (context.outputClosed && usesStream(false)) {
        err << "orvalo: standard output is closed\n";
        return ExitFailure;
    }
    // One refusal stops the whole batch, including the jobs that have no clash.
    if (!plan.refusals.empty()) {
        for (const std::string& refusal : plan.refusals)
            err << "orvalo: " << refusal << '\n';
        return ExitFailure;
    }
    if (options.outputFormat == BatchOutput::Sqlite)
        return RunDatabases(options, plan, out, err);

    // A file that stat cannot read adds nothing to the total and reports its failure later.
    // Standard input has no size known beforehand, so its total stays 0 while the bytes done grow.
    std::int64_t totalBytes = 0;
    for (const BatchJob& job : plan.jobs) {
        struct stat info {};
        if (!IsStream(job.input) && ::stat(job.input.c_str(), &info) == 0)
            totalBytes += info.st_size;
    }
    BatchProgress progress(plan.jobs.size(), totalBytes);
    // Guards both output streams while the workers run: each message and each progress line is
    // written whole under this lock.
    std::mutex reporting;
    std::atomic<bool> anyFailed{false};
    // The carriage return moves to the start of the progress line, so that the message is written
    // over it. Failures are reported under --quiet too.
    const auto fail = [&](const BatchJob& job, const std::string& reason) {
        anyFailed = true;
        const std::lock_guard lock(reporting);
        err << (showProgress ? "\r" : "") << "orvalo: " << job.input << ": " << reason << '\n';
    };

    const unsigned processors = platform::UsableProcessors();
    const std::size_t workers =
        JobCount(options.jobs, plan.jobs.size(), ConversionDescriptors, ConversionMemory);
    RetryAloneWhenOutOfMemory gate;
    // One file's run, the same as a single conversion; its failure touches no other file.
    const auto convert = [&](const BatchJob& job) {
        // For standard input the facts keep their initial values, since a stream cannot be
        // measured before it is read.
        FileFacts facts;
        if (!IsStream(job.input)) {
            try {
                facts = ReadFileFacts(job.input);
            } catch (const FileError& error) {
                fail(job, error.what());
                return;
            }
        }
        ConversionSettings settings;
        settings.inputPath = job.input;
        settings.outputPath = job.output;
        settings.mode = mode;
        settings.blockCount = facts.blockCount;
        settings.stageOutput = true;
        // A single file may write on a second processor while it formats; a batch keeps to
        // the jobs it was given (-j 1: one thread).
        settings.overlapWrites = plan.jobs.size() == 1 && processors > 1;
        if (IsStream(job.input))
            settings.inputFd = STDIN_FILENO;
        if (IsStream(job.output))
            settings.outputFd = STDOUT_FILENO;
        // Lines is the remainder of the choice and also covers binary outputs; databases have
        // already returned above.
        SetTextOutput(settings,
                      options.outputFormat == BatchOutput::Csv         ? RecordFormat::Csv
                      : options.outputFormat == BatchOutput::JsonLines ? RecordFormat::JsonLines
                                                                       : RecordFormat::Lines,
                      options.separator, options.formatted, options.privacy);
        ConversionHooks hooks;
        // Runs on whichever thread does the conversion and takes no lock, as it only adds to an
        // atomic counter.
        hooks.advanced = [&progress](std::int64_t bytes) {
            progress.Advance(bytes);
        };
        ConversionResult result;
        try {
            // The gate is one object shared by all workers, so every conversion has to go through
            // it. A bad_alloc that still comes out is made this file's failure, and the worker
            // goes on to its next file.
            result = gate.Run([&] { return RunConversion(settings, hooks); });
        } catch (const std::bad_alloc&) {
            result.succeeded = false;
            result.failure = OutOfMemoryText();
        }
        if (!result.succeeded) {
            fail(job, result.failure);
            return;
        }
        if (options.quiet)
            return;
        // Held to the end of the report, so the lines about two files finished together do not
        // mix.
        const std::lock_guard lock(reporting);
        // Nothing but the output goes to standard output when it is the output.
        std::ostream& report = IsStream(job.output) ? err : out;
        report << (showProgress ? "\r" : "") << platform::Tr("BatchMode", "Входной файл  ")
               << job.input << '\n';
        if (!IsStream(job.input))
            report << FileSizeText(facts) << '\n' << RecordInfoText(facts) << '\n';
        report << platform::Tr("BatchMode", "Выходной файл ") << job.output << '\n'
               << platform::Tr("FormRules", EndOfRunHeading) << ' '
               << platform::Tr("FormRules", RunSucceededText) << '\n';
    };

    // The workers draw indices from this counter, and the atomic increment gives each index to one
    // worker only. With 3 jobs and 2 workers, 0, 1 and 2 are converted, and drawing 3 and 4 ends
    // the two loops. A worker with short files simply takes more of them.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < plan.jobs.size();) {
            convert(plan.jobs[i]);
            // Counted after a failure too, since convert returns normally then; without it the
            // progress loop would never see the batch as done.
            progress.FileDone();
        }
    };
    // The lambdas use locals of this function by reference, so the workers have to be finished
    // when this call returns. Without progress to show, the loop ends at once.
    RunOnThreads(workers, work, [&] {
        while (showProgress && !progress.AllDone()) {
            {
                // The inner braces release the lock before the sleep; held through it, the lock
                // would keep workers from reporting for 200 milliseconds at a time.
                const std::lock_guard lock(reporting);
                progress.Show(err);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The loop can end before it has shown the last file, so the final figures are written once
    // more and the line is closed.
    if (showProgress) {
        progress.Show(err);
        err << '\n';
    }
    return anyFailed ? ExitFailure : ExitSuccess;
}

// Help and version go to the output stream and succeed, while errors go to the error stream. A
// bad_alloc not caught on the way passes through to the caller.
int BatchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
              const BatchContext& context) {
    const ParsedArguments parsed = ParseBatchArguments(arguments);
    switch (parsed.request) {
    case BatchRequest::Help:
        out << BatchUsage();
        return ExitSuccess;
    case BatchRequest::Version:
        out << "Orvalo " << ApplicationVersion << '\n';
        return ExitSuccess;
    case BatchRequest::Error:
        err << "orvalo: " << parsed.error << "\n"
            << "Try 'orvalo --help'.\n";
        return ExitUsage;
    case BatchRequest::NewKey:
        try {
            WriteNewKeyFile(parsed.options.newKeyFile);
        } catch (const KeyFileError& error) {
            err << "orvalo: " << error.what() << '\n';
            // A key file that cannot be written gives the same code as one that cannot be read in
            // RunBatch.
            return ExitUsage;
        }
        return ExitSuccess;
    case BatchRequest::Convert:
        break;
    }
    return RunBatch(parsed.options, out, err, context);
}

} // namespace orvalo
