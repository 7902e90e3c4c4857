/*
 * Writes the results of checked files as text for people, as JSON and as an HTML page, and turns
 * them into an exit status. The three writers go through the same finished list in its order and
 * keep nothing between calls. In each of them a file that could not be read gets its error in
 * place of figures. Problem counts and problem lists are separate: the check limits the list but
 * not the count, so a count can be the larger.
 */
#include "CheckReports.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace orvalo {

namespace {

// Record 0 stands for the block's header and field 0 for no particular field. Block 1, record 0,
// offset 0, field 0 gives "блок 1, заголовок, смещение 0".
std::string Where(const CheckProblem& problem) {
    std::string text = "блок " + std::to_string(problem.block);
    text += problem.record == 0 ? ", заголовок" : ", запись " + std::to_string(problem.record);
    text += ", смещение " + std::to_string(problem.offset);
    if (problem.field > 0)
        text += ", поле " + std::to_string(problem.field);
    return text;
}

// Adds the full counts, not the lengths of the problem lists, which would give too little once a
// list reaches its limit.
std::int64_t TotalProblems(const std::vector<FileReport>& files) {
    std::int64_t total = 0;
    for (const FileReport& file : files)
        total += file.problemCount;
    return total;
}

// Going byte by byte suits UTF-8, since the bytes of its longer characters never equal the four
// replaced here. The double quote is among them because the text also goes into a double-quoted
// attribute.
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

// A bar chart as inline SVG: one bar per label, scaled to the largest count; it scales with
// the page's width.
void WriteBarChart(std::ostream& out, const std::string& kind, const std::string& title,
                   const std::vector<std::pair<std::string, std::int64_t>>& bars) {
    // Starts at 1 so that a chart of nothing but zero counts does not divide by zero.
    std::int64_t most = 1;
    for (const auto& [label, count] : bars)
        most = std::max(most, count);
    constexpr int BarWidth = 28;
    constexpr int Height = 160;
    constexpr int Top = 16;
    constexpr int Bottom = 36;
    // Twenty-four bars give 24 * 28 + 8 = 680 units, the 8 being a margin of 4 on each side;
    // without bars the room of one is kept, giving 36.
    const int width = std::max<int>(1, static_cast<int>(bars.size())) * BarWidth + 8;
    out << "<figure class=\"chart\" data-chart=\"" << kind << "\"><figcaption>" << Escaped(title)
        << "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << width << ' '
        << Height + Top + Bottom << "\" role=\"img\" aria-label=\"" << Escaped(title) << "\">\n";
    int x = 4;
    for (const auto& [label, count] : bars) {
        // The product comes first: 50 with a largest count of 200 gives 50 * 160 / 200 = 40, while
        // 50 / 200 in whole numbers would give 0.
        const int h = static_cast<int>(count * Height / most);
        // In SVG y grows downwards, so a bar 40 high starts at 16 + 160 - 40 = 136 and all bars
        // end at 176.
        out << "<g><title>" << Escaped(label) << ": " << count << "</title><rect x=\"" << x + 3
            << "\" y=\"" << Top + Height - h << "\" width=\"" << BarWidth - 6 << "\" height=\"" << h
            << "\" fill=\"#3465a4\"/><text x=\"" << x + BarWidth / 2 << "\" y=\""
            << Top + Height + 14 << "\" font-size=\"9\" text-anchor=\"middle\">" << Escaped(label)
            << "</text><text x=\"" << x + BarWidth / 2 << "\" y=\"" << Top + Height - h - 3
            << "\" font-size=\"8\" text-anchor=\"middle\">" << count << "</text></g>\n";
        x += BarWidth;
    }
    out << "</svg></figure>\n";
}

} // namespace

void WriteHumanReport(std::ostream& out, const std::vector<FileReport>& files) {
    std::int64_t unread = 0;
    std::int64_t unsound = 0;
    std::int64_t records = 0;
    for (const FileReport& file : files) {
        // An unread file adds only to its own count; it is left out of the records and of the
        // files with problems.
        if (file.error) {
            ++unread;
            out << file.path << ": ошибка: " << *file.error << '\n';
            continue;
        }
        // Adds 1 for a file with problems, however many it has.
        unsound += file.problemCount > 0;
        records += file.records;
        out << file.path << ": " << file.size << " байт, блоков " << file.blocks << ", записей "
            << file.records << ", хвост " << file.trailingBytes << " байт, пропущено "
            << file.leftOut << ", пустых " << file.empty << ", ошибок " << file.problemCount
            << '\n';
        const std::size_t shown = std::min(file.problems.size(), HumanProblemLines);
        for (std::size_t i = 0; i < shown; ++i)
            out << "  " << Where(file.problems[i]) << ": " << file.problems[i].reason << '\n';
        // Counted from problemCount, so it includes problems the check did not list: 50 found and
        // 20 shown leave 30.
        if (file.problemCount > static_cast<std::int64_t>(shown))
            out << "  … и ещё " << file.problemCount - static_cast<std::int64_t>(shown) << '\n';
        if (!file.dates.empty()) {
            out << "  даты:";
            const char* separator = " ";
            for (const auto& [date, count] : file.dates) {
                out << separator << date << " — " << count;
                separator = ", ";
            }
            out << '\n';
        }
    }
    out << "Итого: файлов " << files.size() << ", записей " << records << ", с ошибками " << unsound
        << ", не прочитано " << unread << ", ошибок " << TotalProblems(files) << '\n';
}

void WriteJsonReport(std::ostream& out, const std::vector<FileReport>& files) {
    // The ordered type writes keys in the order they are set here, where the default one would
    // sort them.
    nlohmann::ordered_json document;
    // Made an array at once, so that a run without files gives [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FileReport& file : files) {
        nlohmann::ordered_json entry;
        entry["path"] = file.path;
        if (file.error) {
            entry["error"] = *file.error;
            list.push_back(std::move(entry));
            continue;
        }
        entry["size"] = file.size;
        entry["blocks"] = file.blocks;
        entry["records"] = file.records;
        entry["trailing_bytes"] = file.trailingBytes;
        entry["left_out"] = file.leftOut;
        entry["empty"] = file.empty;
        // An object from the start for the same reason: a file without dates gives {}.
        nlohmann::ordered_json dates = nlohmann::ordered_json::object();
        for (const auto& [date, count] : file.dates)
            dates[date] = count;
        entry["dates"] = std::move(dates);
        nlohmann::ordered_json problems = nlohmann::ordered_json::array();
        for (const CheckProblem& problem : file.problems)
            problems.push_back({{"block", problem.block},
                                {"record", problem.record},
                                {"offset", problem.offset},
                                {"field", problem.field},
                                {"reason", problem.reason}});
        entry["problems"] = std::move(problems);
        list.push_back(std::move(entry));
    }
    document["files"] = std::move(list);
    document["problems"] = TotalProblems(files);
    // Bytes that are not UTF-8 (a file's name) are replaced rather than refused.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Paths, errors, chart labels and problem reasons go through Escaped; the fixed headings and the
// numbers are written as they are.
void WriteHtmlReport(std::ostream& out, const std::vector<FileReport>& files) {
    out << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Проверка файлов записей</title>\n<style>\n"
           "body{font-family:sans-serif;margin:1em auto;max-width:60em;padding:0 1em;"
           "color:#222}\n"
           "h2{border-bottom:1px solid #aaa;overflow-wrap:anywhere}\n"
           "table{border-collapse:collapse;margin:.5em 0}\n"
           "td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left}\n"
           ".counts td:last-child{text-align:right}\n"
           ".wide{overflow-x:auto}\n"
           ".chart{margin:1em 0}.chart svg{width:100%;height:auto;max-height:16em}\n"
           ".error{color:#a00}.sound{color:#060}\n"
           "@media print{.chart{break-inside:avoid}}\n"
           "</style></head><body>\n<h1>Проверка файлов записей</h1>\n";
    out << "<p class=\"summary\">Файлов: " << files.size() << ", ошибок: " << TotalProblems(files)
        << "</p>\n";
    for (const FileReport& file : files) {
        out << "<section class=\"file\">\n<h2>" << Escaped(file.path) << "</h2>\n";
        // The section is closed here too, so that the next file does not end up inside it.
        if (file.error) {
            out << "<p class=\"error\">" << Escaped(*file.error) << "</p>\n</section>\n";
            continue;
        }
        out << "<table class=\"counts\">\n";
        const std::pair<const char*, std::int64_t> counts[] = {
            {"Размер, байт", file.size},
            {"Блоков", file.blocks},
            {"Записей", file.records},
            {"Хвост, байт", file.trailingBytes},
            {"Пропущено (поле 1 = F)", file.leftOut},
            {"Пустых", file.empty},
            {"Ошибок", file.problemCount}};
        for (const auto& [name, value] : counts)
            out << "<tr><th>" << name << "</th><td>" << value << "</td></tr>\n";
        out << "</table>\n";
        // CheckFile counts a date for each record that is neither empty nor left out, so these
        // bars add up to the records less those two counts.
        std::vector<std::pair<std::string, std::int64_t>> dates(file.dates.begin(),
                                                                file.dates.end());
        WriteBarChart(out, "dates", "Записи по датам", dates);
        // An hour is counted only when field 6 has no problem, so these bars can add up to less
        // than the dates do.
        std::vector<std::pair<std::string, std::int64_t>> hours;
        // Hours without records keep their bar place, and the added zero makes each label two
        // digits, as "07" for 7.
        for (std::size_t h = 0; h < file.hours.size(); ++h)
            hours.emplace_back((h < 10 ? "0" : "") + std::to_string(h), file.hours[h]);
        WriteBarChart(out, "hours", "Записи по часам (поле 6)", hours);
        if (file.problems.empty()) {
            out << "<p class=\"sound\">Ошибок не найдено.</p>\n";
        } else {
            out << "<div class=\"wide\"><table class=\"problems\">\n<thead><tr><th>Блок</th>"
                   "<th>Запись</th><th>Смещение</th><th>Поле</th><th>Ошибка</th></tr></thead>"
                   "\n<tbody>\n";
            // Takes the whole list the check kept, without the further cut of the human report.
            for (const CheckProblem& problem : file.problems)
                out << "<tr><td>" << problem.block << "</td><td>" << problem.record << "</td><td>"
                    << problem.offset << "</td><td>" << problem.field << "</td><td>"
                    << Escaped(problem.reason) << "</td></tr>\n";
            out << "</tbody></table></div>\n";
        }
        out << "</section>\n";
    }
    out << "</body></html>\n";
}

// An empty list gives 0, since all_of is true when there is nothing to test.
int CheckExitStatus(const std::vector<FileReport>& files) {
    return std::all_of(files.begin(), files.end(),
                       [](const FileReport& file) { return file.Sound(); })
               ? 0
               : 1;
}

} // namespace orvalo
