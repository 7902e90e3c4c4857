/*
 * Turns the results of a check into lines for a reader, a JSON document or an HTML page.
 * MakeCheckReport picks the class, which is then given the files, the repeats if they were looked
 * for, and Finish last; the JSON punctuation and the HTML spool both rest on that order. The text
 * and JSON reports go out through TextOut's buffer as they grow, while the HTML sections wait in a
 * temporary file until the summary above them can be written. In all three, AppendShownRecordText
 * makes record bytes printable UTF-8.
 */
#include "CheckReports.h"

#include "CodePages.h"
#include "DescriptorOutput.h"
#include "PlainTranslation.h"
#include "RecordRows.h"
#include "UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace orvalo {

namespace {

using platform::Format;
using platform::Tr;

// Four characters for any byte, the high half first: 0x1F gives "\x1F". The array has no
// terminating zero, so its size is the length to append.
void AppendEscape(std::string& out, std::uint8_t byte) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char text[] = {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
    out.append(text, sizeof text);
}

// The length of the well-formed UTF-8 character at `at`, or 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    // Past the end it gives 0, which is below every range asked of a following byte, so a
    // character cut off by the end of the text counts as malformed. `at` itself must be inside the
    // text, or the 0 would pass for a character of length 1.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<std::uint8_t>(text[at + i]) : 0;
    };
    const std::uint8_t lead = byte(0);
    const auto follows = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start a two-byte form of an ASCII
    // character.
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would spell a character that fits in two bytes;
        // after 0xED one above 0x9F would spell a surrogate, U+D800 to U+DFFF. UTF-8 forbids both.
        const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same for four bytes: after 0xF0 the second byte starts at 0x90, since less would fit
        // in three bytes, and after 0xF4 it ends at 0x8F, since U+10FFFF is the last character.
        const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    // A following byte without a lead (0x80 to 0xBF), 0xC0, 0xC1 and 0xF5 upwards end here.
    return 0;
}

// Steps from character to character and stops at the first malformed one. Empty text is UTF-8.
bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// A file's name (or a message that holds one) as UTF-8 text: a byte that is not part of a
// UTF-8 character, and a control character, as "\xHH".
std::string ShownPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = Utf8Length(path, at);
        const auto byte = static_cast<std::uint8_t>(path[at]);
        // A multi-byte character starts at 0xC2 or above, so the control tests only ever match
        // single bytes. On a malformed sequence one byte is escaped and the scan resumes at the
        // next: E2 82 41 comes out as "\xE2\x82A".
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, byte);
            ++at;
        } else {
            out.append(path.substr(at, length));
            at += length;
        }
    }
    return out;
}

// Record 0 stands for the block's header, which has no field to name. Field 0 means that the
// problem is not tied to one field, and the field part is then left off.
std::string Where(const CheckProblem& problem) {
    const std::string block = std::to_string(problem.block);
    const std::string offset = std::to_string(problem.offset);
    if (problem.record == 0)
        return Format(Tr("Reports", "блок %1, заголовок, смещение %2"), {block, offset});
    std::string text = Format(Tr("Reports", "блок %1, запись %2, смещение %3"),
                              {block, std::to_string(problem.record), offset});
    if (problem.field > 0)
        text += Format(Tr("Reports", ", поле %1"), {std::to_string(problem.field)});
    return text;
}

// "FILE: блок 1, запись 3, смещение 128"
std::string RepeatPlace(const RepeatedRecord::Place& place, const std::vector<std::string>& paths) {
    // `place.file` is an index, so `paths` must be the same list, in the same order, that was
    // searched for the repeats.
    return ShownPath(paths[place.file]) + ": " +
           Format(Tr("Reports", "блок %1, запись %2, смещение %3"),
                  {std::to_string(place.block), std::to_string(place.record),
                   std::to_string(place.offset)});
}

// One pass over the characters, so the "&" of a replacement is never escaped again. The apostrophe
// stays as it is, which is enough for element text and for attributes in double quotes, the only
// ones written here. The bytes of a multi-byte UTF-8 character match no case and pass through.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The longest 64-bit number, "-9223372036854775808", has 20 characters, so the 24 always suffice
// and the error code of to_chars need not be looked at.
void AppendNumber(std::string& out, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// Text for a stream, gathered in a buffer and handed over in large pieces: a report of a
// damaged file has a line or a key for every record.
class TextOut {
public:
    // Keeps a reference only: the stream must outlive this object, whose destructor still writes
    // to it.
    explicit TextOut(std::ostream& out)
        : out_(out) {}
    // A copy would hold the same unwritten text and write it a second time when destroyed.
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    // Text still waiting reaches the stream even when a report is dropped before its Finish.
    ~TextOut() { Flush(); }

    TextOut& operator<<(std::string_view text) {
        buffer_.append(text);
        // Tested after the append, so one text is never split between two writes, and the buffer
        // may grow past Piece by the length of the last text.
        if (buffer_.size() >= Piece)
            Flush();
        return *this;
    }
    TextOut& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TextOut& operator<<(std::int64_t number) {
        return Put([number](std::string& text) { AppendNumber(text, number); });
    }
    // Without overloads of their own, `int` and `std::size_t` arguments would be ambiguous between
    // the character and the 64-bit number.
    TextOut& operator<<(int number) { return *this << static_cast<std::int64_t>(number); }
    TextOut& operator<<(std::size_t number) { return *this << static_cast<std::int64_t>(number); }
    // Lets `write` add to the buffer itself, for text made a piece at a time.
    template <typename Write>
    TextOut& Put(Write&& write) {
        write(buffer_);
        if (buffer_.size() >= Piece)
            Flush();
        return *this;
    }

    void Flush() {
        // Clearing keeps the string's memory in the usual libraries, so later pieces need no new
        // allocation.
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    // 65536 bytes.
    static constexpr std::size_t Piece = std::size_t{1} << 16;
    std::ostream& out_;
    std::string buffer_;
};

// ---- Human ----

class HumanReport final : public CheckReport {
public:
    explicit HumanReport(std::ostream& out)
        : out_(out) {}

    // One line of counts, then the first problems, then the dates, indented under it. A file with
    // an error has that single line, as its counts say nothing.
    void WriteFile(const FileReport& file) override {
        if (file.error) {
            out_ << Format(Tr("Reports", "%1: ошибка: %2"), {file.path, *file.error}) << '\n';
            return;
        }
        out_ << file.path << ": "
             << FileCounts(file.size, file.blocks, file.trailingBytes, file.records) << ", "
             << Tr("Reports", "пропущено %n", nullptr, file.leftOut) << ", "
             << Tr("Reports", "пустых %n", nullptr, file.empty) << ", "
             << Tr("Reports", "ошибок %n", nullptr, file.problemCount) << '\n';
        // `problems` may hold fewer entries than `problemCount` says, so the rest is worked out
        // from the count: with 10 problems counted and 3 shown, the last line speaks of 7 more.
        const std::size_t shown = std::min(file.problems.size(), HumanProblemLines);
        for (std::size_t i = 0; i < shown; ++i)
            out_ << "  " << Where(file.problems[i]) << ": " << file.problems[i].reason << '\n';
        if (file.problemCount > static_cast<std::int64_t>(shown))
            out_ << "  "
                 << Format(Tr("Reports", "… и ещё %1"),
                           {std::to_string(file.problemCount - static_cast<std::int64_t>(shown))})
                 << '\n';
        if (!file.dates.empty()) {
            out_ << "  " << Tr("Reports", "даты:");
            // A space before the first date, a comma before each later one.
            const char* separator = " ";
            for (const DateCount& date : file.dates) {
                // Builds the entry directly in the output buffer, which spares a temporary string
                // for each date; a damaged file can have very many.
                out_.Put([&](std::string& line) {
                    line += separator;
                    AppendShownRecordText(line, date.Text());
                    line += " — ";
                    AppendNumber(line, date.records);
                });
                separator = ", ";
            }
            out_ << '\n';
        }
    }

    // Each listed record gets a heading line with its places below it. Nothing at all is written
    // when no record repeats.
    void WriteRepeats(const RepeatedRecords& repeats,
                      const std::vector<std::string>& paths) override {
        if (repeats.records == 0)
            return;
        out_ << RepeatCounts(repeats) << '\n';
        const std::string repeat = Tr("Reports", "повтор записи");
        for (const RepeatedRecord& record : repeats.listed) {
            out_.Put([&](std::string& line) {
                line += "  " + repeat + " ";
                AppendShownRecordText(line, record.bytes);
                line += ":\n";
            });
            for (const RepeatedRecord::Place& place : record.places)
                out_ << "    " << RepeatPlace(place, paths) << '\n';
        }
        // Counts records, not places: with 50 repeated records of which 20 are listed, 30 more are
        // announced.
        if (repeats.Cut())
            out_ << "  "
                 << Format(Tr("Reports", "… и ещё %1"),
                           {std::to_string(repeats.records -
                                           static_cast<std::int64_t>(repeats.listed.size()))})
                 << '\n';
    }

    void Finish() override {
        out_ << Tr("Reports", "Итого:") << ' ' << Tr("Reports", "файлов %n", nullptr, totals_.files)
             << ", " << Tr("Reports", "записей %n", nullptr, totals_.records) << ", "
             << Tr("Reports", "с ошибками %n", nullptr, totals_.unsound) << ", "
             << Tr("Reports", "не прочитано %n", nullptr, totals_.unread) << ", "
             << Tr("Reports", "ошибок %n", nullptr, totals_.problems);
        // Left out when zero, so a run that did not look for repeats does not claim to have found
        // none.
        if (totals_.repeated > 0)
            out_ << ", " << Tr("Reports", "повторов записей %n", nullptr, totals_.repeated);
        out_ << '\n';
        // Hands the rest of the buffer to the stream; the caller's own flush of the stream can
        // reach only what has left this buffer.
        out_.Flush();
    }

private:
    TextOut out_;
};

// ---- JSON ----

// A JSON string; bytes that are not UTF-8 are replaced (the name's own bytes go beside it).
std::string JsonString(const std::string& text) {
    // The result has its quotes already. -1 keeps it on one line, `false` leaves non-ASCII
    // characters unescaped, and the `replace` handler puts U+FFFD where dump would otherwise throw
    // on malformed UTF-8.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON string of text that is UTF-8 already (our own texts, record texts as shown).
void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Two lowercase digits a byte, with no separators. The casts come before the shift, as a negative
// `char` would give a negative index.
std::string HexBytes(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += Digits[static_cast<std::uint8_t>(c) >> 4];
        hex += Digits[static_cast<std::uint8_t>(c) & 0xF];
    }
    return hex;
}

// Written by hand, a file at a time: the document of many files never exists in memory.
class JsonReport final : public CheckReport {
public:
    explicit JsonReport(std::ostream& out)
        : out_(out) {
        // Opens the object and its "files" array at once. Neither is closed until WriteRepeats or
        // Finish, so the text is valid JSON only after Finish.
        out_ << "{\n  \"files\": [";
    }

    void WriteFile(const FileReport& file) override {
        // The comma goes before an entry, not after it, because nobody knows yet whether another
        // file follows.
        out_ << (first_ ? "\n" : ",\n") << "    {\n      "
             << JsonPathMembers(file.path, ",\n      ");
        first_ = false;
        // An unread file is an object with its path and "error" only; a reader of the JSON must
        // not expect the counts there.
        if (file.error) {
            out_ << ",\n      \"error\": " << JsonString(*file.error) << "\n    }";
            return;
        }
        const std::pair<const char*, std::int64_t> counts[] = {
            {"size", file.size},        {"blocks", file.blocks},
            {"records", file.records},  {"trailing_bytes", file.trailingBytes},
            {"left_out", file.leftOut}, {"empty", file.empty}};
        for (const auto& [name, value] : counts)
            out_ << ",\n      \"" << name << "\": " << value;
        out_ << ",\n      \"dates\": {";
        const char* separator = "\n        ";
        // One string reused for all dates. The text is shown first and quoted for JSON second, so
        // the backslash of an escape is doubled: byte 0x07 becomes "\\x07" in the document and
        // reads back as "\x07".
        std::string shown;
        for (const DateCount& date : file.dates) {
            shown.clear();
            AppendShownRecordText(shown, date.Text());
            out_.Put([&](std::string& line) {
                line += separator;
                AppendJsonString(line, shown);
                line += ": ";
                AppendNumber(line, date.records);
            });
            separator = ",\n        ";
        }
        // An empty object closes on the same line, a filled one on a line of its own. The arrays
        // below follow the same pattern.
        out_ << (file.dates.empty() ? "}" : "\n      }");
        // "problem_count" is the full count, while the "problems" array may be shorter;
        // "problems_cut" tells a reader which of the two cases it has.
        out_ << ",\n      \"problem_count\": " << file.problemCount
             << ",\n      \"problems_cut\": " << (file.ProblemsCut() ? "true" : "false")
             << ",\n      \"problems\": [";
        separator = "\n        ";
        std::string reason;
        for (const CheckProblem& problem : file.problems) {
            reason.clear();
            AppendJsonString(reason, problem.reason);
            out_ << separator << "{\"block\": " << problem.block
                 << ", \"record\": " << problem.record << ", \"offset\": " << problem.offset
                 << ", \"field\": " << problem.field << ", \"reason\": " << reason << '}';
            separator = ",\n        ";
        }
        out_ << (file.problems.empty() ? "]" : "\n      ]") << "\n    }";
    }

    void WriteRepeats(const RepeatedRecords& repeats,
                      const std::vector<std::string>& paths) override {
        // Closes the "files" array, opens "repeats" and leaves it open for Finish. It therefore
        // has to come after the last file, and at most once. Unlike the other reports it writes
        // its members for zero repeats too.
        out_ << (first_ ? "]" : "\n  ]") << ",\n  \"repeated_records\": " << repeats.records
             << ",\n  \"repeats\": [";
        // From here `first_` speaks of the "repeats" array, no longer of "files".
        first_ = true;
        for (const RepeatedRecord& record : repeats.listed) {
            out_.Put([&](std::string& line) {
                line += first_ ? "\n    {\"record\": " : ",\n    {\"record\": ";
                AppendJsonString(line, ShownRecordText(record.bytes));
                line += ", \"places\": [";
            });
            const char* separator = "";
            for (const RepeatedRecord::Place& place : record.places) {
                out_ << separator << "{\"path\": " << JsonString(paths[place.file])
                     << ", \"block\": " << place.block << ", \"record\": " << place.record
                     << ", \"offset\": " << place.offset << '}';
                separator = ", ";
            }
            out_ << "]}";
            first_ = false;
        }
    }

    void Finish() override {
        // Closes whichever array is open: "repeats" after WriteRepeats, else "files", and the
        // document then has no members about repeats. `first_` belongs to that same array, so the
        // bracket fits either way.
        out_ << (first_ ? "]" : "\n  ]") << ",\n  \"problems\": " << totals_.problems << "\n}\n";
        out_.Flush();
    }

private:
    TextOut out_;
    // Whether the array now open is still empty; it chooses commas and the place of the closing
    // bracket.
    bool first_ = true;
};

// ---- HTML ----

using Bars = ChartBars;

// Bars as inline SVG at their natural size (a unit a pixel, so labels keep their size), scaled
// to `most`, each `slot` pixels wide.
void WriteBars(std::ostream& out, const std::string& title, const Bars& bars, std::int64_t most,
               int slot) {
    constexpr int Height = 160;
    constexpr int Top = 34; // room for a count written upwards
    constexpr int Bottom = 24;
    // An empty chart is still one slot wide, and 4 pixels are left free at each side: three bars
    // of 38 make 3 * 38 + 8 = 122.
    const int width = std::max<int>(1, static_cast<int>(bars.size())) * slot + 8;
    const int height = Height + Top + Bottom;
    out << "<div class=\"plot\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width
        << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height
        << "\" role=\"img\" aria-label=\"" << Escaped(title) << "\">\n";
    int x = 4;
    for (const auto& [label, count] : bars) {
        // Multiplied before it is divided, or every bar but the highest would come out as 0. A
        // count of 50 with `most` at 200 gives 50 * 160 / 200 = 40 pixels. A small count may round
        // down to no bar at all, but its number is still written. `most` must be no less than any
        // count, or the bar grows out of the plot.
        const int h = static_cast<int>(count * Height / std::max<std::int64_t>(1, most));
        const int middle = x + slot / 2;
        const std::string number = std::to_string(count);
        // SVG measures y downwards and all bars stand on y = 34 + 160 = 194, so a bar 40 high
        // starts at 154. Three pixels on each side of the slot stay free between neighbours.
        out << "<g><title>" << Escaped(label) << ": " << count << "</title><rect x=\"" << x + 3
            << "\" y=\"" << Top + Height - h << "\" width=\"" << slot - 6 << "\" height=\"" << h
            << "\" fill=\"#3465a4\"/><text x=\"" << middle << "\" y=\"" << Top + Height + 16
            << "\" font-size=\"11\" text-anchor=\"middle\">" << Escaped(label) << "</text>";
        // A count wider than its bar is written upwards, so that neighbours never overlap.
        if (static_cast<int>(number.size()) * 6 <= slot - 2)
            out << "<text x=\"" << middle << "\" y=\"" << Top + Height - h - 3
                << "\" font-size=\"10\" text-anchor=\"middle\">";
        else
            out << "<text transform=\"translate(" << middle + 3 << ' ' << Top + Height - h - 3
                << ") rotate(-90)\" font-size=\"10\">";
        out << number << "</text></g>\n";
        x += slot;
    }
    out << "</svg></div>\n";
}

// Never below 1, so an empty chart, or one of zeros only, still has a scale to divide by.
std::int64_t Most(const Bars& bars) {
    std::int64_t most = 1;
    for (const auto& [label, count] : bars)
        most = std::max(most, count);
    return most;
}

// A bar chart, one bar per label; wider than the page, it scrolls inside its box.
void WriteBarChart(std::ostream& out, const std::string& kind, const std::string& title,
                   const Bars& bars) {
    // `title` is escaped here but `kind` is not: it has to be a plain word such as "hours".
    out << "<figure class=\"chart\" data-chart=\"" << kind << "\"><figcaption>" << Escaped(title)
        << "</figcaption>\n";
    WriteBars(out, title, bars, Most(bars), 38);
    out << "</figure>\n";
}

// "DD/MM" with a day and a month that can be: its month and day, for ordering.
std::optional<std::pair<int, int>> MonthAndDay(const std::string& date) {
    if (date.size() != 5)
        return std::nullopt;
    const auto digit = [&](std::size_t at) {
        // -100 outweighs whatever the other digit adds, so one wrong character is enough to fail
        // the range test: "5x" gives 50 - 100 = -50, and "x5" gives -1000 + 5.
        return date[at] >= '0' && date[at] <= '9' ? date[at] - '0' : -100;
    };
    const int day = digit(0) * 10 + digit(1);
    const int month = digit(3) * 10 + digit(4);
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    // The month comes first, so that comparing two pairs puts 31/01 before 01/02.
    return std::pair{month, day};
}

// The records per date. Dates of one month make one chart; dates of several make a row of bars
// per month with the days as labels, so that a year reads at a glance and every label stays
// readable. Anything that is not a date (a damaged file may have a different text in every
// record) is one bar, "прочие".
void WriteDateChart(std::ostream& out, const std::vector<DateCount>& dates) {
    using Dated = std::pair<std::pair<int, int>, std::pair<std::string, std::int64_t>>;
    // Each entry is the (month, day) key and then the bar's label and count, so a plain sort puts
    // the bars in calendar order.
    std::vector<Dated> real;
    std::int64_t others = 0;
    for (const DateCount& date : dates) {
        const std::string text = date.Text();
        if (const auto order = MonthAndDay(text))
            real.push_back({*order, {ShownRecordText(text), date.records}});
        else
            others += date.records;
    }
    // Both the test for a single month and the grouping below need this order: equal months must
    // stand together.
    std::sort(real.begin(), real.end());
    const std::string title = Tr("Reports", "Записи по датам");
    const std::string otherDates = Tr("Reports", "прочие");
    // With the entries sorted, an equal first and last month means there is only one. The empty
    // case is tested first, since front() needs an element; a file without a single real date thus
    // gets a chart of the others, or an empty one.
    if (real.empty() || real.front().first.first == real.back().first.first) {
        Bars bars;
        for (const auto& [order, date] : real)
            bars.push_back(date);
        if (others > 0)
            bars.emplace_back(otherDates, others);
        WriteBarChart(out, "dates", title, bars);
        return;
    }
    // The macro only marks the names for translation and leaves the strings as they are; Tr looks
    // them up when the chart is written. MonthAndDay lets through 1 to 12 only, so `month - 1`
    // stays inside the table.
    static constexpr const char* Months[] = {
        QT_TRANSLATE_NOOP("Reports", "Январь"),   QT_TRANSLATE_NOOP("Reports", "Февраль"),
        QT_TRANSLATE_NOOP("Reports", "Март"),     QT_TRANSLATE_NOOP("Reports", "Апрель"),
        QT_TRANSLATE_NOOP("Reports", "Май"),      QT_TRANSLATE_NOOP("Reports", "Июнь"),
        QT_TRANSLATE_NOOP("Reports", "Июль"),     QT_TRANSLATE_NOOP("Reports", "Август"),
        QT_TRANSLATE_NOOP("Reports", "Сентябрь"), QT_TRANSLATE_NOOP("Reports", "Октябрь"),
        QT_TRANSLATE_NOOP("Reports", "Ноябрь"),   QT_TRANSLATE_NOOP("Reports", "Декабрь")};
    // One scale for all the months and for the others, so that bars of different rows can be
    // compared. Were it taken per month, a quiet month would look as busy as a full one.
    std::int64_t most = std::max<std::int64_t>(1, others);
    for (const auto& [order, date] : real)
        most = std::max(most, date.second);
    out << "<figure class=\"chart\" data-chart=\"dates\"><figcaption>" << title
        << "</figcaption>\n";
    // The inner loop moves `at` to the first entry of the next month, so the outer one goes month
    // by month. It takes at least one entry each time, which makes sure it ends.
    for (auto at = real.begin(); at != real.end();) {
        const int month = at->first.first;
        Bars days;
        // The first two characters are the day, known to be digits and so shown unchanged: "05/03"
        // is labelled "05" under its month.
        for (; at != real.end() && at->first.first == month; ++at)
            days.emplace_back(at->second.first.substr(0, 2), at->second.second);
        const std::string name = Tr("Reports", Months[month - 1]);
        out << "<div class=\"month\">" << name << "</div>\n";
        WriteBars(out, title + ", " + name, days, most, 28);
    }
    if (others > 0) {
        out << "<div class=\"month\">" << Tr("Reports", "Прочие") << "</div>\n";
        WriteBars(out, title + ", " + otherDates, {{otherDates, others}}, most, 38);
    }
    out << "</figure>\n";
}

// The start of a self-contained report page, up to its heading.
void WriteHtmlStart(std::ostream& out, const std::string& title) {
    // The page's language is the report's: "ru", or what the chosen language calls itself.
    out << "<!DOCTYPE html>\n<html lang=\"" << Tr("Reports", "ru")
        << "\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>"
        << Escaped(title)
        << "</title>\n<style>\n"
           "body{font-family:sans-serif;margin:1em auto;max-width:60em;padding:0 1em;"
           "color:#222}\n"
           "h2{border-bottom:1px solid #aaa;overflow-wrap:anywhere}\n"
           "table{border-collapse:collapse;margin:.5em 0}\n"
           "td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left}\n"
           ".counts td:last-child{text-align:right}\n"
           ".wide{overflow-x:auto}\n"
           ".chart{margin:1em 0}.chart .plot{overflow-x:auto}.chart svg{display:block}\n"
           ".chart .month{font-size:.9em;color:#555;margin-top:.5em}\n"
           ".error{color:#a00}.sound{color:#060}\n"
           "@media print{.chart{break-inside:avoid}}\n"
           "</style></head><body>\n<h1>"
        << Escaped(title) << "</h1>\n";
}

// A file that holds what is written until it is copied out; it goes when closed.
struct CloseFile {
    // unique_ptr calls this only for a file that was opened; a file from tmpfile is removed when
    // it is closed.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The page's summary comes before the files, and the sum of their problems is known only once
// the last is checked: the files' sections wait in a temporary file, not in memory.
class HtmlReport final : public CheckReport {
public:
    // Throws when the temporary file cannot be made, before anything is written to `out`.
    HtmlReport(std::ostream& out, std::size_t fileCount)
        : out_(out)
        , fileCount_(fileCount)
        , spool_(std::tmpfile()) {
        if (!spool_)
            throw std::runtime_error(std::string("cannot make a temporary file for the report: ") +
                                     std::strerror(errno));
        // Built only now because fileno needs an open file. The sections go to the descriptor
        // directly, past the buffer of the FILE, which serves only to own it.
        spoolBuffer_.emplace(fileno(spool_.get()));
        spoolOut_.emplace(&*spoolBuffer_);
    }

    // Goes to the spool. `out` gets nothing before Finish, so a check that fails or is stopped
    // earlier leaves no half of a page there.
    void WriteFile(const FileReport& file) override { WriteSection(*spoolOut_, file); }

    // Joins the spool behind the sections of the files, and so appears last on the page. The
    // record's text is repeated in the row of each of its places.
    void WriteRepeats(const RepeatedRecords& repeats,
                      const std::vector<std::string>& paths) override {
        if (repeats.records == 0)
            return;
        std::ostream& out = *spoolOut_;
        out << "<section class=\"repeats\">\n<h2>" << HtmlText(RepeatCounts(repeats))
            << "</h2>\n<div class=\"wide\"><table class=\"repeats\">\n<thead><tr>";
        // "Запись" heads two columns, first the record's text and later its number in the block.
        for (const char* title :
             {QT_TRANSLATE_NOOP("Reports", "Запись"), QT_TRANSLATE_NOOP("Reports", "Файл"),
              QT_TRANSLATE_NOOP("Reports", "Блок"), QT_TRANSLATE_NOOP("Reports", "Запись"),
              QT_TRANSLATE_NOOP("Reports", "Смещение")})
            out << "<th>" << Tr("Reports", title) << "</th>";
        out << "</tr></thead>\n<tbody>\n";
        for (const RepeatedRecord& record : repeats.listed) {
            for (const RepeatedRecord::Place& place : record.places)
                out << "<tr><td>" << Escaped(ShownRecordText(record.bytes)) << "</td><td>"
                    << Escaped(ShownPath(paths[place.file])) << "</td><td>" << place.block
                    << "</td><td>" << place.record << "</td><td>" << place.offset << "</td></tr>\n";
        }
        out << "</tbody></table></div>\n";
        if (repeats.Cut())
            out << "<p class=\"cut\">"
                << Format(Tr("Reports", "Показаны первые %1 из %2."),
                          {std::to_string(repeats.listed.size()), std::to_string(repeats.records)})
                << "</p>\n";
        out << "</section>\n";
    }

    // Writes the page in its final order: head, summary with the totals now complete, spooled
    // sections, end. Call it once, after the last file and the repeats.
    void Finish() override {
        WriteHtmlStart(out_, Tr("Reports", "Проверка файлов записей"));
        out_ << "<p class=\"summary\">"
             << Format(Tr("Reports", "Файлов: %1, ошибок: %2"),
                       {std::to_string(fileCount_), std::to_string(totals_.problems)});
        if (totals_.repeated > 0)
            out_ << Format(Tr("Reports", ", повторов записей: %1"),
                           {std::to_string(totals_.repeated)});
        out_ << "</p>\n";
        const int fd = fileno(spool_.get());
        // Finish comes first, so that the last sections are in the file and a failed write is
        // noticed. The descriptor then stands at the end of what was written and must go back to
        // 0, or the copy would find nothing to read. `errno` is used only when it was the seek
        // that failed.
        if (const int error = spoolBuffer_->Finish(); error != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            throw std::runtime_error(std::string("cannot write a temporary file for the report: ") +
                                     std::strerror(error != 0 ? error : errno));
        // Copied through 64 KiB at a time, so the memory needed does not grow with the report.
        std::vector<char> buffer(std::size_t{1} << 16);
        for (long long got; (got = platform::ReadFully(fd, buffer.data(), buffer.size())) > 0;)
            out_.write(buffer.data(), static_cast<std::streamsize>(got));
        out_ << "</body></html>\n";
    }

private:
    // Heading, counts, the date and hour charts, then the problems. A file with an error ends
    // after its message, as there is nothing to chart.
    static void WriteSection(std::ostream& out, const FileReport& file) {
        out << "<section class=\"file\">\n<h2>" << Escaped(ShownPath(file.path)) << "</h2>\n";
        if (file.error) {
            out << "<p class=\"error\">" << Escaped(ShownPath(*file.error)) << "</p>\n</section>\n";
            return;
        }
        out << "<table class=\"counts\">\n";
        // The names are marked for translation here and looked up in the loop below. The order of
        // this list is the order of the rows.
        const std::pair<const char*, std::int64_t> counts[] = {
            {QT_TRANSLATE_NOOP("Reports", "Размер, байт"), file.size},
            {QT_TRANSLATE_NOOP("Reports", "Блоков"), file.blocks},
            {QT_TRANSLATE_NOOP("Reports", "Записей"), file.records},
            {QT_TRANSLATE_NOOP("Reports", "Хвост, байт"), file.trailingBytes},
            {QT_TRANSLATE_NOOP("Reports", "Пропущено (поле 1 = F)"), file.leftOut},
            {QT_TRANSLATE_NOOP("Reports", "Пустых"), file.empty},
            {QT_TRANSLATE_NOOP("Reports", "Ошибок"), file.problemCount}};
        for (const auto& [name, value] : counts)
            out << "<tr><th>" << Tr("Reports", name) << "</th><td>" << value << "</td></tr>\n";
        out << "</table>\n";
        WriteDateChart(out, file.dates);
        std::vector<std::pair<std::string, std::int64_t>> hours;
        // The index is the hour, padded to two digits: 8 becomes "08". Hours without records keep
        // a bar of zero, so the axis is the same for every file.
        for (std::size_t h = 0; h < file.hours.size(); ++h)
            hours.emplace_back((h < 10 ? "0" : "") + std::to_string(h), file.hours[h]);
        WriteBarChart(out, "hours", Tr("Reports", "Записи по часам (поле 6)"), hours);
        if (file.problems.empty()) {
            out << "<p class=\"sound\">" << Tr("Reports", "Ошибок не найдено.") << "</p>\n";
        } else {
            out << "<div class=\"wide\"><table class=\"problems\">\n<thead><tr>";
            for (const char* title :
                 {QT_TRANSLATE_NOOP("Reports", "Блок"), QT_TRANSLATE_NOOP("Reports", "Запись"),
                  QT_TRANSLATE_NOOP("Reports", "Смещение"), QT_TRANSLATE_NOOP("Reports", "Поле"),
                  QT_TRANSLATE_NOOP("Reports", "Ошибка")})
                out << "<th>" << Tr("Reports", title) << "</th>";
            out << "</tr></thead>\n<tbody>\n";
            for (const CheckProblem& problem : file.problems)
                out << "<tr><td>" << problem.block << "</td><td>" << problem.record << "</td><td>"
                    << problem.offset << "</td><td>" << problem.field << "</td><td>"
                    << Escaped(problem.reason) << "</td></tr>\n";
            out << "</tbody></table></div>\n";
            if (file.ProblemsCut())
                out << "<p class=\"cut\">"
                    << Format(Tr("Reports", "Показаны первые %1 из %2."),
                              {std::to_string(file.problems.size()),
                               std::to_string(file.problemCount)})
                    << "</p>\n";
        }
        out << "</section>\n";
    }

    std::ostream& out_;
    const std::size_t fileCount_;
    // The order of these three matters: members are destroyed from the last to the first, so the
    // stream and its buffer are gone before the file closes the descriptor they write to.
    std::unique_ptr<std::FILE, CloseFile> spool_; // owns an unnamed temporary file
    std::optional<platform::DescriptorOutput> spoolBuffer_;
    std::optional<std::ostream> spoolOut_;
};

} // namespace

// Gives code outside this file the same form of a name that the reports use.
std::string ReportPath(std::string_view path) {
    return ShownPath(path);
}

// For element text and for attribute values in double quotes.
std::string HtmlText(const std::string& text) {
    return Escaped(text);
}

// Without `records` that part is left out, not shown as zero.
std::string FileCounts(std::int64_t size, std::int64_t blocks, std::int64_t trailing,
                       std::optional<std::int64_t> records) {
    std::string text = Tr("Reports", "%n байт", nullptr, size) + ", " +
                       Tr("Reports", "блоков %n", nullptr, blocks);
    if (records)
        text += ", " + Tr("Reports", "записей %n", nullptr, *records);
    return text + ", " + Tr("Reports", "хвост %n байт", nullptr, trailing);
}

// The number of distinct repeated records, then the number of places they stand in. The text and
// HTML reports share this wording.
std::string RepeatCounts(const RepeatedRecords& repeats) {
    return Tr("Reports", "Повторы записей: %n", nullptr, repeats.records) + ' ' +
           Tr("Reports", "в %n местах", nullptr, repeats.places);
}

std::string JsonText(const std::string& text) {
    return JsonString(text);
}

// Returns members without braces, for the caller to put in its own object; `separator` goes
// between the two, so the caller decides the indentation.
std::string JsonPathMembers(const std::string& path, std::string_view separator) {
    std::string members = "\"path\": " + JsonString(path);
    // JsonString replaces malformed bytes, and the name could not be recovered from "path" alone,
    // so its bytes are added in hex. The name "a" followed by byte 0xFF gets "path_bytes": "61ff";
    // a name in good UTF-8 gets no such member.
    if (!IsUtf8(path))
        members.append(separator).append("\"path_bytes\": \"").append(HexBytes(path)) += '"';
    return members;
}

// Leaves `body` open: the caller writes the content and the closing tags.
void WriteHtmlPageStart(std::ostream& out, const std::string& title) {
    WriteHtmlStart(out, title);
}

void WriteHtmlBarChart(std::ostream& out, const std::string& kind, const std::string& title,
                       const ChartBars& bars) {
    WriteBarChart(out, kind, title, bars);
}

// For a single text; where many are made, AppendShownRecordText with a reused string saves
// allocations.
std::string ShownRecordText(std::string_view bytes) {
    std::string out;
    AppendShownRecordText(out, bytes);
    return out;
}

void AppendShownRecordText(std::string& out, std::string_view bytes) {
    // Each byte's form, made once: a damaged file has a date of its own in every record.
    static const std::array<std::string, 256> Shown = [] {
        std::array<std::string, 256> shown;
        for (unsigned b = 0; b < shown.size(); ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char16_t u = platform::Cp1251ToUnicode(byte);
            // Control characters, and bytes for which the code page gives U+FFFD, are shown as
            // "\xHH". A real backslash is doubled, so the two cannot be confused: the record text
            // "\x41" is shown as "\\x41". Each entry is valid UTF-8, as AppendJsonString requires
            // of its input.
            if (byte < 0x20 || byte == 0x7F || u == 0xFFFD)
                AppendEscape(shown[b], byte);
            else if (byte == '\\')
                shown[b] = "\\\\";
            else
                AppendUtf8(shown[b], u);
        }
        return shown;
    }();
    // The cast keeps the index within 0 to 255 where `char` is signed.
    for (const char c : bytes)
        out += Shown[static_cast<std::uint8_t>(c)];
}

// RunCheckJob passes this limit to the check of the files and to the search for repeats, so no
// more is gathered than the chosen format will list.
std::size_t ListedProblems(ReportFormat format) {
    return format == ReportFormat::Human ? HumanProblemLines : MaxListedProblems;
}

// A file with an error counts in `files` and `unread` only. Otherwise `unsound` grows by one
// however many problems there are: a file with 5 adds 1 to it and 5 to `problems`.
void CheckTotals::Add(const FileReport& file) {
    ++files;
    if (file.error) {
        ++unread;
        return;
    }
    unsound += file.problemCount > 0;
    records += file.records;
    problems += file.problemCount;
}

// The reports keep a reference to `out`, which must outlive them. Making the HTML one can throw,
// so call this where a runtime_error is handled.
std::unique_ptr<CheckReport> MakeCheckReport(ReportFormat format, std::ostream& out,
                                             std::size_t fileCount) {
    switch (format) {
    case ReportFormat::Json:
        return std::make_unique<JsonReport>(out);
    case ReportFormat::Html:
        return std::make_unique<HtmlReport>(out, fileCount);
    case ReportFormat::Human:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration, so every path returns a report.
        break;
    }
    return std::make_unique<HumanReport>(out);
}

} // namespace orvalo
