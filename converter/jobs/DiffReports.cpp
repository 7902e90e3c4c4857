/*
 * Writes a finished DiffReport as plain text, JSON or an HTML page. WriteDiffReport picks the
 * writer by format, and each writer streams straight from the constant report to `out`, keeping
 * nothing between calls. All three show two comparisons: by position, from the list of changes,
 * and by content, from the places found in only one file. Those lists can be shorter than the
 * counts beside them, so the text and HTML writers compare the two and add a note on what was left
 * out. The same two writers open with the line built by DiffSummary.
 */
#include "DiffReports.h"

#include "PlainTranslation.h"

#include <algorithm>
#include <ostream>

namespace orvalo {

namespace {

using platform::Format;
using platform::Tr;

// Record 0 stands for the block's header, so it gets the wording without a record number; other
// records are named by the number held in the place.
std::string Where(const SlotPlace& place) {
    const std::string block = std::to_string(place.block);
    const std::string offset = std::to_string(place.offset);
    if (place.record == 0)
        return Format(Tr("Reports", "блок %1, заголовок, смещение %2"), {block, offset});
    return Format(Tr("Reports", "блок %1, запись %2, смещение %3"),
                  {block, std::to_string(place.record), offset});
}

// "поле 5: 31/12 → 01/01; поле 6: …", or the header's characters.
std::string ChangeText(const std::vector<FieldChange>& fields) {
    std::string text;
    for (const FieldChange& field : fields) {
        // The separator goes before every part but the first, so neither a single field nor an
        // empty list leaves a stray "; ".
        if (!text.empty())
            text += "; ";
        // Field numbers start at 1; a change with field 0 is shown without the "поле" prefix, as
        // its old and new text alone.
        if (field.field > 0)
            text += Format(Tr("Reports", "поле %1: "), {std::to_string(field.field)});
        text += ShownRecordText(field.a) + " → " + ShownRecordText(field.b);
    }
    return text;
}

// The blocks `first` to `last` that only file `name` has: one block named alone.
std::string OnlyInBlocks(const char* name, std::int64_t first, std::int64_t last) {
    if (first == last)
        return Format(Tr("Reports", "только в %1: блок %2"), {name, std::to_string(first)});
    return Format(Tr("Reports", "только в %1: блоки %2–%3"),
                  {name, std::to_string(first), std::to_string(last)});
}

// The length of a list as a signed number, so that it can be compared with and subtracted from the
// report's 64-bit counts without mixing signed and unsigned arithmetic.
std::int64_t Listed(const auto& list) {
    return static_cast<std::int64_t>(list.size());
}

// ---- Human ----

void WriteHuman(std::ostream& out, const DiffReport& report) {
    out << DiffSummary(report) << '\n';
    // The pairs hold pointers to the two sides, so the loop reads them in place and copies nothing
    // from the report.
    for (const auto& [name, side] : {std::pair{"A", &report.a}, std::pair{"B", &report.b}})
        out << name << ": " << ReportPath(side->path) << ": "
            << FileCounts(side->size, side->blocks, side->trailingBytes) << '\n';
    // The list of changes holds records and headers together, so its length has to be compared
    // with the sum of both counts.
    const std::int64_t positional = report.changedCount + report.headerCount;
    // The section also appears when the common blocks are equal but one file has slots the other
    // lacks.
    if (positional > 0 || report.slotsOnlyInA > 0 || report.slotsOnlyInB > 0) {
        out << Tr("Reports", "По месту:") << '\n';
        for (const SlotPlace& change : report.changes)
            out << "  " << Where(change) << ": " << ChangeText(ChangedFields(report, change))
                << '\n';
        // Says how many differences the list leaves out: with 130 counted and 100 listed, the line
        // reads "… и ещё 30".
        if (positional > Listed(report.changes))
            out << "  "
                << Format(Tr("Reports", "… и ещё %1"),
                          {std::to_string(positional - Listed(report.changes))})
                << '\n';
        // Blocks are paired by number, so those past the shorter file's end belong to the longer
        // one alone. With 8 blocks in A and 5 in B, common is 5 and the line names blocks 6–8 of
        // A.
        const std::int64_t common = std::min(report.a.blocks, report.b.blocks);
        if (report.slotsOnlyInA > 0)
            out << "  " << OnlyInBlocks("A", common + 1, report.a.blocks) << '\n';
        if (report.slotsOnlyInB > 0)
            out << "  " << OnlyInBlocks("B", common + 1, report.b.blocks) << '\n';
    }
    for (const auto& [name, count, places] :
         {std::tuple{"A", report.onlyInACount, &report.onlyInA},
          std::tuple{"B", report.onlyInBCount, &report.onlyInB}}) {
        // A file with nothing of its own gets no heading here, unlike in the HTML page, which
        // shows the heading with a zero.
        if (count == 0)
            continue;
        out << Format(Tr("Reports", "Только в %1 (по содержимому): %2"),
                      {name, std::to_string(count)})
            << '\n';
        for (const SlotPlace& place : *places)
            out << "  " << Where(place) << '\n';
        if (count > Listed(*places))
            out << "  "
                << Format(Tr("Reports", "… и ещё %1"), {std::to_string(count - Listed(*places))})
                << '\n';
    }
    if (report.Same())
        out << Tr("Reports", "Записи совпадают по месту.") << '\n';
}

// ---- JSON ----

void WritePlace(std::ostream& out, const SlotPlace& place) {
    // The object is left open on purpose: the caller either adds more members, as the list of
    // differences does with "fields", or closes the brace at once.
    out << "{\"block\": " << place.block << ", \"record\": " << place.record
        << ", \"offset\": " << place.offset;
}

// The JSON is put together by hand, so each literal carries its own commas, indentation and
// brackets, and a member added here must keep them balanced. The member names are fixed and never
// pass through Tr, so they stay the same in any language.
void WriteJson(std::ostream& out, const DiffReport& report) {
    out << "{\n";
    for (const auto& [name, side] : {std::pair{"a", &report.a}, std::pair{"b", &report.b}})
        out << "  \"" << name << "\": {" << JsonPathMembers(side->path, ", ")
            << ", \"size\": " << side->size << ", \"blocks\": " << side->blocks
            << ", \"records\": " << side->records << ", \"trailing_bytes\": " << side->trailingBytes
            << "},\n";
    out << "  \"same\": " << (report.Same() ? "true" : "false") << ",\n";
    // This "same" is the number of records equal by position, while the one above it is true or
    // false.
    out << "  \"by_position\": {\n    \"same\": " << report.samePlace
        << ",\n    \"changed\": " << report.changedCount
        << ",\n    \"headers_changed\": " << report.headerCount
        << ",\n    \"slots_only_in_a\": " << report.slotsOnlyInA
        << ",\n    \"slots_only_in_b\": " << report.slotsOnlyInB << ",\n    \"differences\": [";
    // Holds what goes before the next item: a bare line break for the first, then a comma and a
    // line break, so no comma is left after the last one.
    const char* separator = "\n      ";
    for (const SlotPlace& change : report.changes) {
        out << separator;
        WritePlace(out, change);
        out << ", \"fields\": [";
        const char* between = "";
        for (const FieldChange& field : ChangedFields(report, change)) {
            out << between << "{\"field\": " << field.field
                << ", \"a\": " << JsonText(ShownRecordText(field.a))
                << ", \"b\": " << JsonText(ShownRecordText(field.b)) << '}';
            between = ", ";
        }
        out << "]}";
        separator = ",\n      ";
    }
    // An empty list closes on the same line, as "[]"; otherwise the bracket goes on a line of its
    // own.
    out << (report.changes.empty() ? "]" : "\n    ]") << "\n  },\n";
    out << "  \"by_content\": {\n    \"only_in_a\": " << report.onlyInACount
        << ",\n    \"only_in_b\": " << report.onlyInBCount;
    for (const auto& [name, places] : {std::pair{"only_in_a_places", &report.onlyInA},
                                       std::pair{"only_in_b_places", &report.onlyInB}}) {
        // Only the listed places follow; the full totals are the two counts written just above, so
        // a reader of the JSON can tell a shortened list by comparing them.
        out << ",\n    \"" << name << "\": [";
        const char* between = "\n      ";
        for (const SlotPlace& place : *places) {
            out << between;
            WritePlace(out, place);
            out << '}';
            between = ",\n      ";
        }
        out << (places->empty() ? "]" : "\n    ]");
    }
    out << "\n  }\n}\n";
}

// ---- HTML ----

// The changed records per block, at most a hundred bars: neighbouring blocks share a bar.
ChartBars ChangedBars(const std::vector<std::int64_t>& perBlock) {
    constexpr std::size_t MostBars = 100;
    const std::size_t blocks = perBlock.size();
    // Blocks per bar, rounded up so that the limit holds: 100 blocks give 1 per bar, 101 give 2
    // per bar and 51 bars, 240 give 3 per bar and 80 bars.
    const std::size_t per = std::max<std::size_t>(1, (blocks + MostBars - 1) / MostBars);
    ChartBars bars;
    for (std::size_t first = 0; first < blocks; first += per) {
        // The last bar may cover fewer blocks than the others, so its end is held to the number of
        // blocks.
        const std::size_t last = std::min(blocks, first + per);
        std::int64_t changed = 0;
        for (std::size_t b = first; b < last; ++b)
            changed += perBlock[b];
        // Indexes count from 0 and labels from 1. `last` is one past the bar's final index, which
        // makes it that block's number as it stands: indexes 0 to 2 are labelled "1–3".
        bars.emplace_back(per == 1 ? std::to_string(first + 1)
                                   : std::to_string(first + 1) + "–" + std::to_string(last),
                          changed);
    }
    return bars;
}

// Writes the page from top to bottom: summary, table of the two files, chart, differences by
// position, then content found in one file only. WriteHtmlPageStart begins the page and the last
// line here closes it, so an early return would leave the page unfinished.
void WriteHtml(std::ostream& out, const DiffReport& report) {
    WriteHtmlPageStart(out, Tr("Reports", "Сравнение файлов записей"));
    out << "<p class=\"summary\">" << HtmlText(DiffSummary(report)) << "</p>\n";
    out << "<table class=\"counts\">\n<thead><tr><th></th>";
    // QT_TRANSLATE_NOOP marks each literal for the translation tools, which could not find the
    // text from the variable passed to Tr below.
    for (const char* title :
         {QT_TRANSLATE_NOOP("Reports", "Файл"), QT_TRANSLATE_NOOP("Reports", "Размер, байт"),
          QT_TRANSLATE_NOOP("Reports", "Блоков"), QT_TRANSLATE_NOOP("Reports", "Записей"),
          QT_TRANSLATE_NOOP("Reports", "Хвост, байт")})
        out << "<th>" << Tr("Reports", title) << "</th>";
    out << "</tr></thead>\n";
    for (const auto& [name, side] : {std::pair{"A", &report.a}, std::pair{"B", &report.b}})
        out << "<tr><th>" << name << "</th><td>" << HtmlText(ReportPath(side->path)) << "</td><td>"
            << side->size << "</td><td>" << side->blocks << "</td><td>" << side->records
            << "</td><td>" << side->trailingBytes << "</td></tr>\n";
    out << "</table>\n";
    // Without counts per block there is nothing to draw, and the chart is left out.
    if (!report.changedPerBlock.empty())
        WriteHtmlBarChart(out, "changed", Tr("Reports", "Изменённые записи по блокам"),
                          ChangedBars(report.changedPerBlock));
    out << "<section class=\"position\">\n<h2>" << Tr("Reports", "По месту") << "</h2>\n";
    if (report.changes.empty()) {
        out << "<p class=\"sound\">" << Tr("Reports", "Все записи общих блоков совпадают.")
            << "</p>\n";
    } else {
        out << "<div class=\"wide\"><table class=\"differences\">\n<thead><tr>";
        for (const char* title :
             {QT_TRANSLATE_NOOP("Reports", "Блок"), QT_TRANSLATE_NOOP("Reports", "Запись"),
              QT_TRANSLATE_NOOP("Reports", "Смещение"), QT_TRANSLATE_NOOP("Reports", "Поле")})
            out << "<th>" << Tr("Reports", title) << "</th>";
        out << "<th>A</th><th>B</th></tr></thead>\n<tbody>\n";
        for (const SlotPlace& change : report.changes) {
            // One row per changed field, with the place repeated: a record with three changed
            // fields takes three rows.
            for (const FieldChange& field : ChangedFields(report, change))
                out << "<tr><td>" << change.block << "</td><td>" << change.record << "</td><td>"
                    << change.offset << "</td><td>" << field.field << "</td><td>"
                    << HtmlText(ShownRecordText(field.a)) << "</td><td>"
                    << HtmlText(ShownRecordText(field.b)) << "</td></tr>\n";
        }
        out << "</tbody></table></div>\n";
        const std::int64_t positional = report.changedCount + report.headerCount;
        // Counts places and not table rows, so the number shown can be smaller than the number of
        // rows above.
        if (positional > Listed(report.changes))
            out << "<p class=\"cut\">"
                << Format(Tr("Reports", "Показаны первые %1 из %2."),
                          {std::to_string(report.changes.size()), std::to_string(positional)})
                << "</p>\n";
    }
    // The section's other text covers common blocks only, so slots past the shorter file's end are
    // told here, even when no change is listed.
    if (report.slotsOnlyInA > 0 || report.slotsOnlyInB > 0)
        out << "<p>"
            << Format(Tr("Reports", "Мест только в A: %1, только в B: %2."),
                      {std::to_string(report.slotsOnlyInA), std::to_string(report.slotsOnlyInB)})
            << "</p>\n";
    out << "</section>\n";
    for (const auto& [name, count, places] :
         {std::tuple{"A", report.onlyInACount, &report.onlyInA},
          std::tuple{"B", report.onlyInBCount, &report.onlyInB}}) {
        out << "<section class=\"content\">\n<h2>"
            << Format(Tr("Reports", "Только в %1 (по содержимому): %2"),
                      {name, std::to_string(count)})
            << "</h2>\n";
        // The heading with its count is written in any case, while the table and its note need at
        // least one listed place.
        if (!places->empty()) {
            out << "<div class=\"wide\"><table class=\"only\">\n<thead><tr>";
            for (const char* title :
                 {QT_TRANSLATE_NOOP("Reports", "Блок"), QT_TRANSLATE_NOOP("Reports", "Запись"),
                  QT_TRANSLATE_NOOP("Reports", "Смещение")})
                out << "<th>" << Tr("Reports", title) << "</th>";
            out << "</tr></thead>\n<tbody>\n";
            for (const SlotPlace& place : *places)
                out << "<tr><td>" << place.block << "</td><td>" << place.record << "</td><td>"
                    << place.offset << "</td></tr>\n";
            out << "</tbody></table></div>\n";
            if (count > Listed(*places))
                out << "<p class=\"cut\">"
                    << Format(Tr("Reports", "Показаны первые %1 из %2."),
                              {std::to_string(places->size()), std::to_string(count)})
                    << "</p>\n";
        }
        out << "</section>\n";
    }
    out << "</body></html>\n";
}

} // namespace

// The line mixes both comparisons: equal and changed records are counted by position, "only in" by
// content, so the figures need not add up to the totals. Changed headers are not part of it. Each
// count is handed to Tr itself, for its %n, and not filled in by Format.
std::string DiffSummary(const DiffReport& report) {
    return "A: " + Tr("Reports", "%n записей", nullptr, report.a.records) +
           ", B: " + Tr("Reports", "%n записей", nullptr, report.b.records) + ", " +
           Tr("Reports", "совпадают по месту %n", nullptr, report.samePlace) + ", " +
           Tr("Reports", "изменены %n", nullptr, report.changedCount) + ", " +
           Tr("Reports", "только в A %n", nullptr, report.onlyInACount) + ", " +
           Tr("Reports", "только в B %n", nullptr, report.onlyInBCount);
}

void WriteDiffReport(ReportFormat format, std::ostream& out, const DiffReport& report) {
    switch (format) {
    case ReportFormat::Json:
        WriteJson(out, report);
        break;
    case ReportFormat::Html:
        WriteHtml(out, report);
        break;
    case ReportFormat::Human:
        WriteHuman(out, report);
        break;
    }
    // Pushes out buffered text before returning, so that a failed write already shows in the
    // stream's state, which is not checked here and is left to the caller.
    out.flush();
}

} // namespace orvalo
