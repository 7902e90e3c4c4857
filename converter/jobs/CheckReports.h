#pragma once

// The reports of `orvalo --check`, all from the same file reports: a human one (a summary line
// per file, its first problems and its dates, a summary over all files), one JSON document for
// scripts, and one self-contained HTML page to open and print. Each file is written as soon as
// it is handed over, so that memory does not grow with the number of files.

#include "FileCheck.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalo {

enum class ReportFormat { Human, Json, Html };

// Problem lines shown per file in the human report.
inline constexpr std::size_t HumanProblemLines = 20;

// The problems a report lists per file: all it shows, never more than are kept.
[[nodiscard]] std::size_t ListedProblems(ReportFormat format);

// What the files reported so far add up to.
struct CheckTotals {
    std::int64_t files = 0;
    std::int64_t records = 0;
    std::int64_t unsound = 0; // read, with a problem
    std::int64_t unread = 0;
    std::int64_t problems = 0;
    std::int64_t repeated = 0; // records found more than once within or across the files

    void Add(const FileReport& file);
    // 0 when every file is sound and no record repeats, 1 when any has a problem or could not
    // be read, or a record repeats.
    [[nodiscard]] int ExitStatus() const { return unsound + unread + repeated == 0 ? 0 : 1; }
};

class CheckReport {
public:
    virtual ~CheckReport() = default;
    // The next file, in the order of the inputs.
    void File(const FileReport& file) {
        totals_.Add(file);
        WriteFile(file);
    }
    // After the last file, when records repeated within or across the files were looked for:
    // "повтор записи" with every place of each, `paths` naming the files by their index.
    void Repeats(const RepeatedRecords& repeats, const std::vector<std::string>& paths) {
        totals_.repeated = repeats.records;
        WriteRepeats(repeats, paths);
    }
    // After the last file (and the repeats).
    virtual void Finish() = 0;
    [[nodiscard]] const CheckTotals& Totals() const { return totals_; }

protected:
    virtual void WriteFile(const FileReport& file) = 0;
    virtual void WriteRepeats(const RepeatedRecords& repeats,
                              const std::vector<std::string>& paths) = 0;
    CheckTotals totals_;
};

// A report on `out` of `fileCount` files.
[[nodiscard]] std::unique_ptr<CheckReport> MakeCheckReport(ReportFormat format, std::ostream& out,
                                                           std::size_t fileCount);

// Pieces the reports share (those of `--diff` too). A file's name, or a message that holds
// one, as UTF-8: bytes that are not UTF-8 and control characters as "\xHH".
[[nodiscard]] std::string ReportPath(std::string_view path);
[[nodiscard]] std::string HtmlText(const std::string& text);
// "8292 байт, блоков 4, записей 136, хвост 100 байт": a file's size, blocks, records (when
// given) and the bytes after its last whole block, each in the form its count takes.
[[nodiscard]] std::string FileCounts(std::int64_t size, std::int64_t blocks, std::int64_t trailing,
                                     std::optional<std::int64_t> records = std::nullopt);
// "Повторы записей: 2 в 5 местах".
[[nodiscard]] std::string RepeatCounts(const RepeatedRecords& repeats);
// A JSON string of any bytes (what is not UTF-8 replaced).
[[nodiscard]] std::string JsonText(const std::string& text);
// A path's JSON members: "path", and "path_bytes" (its bytes in hexadecimal) when it is not
// UTF-8, `separator` between them.
[[nodiscard]] std::string JsonPathMembers(const std::string& path, std::string_view separator);
// A self-contained page's start, its style and its heading `title`; the caller ends it.
void WriteHtmlPageStart(std::ostream& out, const std::string& title);
// Bars as inline SVG, one per label, in a figure captioned `title` (`kind` names it).
using ChartBars = std::vector<std::pair<std::string, std::int64_t>>;
void WriteHtmlBarChart(std::ostream& out, const std::string& kind, const std::string& title,
                       const ChartBars& bars);

// Text taken from a record as a report shows it: code page 1251 as UTF-8, a control or
// unassigned byte as "\x1B", a backslash doubled, so that different bytes never read alike.
[[nodiscard]] std::string ShownRecordText(std::string_view bytes);
void AppendShownRecordText(std::string& out, std::string_view bytes);

} // namespace orvalo
