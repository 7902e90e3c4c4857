/*
 * Checks the record table and the record columns against answers reached another way: the
 * converter's own output, a plain filter and sort over rows read beforehand, and values worked out
 * by hand. The test files are mostly generated in memory, damaged by planting texts over chosen
 * fields, and read through a table source that borrows the bytes. Planting in EBCDIC and comparing
 * with converted text rely on the global translation tables, so the fixture loads them before its
 * first test. The column tests at the end run without that fixture.
 */
#include "RecordTable.h"

#include "CallRecordGenerator.h"
#include "Conversion.h"
#include "RecordChecks.h"
#include "RecordColumns.h"
#include "TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace orvalo;
using testing_support::Bytes;

namespace {

// A document held in memory, read as the viewer's grid would be.
TableSource SourceOf(const Bytes& bytes, bool ebcdic) {
    // The lambda keeps a reference to the bytes, so the document must outlive the source; a
    // temporary must not be passed. There is no bounds check here: offset plus the length of `out`
    // has to stay within the size given below.
    return {[&bytes](std::int64_t offset, std::span<std::uint8_t> out) {
                std::copy_n(bytes.begin() + offset, out.size(), out.begin());
            },
            static_cast<std::int64_t>(bytes.size()), ebcdic};
}

// The same seed is reused wherever a test needs a repeatable file. `tail` adds bytes after the
// last whole block, which must not turn up as rows.
Bytes Generated(bool ebcdic, std::int64_t blocks, std::uint64_t seed = 1, int tail = 0) {
    cdrgen::GeneratorOptions options;
    options.blocks = blocks;
    options.ebcdic = ebcdic;
    options.seed = seed;
    options.tailBytes = tail;
    return cdrgen::GenerateFile(options);
}

// `text` over a record's field `field` (1 to 14), in the file's character set.
void Plant(Bytes& file, std::int64_t slot, int field, std::string_view text, bool ebcdic) {
    // Fields are numbered from 1 in the tests and in the problem texts, but the array starts at 0,
    // so field 5 is RecordFields[4].
    const RecordField at = RecordFields[field - 1];
    // Stops at the shorter of the text and the field, so a long text never spills into the next
    // field. With a short text, the rest of the field keeps what the generator put there.
    for (std::size_t i = 0; i < text.size() && i < at.length; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        file[static_cast<std::size_t>(SlotOffset(slot)) + at.offset + i] =
            ebcdic ? AsciiToEbcdic[c] : c;
    }
}

// Records with problems of every kind among sound ones.
Bytes Damaged(bool ebcdic) {
    // Six blocks of 34 records give slots 0 to 203, so the slots planted below exist; the 100
    // extra bytes form a trailing part smaller than a block.
    Bytes file = Generated(ebcdic, 6, 9, 100);
    Plant(file, 3, 5, "3113", ebcdic);                           // month 13
    Plant(file, 40, 6, "245959", ebcdic);                        // hour 24
    Plant(file, 41, 7, "0099", ebcdic);                          // minutes 99
    Plant(file, 70, 3, "12A4", ebcdic);                          // a letter among digits
    Plant(file, 71, 1, "F", ebcdic);                             // left out
    Plant(file, 100, 4, "123,4\"5", ebcdic);                     // what CSV must quote
    file[static_cast<std::size_t>(SlotOffset(120)) + 20] = 0x07; // unprintable
    return file;
}

// Runs the real converter through files in `dir` and returns what it wrote. Each call uses the
// same two names, so the result must be taken as text before the next call. The formatted layout
// is switched on because table rows show formatted values, such as 31/13 for the digits 3113.
std::string Converted(const testing_support::TempDir& dir, const Bytes& file, bool ebcdic,
                      RecordFormat format) {
    testing_support::WriteFile(dir / "in.cdr", file);
    ConversionSettings settings;
    settings.inputPath = dir / "in.cdr";
    settings.outputPath = dir / "out";
    settings.mode = MakeMode(ebcdic ? AlcatelEbcdic : AlcatelAscii, TextOutput);
    settings.format = format;
    settings.formatted = true;
    EXPECT_TRUE(RunConversion(settings).succeeded);
    return testing_support::ReadText(dir / "out");
}

// Collects the chunks in the order they are handed over; returning true tells the export to go on.
// The check is EXPECT rather than ASSERT because a fatal assertion cannot be used in a function
// that returns a value.
std::string Exported(const TableSource& source, const ShownSlots& shown, RecordFormat format) {
    std::string out;
    EXPECT_TRUE(ExportRows(source, shown, format, [&](std::span<const std::uint8_t> bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }));
    return out;
}

// CSV cells of one line, unquoted.
std::vector<std::string> CsvCells(const std::string& line) {
    // Starts with one empty cell, so each comma outside quotes adds one more and an empty line
    // still gives one cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside quotes stands for one quote and must be tested before the closing
        // quote. The planted 123,4"5 arrives as "123,4""5": the comma is kept because quoting is
        // on, the pair becomes a single quote, and the last quote ends the quoting.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

class RecordTableTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Plant reads AsciiToEbcdic, so no damaged
    // EBCDIC file may be built earlier than this.
    static void SetUpTestSuite() { LoadTranslationTables(DATA_DIR); }
    testing_support::TempDir dir_;
};

} // namespace

TEST_F(RecordTableTest, RowsAndExportsAreTheConvertersRecords) {
    struct Case {
        const char* what;
        Bytes file;
        bool ebcdic;
    };
    // The cases own their bytes for the whole loop, which the borrowed sources need. The damaged
    // files bring in left-out records, cells that need quoting and a trailing part in both
    // character sets.
    const std::vector<Case> cases = {
        {"EBCDIC sample",
         testing_support::ReadFile(std::string(DATA_DIR) + "/../samples/s12-ebcdic.cdr"), true},
        {"ASCII sample",
         testing_support::ReadFile(std::string(DATA_DIR) + "/../samples/s12-ascii.cdr"), false},
        {"damaged EBCDIC", Damaged(true), true},
        {"damaged ASCII", Damaged(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableSource source = SourceOf(c.file, c.ebcdic);
        const ShownSlots all = ShownSlots::All(SlotCount(source.size));
        // An empty sample would make the comparisons below agree without testing anything.
        ASSERT_GT(all.Count(), 0);
        const std::string csv = Converted(dir_, c.file, c.ebcdic, RecordFormat::Csv);
        EXPECT_EQ(Exported(source, all, RecordFormat::Csv), csv);
        EXPECT_EQ(Exported(source, all, RecordFormat::JsonLines),
                  Converted(dir_, c.file, c.ebcdic, RecordFormat::JsonLines));

        // Every cell of every row the converter writes, in UTF-8 as the CSV has it.
        std::istringstream lines(csv);
        std::string line;
        std::getline(lines, line); // the titles
        // The CSV has no line for a left-out record, so the slot is tracked separately from the
        // line number and moves past such records, for example slot 71 of the damaged files.
        std::int64_t slot = 0;
        while (std::getline(lines, line)) {
            // getline removes the LF only; the CR would otherwise stay at the end of the last
            // cell.
            line.pop_back(); // CR
            const std::vector<std::string> cells = CsvCells(line);
            // Block and record number come before the fields. The count is fatal on mismatch
            // because the cells are indexed right after it.
            ASSERT_EQ(cells.size(), 2 + FieldCount) << line;
            TableRow row = ReadRow(source, slot);
            while (row.leftOut)
                row = ReadRow(source, ++slot);
            EXPECT_EQ(std::to_string(row.Block()), cells[0]);
            EXPECT_EQ(std::to_string(row.Record()), cells[1]);
            for (std::size_t f = 0; f < FieldCount; ++f)
                EXPECT_EQ(Utf8FromCp1251(row.fields[f]), cells[2 + f]) << "slot " << slot;
            ++slot;
        }
    }
}

TEST_F(RecordTableTest, ARowSaysWhereItIsWhatIsLeftOutAndWhatIsWrong) {
    const Bytes file = Damaged(true);
    const TableSource source = SourceOf(file, true);
    // Each block is 2048 bytes: an 8-byte header and 34 records of 60 bytes. The 100 trailing
    // bytes could hold a record, but only whole blocks count.
    EXPECT_EQ(SlotCount(source.size), 6 * 34) << "the trailing part is no row";
    // Block and record count from 1 while slots count from 0, so slot 3 is record 4 of block 1, at
    // byte 8 + 180 = 188. The impossible date is still shown as read, with the problem reported
    // beside it.
    const TableRow month = ReadRow(source, 3);
    EXPECT_EQ(month.Block(), 1);
    EXPECT_EQ(month.Record(), 4);
    EXPECT_EQ(month.Offset(), 8 + 3 * 60);
    EXPECT_EQ(month.fields[4], "31/13");
    EXPECT_EQ(month.problems, "Поле 5: месяц вне 01–12");
    EXPECT_EQ(ReadRow(source, 41).problems, "Поле 7: минуты вне 00–59");
    // A record with F in field 1 is left out, not wrong: its fields can still be read, and its
    // problem text stays empty.
    const TableRow leftOut = ReadRow(source, 71);
    EXPECT_TRUE(leftOut.leftOut);
    EXPECT_EQ(leftOut.fields[0], "F");
    EXPECT_EQ(leftOut.problems, "");
    EXPECT_FALSE(ReadRow(source, 0).leftOut);
    EXPECT_EQ(ReadRow(source, 0).problems, "");

    // SlotAt goes from a byte to the record holding it. Byte 2047 gives (2047 - 8) / 60 = 33, the
    // last record of the first block; byte 2048 + 8 + 60 is the second record of the next block,
    // slot 34 + 1 = 35. Header bytes and bytes after the last whole block belong to no slot.
    EXPECT_EQ(SlotAt(0, source.size), std::nullopt) << "a header";
    EXPECT_EQ(SlotAt(8, source.size), 0);
    EXPECT_EQ(SlotAt(2047, source.size), 33);
    EXPECT_EQ(SlotAt(2048 + 8 + 60, source.size), 35);
    EXPECT_EQ(SlotAt(6 * 2048 + 10, source.size), std::nullopt) << "the trailing part";
}

// A day is returned as month * 100 + day, so 31/12 becomes 1231 and 01.02 becomes 201. Plain
// number comparison then follows the calendar, which a date range relies on.
TEST_F(RecordTableTest, DaysAreReadAsTheFormattedLayoutWritesThem) {
    EXPECT_EQ(ParseDay("31/12"), 1231);
    EXPECT_EQ(ParseDay("01.02"), 201);
    EXPECT_EQ(ParseDay("0102"), 201);
    // Refused are wrong lengths, days and months out of range, letters, and a separator other than
    // a slash or a dot.
    for (const char* bad : {"", "1/2", "32/01", "01/13", "00/05", "ab/cd", "01-02", "010203"})
        EXPECT_EQ(ParseDay(bad), std::nullopt) << bad;
}

TEST_F(RecordTableTest, FilterAndSortAgreeWithAPlainReference) {
    Bytes file = Generated(true, 40, 5);
    // A fixed seed makes the same slots come up on each run. A slot may be drawn twice; the later
    // planting then overwrites the earlier one.
    std::mt19937 random(3);
    // Planted values: a number in field 4 of some records, dates around the range, problems.
    for (int i = 0; i < 60; ++i) {
        const auto slot = static_cast<std::int64_t>(random() % (40 * 34));
        // 7123456 contains the searched text 2345 and 9876543 does not, so the text filters have
        // both hits and near misses.
        Plant(file, slot, 4, i % 3 == 0 ? "7123456" : "9876543", true);
        // Multiples of 5 get month 13, other even steps 15 March, which is inside the range 10/03
        // to 31/03, and the remaining ones 1 April, one day past its end.
        Plant(file, slot, 5, i % 5 == 0 ? "3113" : i % 2 == 0 ? "1503" : "0104", true);
        if (i % 7 == 0)
            Plant(file, slot, 6, "256000", true);
        if (i % 11 == 0)
            Plant(file, slot, 1, "F", true);
        if (i % 13 == 0)
            Plant(file, slot, 4, "ABCDEFGHIJKLMNO", true); // letters: a key that is not exact
    }
    // Q and Z in neighbouring fields of one record prepare the searches for "qz" and "zz" further
    // down.
    Plant(file, 7, 2, "QQQ", true);
    Plant(file, 7, 3, "ZZZZZZZZ", true);
    const TableSource source = SourceOf(file, true);
    const std::int64_t slots = SlotCount(source.size);
    // Indexed by slot: both the filter reference and the sort reference take their rows from here.
    std::vector<TableRow> rows;
    for (std::int64_t slot = 0; slot < slots; ++slot)
        rows.push_back(ReadRow(source, slot));

    std::vector<RowFilter> filters(7);
    filters[0].text = "2345";
    filters[1].text = "2345";
    filters[1].where = 4;
    filters[2].from = ParseDay("10/03");
    filters[2].to = ParseDay("31/03");
    filters[3].onlyProblems = true;
    filters[4].showLeftOut = false;
    // The filter text is given in code page 1251, so it is converted first; its capitals have to
    // find the small letters of the month problem.
    filters[5].text = Cp1251FromUtf8("МЕСЯЦ"); // case ignored in Cyrillic too
    filters[5].where = RowFilter::WhereProblems;
    filters[6].text = "abcd"; // case ignored
    filters[6].to = ParseDay("31/03");
    for (std::size_t i = 0; i < filters.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::int64_t> expected;
        for (const TableRow& row : rows) {
            // The reference applies the filter to one row at a time in file order; FilterSlots
            // must give the same slots in the same order.
            if (filters[i].Matches(row))
                expected.push_back(row.slot);
        }
        const ShownSlots shown = FilterSlots(source, filters[i]);
        std::vector<std::int64_t> got;
        for (std::int64_t r = 0; r < shown.Count(); ++r)
            got.push_back(shown.Slot(r));
        EXPECT_EQ(got, expected);
        // Each filter must pass some rows and hold back others, or the agreement above would say
        // little.
        EXPECT_FALSE(expected.empty());
        EXPECT_LT(expected.size(), rows.size());
    }
    EXPECT_EQ(rows[0].fields[3].find("2345"), std::string::npos);

    // A text is found inside one field, never across two.
    RowFilter across;
    across.text = "qz";
    EXPECT_EQ(FilterSlots(source, across).Count(), 0);
    across.text = "zz";
    EXPECT_EQ(FilterSlots(source, across).Count(), 1);

    // Sorting is tried on the whole file and on a subset, where a row number no longer equals its
    // slot.
    const ShownSlots filtered = FilterSlots(source, filters[4]);
    for (const ShownSlots& shown : {ShownSlots::All(slots), filtered}) {
        for (int column = 0; column < TableColumnCount; ++column) {
            for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
                SCOPED_TRACE(testing::Message()
                             << "column " << column << " order " << static_cast<int>(order)
                             << " all " << shown.IsAll());
                std::vector<std::int64_t> expected;
                for (std::int64_t r = 0; r < shown.Count(); ++r)
                    expected.push_back(shown.Slot(r));
                // Sort key of a slot as text. Numbers get a large base added so that they have
                // equal lengths and text order matches number order: blocks 9 and 10 become
                // 1000009 and 1000010, while plain "10" would sort before "9".
                const auto text = [&](std::int64_t slot) -> std::string {
                    const TableRow& row = rows[static_cast<std::size_t>(slot)];
                    if (column == BlockColumn)
                        return std::to_string(1000000 + row.Block());
                    if (column == RecordColumn)
                        return std::to_string(100 + row.Record());
                    if (column == OffsetColumn)
                        return std::to_string(100000000 + row.Offset());
                    return column == ProblemsColumn
                               ? row.problems
                               : row.fields[static_cast<std::size_t>(column - FirstFieldColumn)];
                };
                // Stable in both directions: descending order swaps the comparison instead of
                // reversing the result, so rows with equal keys stay in file order either way.
                std::stable_sort(expected.begin(), expected.end(), [&](auto a, auto b) {
                    return order == SortOrder::Ascending ? text(a) < text(b) : text(a) > text(b);
                });
                const ShownSlots sorted = SortSlots(source, shown, column, order);
                ASSERT_EQ(sorted.Count(), shown.Count());
                std::vector<std::int64_t> got;
                for (std::int64_t r = 0; r < sorted.Count(); ++r)
                    got.push_back(sorted.Slot(r));
                EXPECT_EQ(got, expected);
                // A slot put back where the sort puts it.
                const std::int64_t slot = got[got.size() / 2];
                // Removes the middle row from a copy and asks where its slot belongs. Among equal
                // keys only file order decides, so the answer must be exactly the row it was taken
                // from.
                ShownSlots without = sorted;
                without.Remove(static_cast<std::int64_t>(got.size() / 2));
                EXPECT_EQ(SortedRowFor(source, without, column, order, slot),
                          static_cast<std::int64_t>(got.size() / 2));
            }
        }
        // FileOrder undoes an earlier sort, giving back the rows as they were shown before it.
        const ShownSlots back = SortSlots(
            source, SortSlots(source, shown, 6, SortOrder::Descending), 6, SortOrder::FileOrder);
        for (std::int64_t r = 0; r < shown.Count(); ++r)
            ASSERT_EQ(back.Slot(r), shown.Slot(r));
    }
}

TEST_F(RecordTableTest, NoWholeBlockNoRowsAndAFailedWriteStopsTheExport) {
    // One byte short of a 2048-byte block, so there is no row to read, filter or export; the CSV
    // still gets its title line.
    const Bytes short_(2047, 0x40);
    const TableSource source = SourceOf(short_, true);
    EXPECT_EQ(SlotCount(source.size), 0);
    RowFilter any;
    any.text = "1";
    EXPECT_EQ(FilterSlots(source, any).Count(), 0);
    EXPECT_EQ(Exported(source, ShownSlots::All(0), RecordFormat::Csv),
              "block,record,f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14\r\n");

    // 2000 blocks hold 68,000 records, enough for the export to need more than one write.
    const Bytes file = Generated(true, 2000);
    const TableSource big = SourceOf(file, true);
    int writes = 0;
    // The first write is accepted and the second refused. The export must then return false and
    // make no third call.
    EXPECT_FALSE(ExportRows(big, ShownSlots::All(SlotCount(big.size)), RecordFormat::Csv,
                            [&](std::span<const std::uint8_t>) { return ++writes < 2; }));
    EXPECT_EQ(writes, 2) << "nothing more after the failure";
}

TEST(RecordColumnsTest, TimesAndDaysFromTheirDigits) {
    // Only a pointer is passed on, without a length, so a time text needs its full six characters
    // and a day text its four.
    const auto digits = [](const char* text) {
        return reinterpret_cast<const std::uint8_t*>(text);
    };
    // Results are in nanoseconds. 235959 is 23 * 3600 + 59 * 60 + 59 = 86399 seconds, multiplied
    // by this.
    constexpr std::int64_t Second = 1'000'000'000;
    struct TimeCase {
        const char* text;
        bool duration;
        std::int64_t seconds; // -1: no such time
    };
    // 24:00:00 is valid as a duration but not as a time of day, while 60 minutes are refused even
    // in a duration. A space or a letter among the digits makes the text no time at all.
    for (const TimeCase& c : std::initializer_list<TimeCase>{{"000000", false, 0},
                                                             {"235959", false, 86399},
                                                             {"240000", false, -1},
                                                             {"240000", true, 86400},
                                                             {"996059", true, -1},
                                                             {"12 000", false, -1},
                                                             {"1200F0", false, -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orvalo::TimeOfDigits(digits(c.text), c.duration),
                  c.seconds < 0 ? orvalo::NotATime : c.seconds * Second);
    }
    struct DayCase {
        const char* text;
        int year;
        std::int64_t days; // since 1970-01-01; -1: no such day
    };
    // The digits are day then month, and the year comes separately because it decides 29 February:
    // valid in 2024 and in 2000, which divides by 400, but not in 1900 or 2026. For 2024 the count
    // is 19723 days to 1 January plus 59, which is 19782.
    for (const DayCase& c : std::initializer_list<DayCase>{{"0101", 1970, 0},
                                                           {"2902", 2024, 19782},
                                                           {"2902", 2026, -1},
                                                           {"2902", 2000, 11016},
                                                           {"2902", 1900, -1},
                                                           {"3104", 2026, -1},
                                                           {"3112", 2026, 20818},
                                                           {"0013", 2026, -1},
                                                           {"00 1", 2026, -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orvalo::DateOfDigits(digits(c.text), c.year),
                  c.days < 0 ? orvalo::NotATime : c.days * 86400 * Second);
    }
}

TEST(RecordColumnsTest, CategoriesHoldEachDistinctTextOnceInTheOrderFirstMet) {
    // Short texts kept in the table, long ones beside it, the empty one, and enough of them
    // for the table to grow many times.
    orvalo::CategoryColumn column;
    std::vector<std::string> rows;
    for (int i = 0; i < 20000; ++i) {
        // Each number comes round four times, and 5000 is not a multiple of 3, so it turns up both
        // with and without the long suffix: row 3 is "3" followed by the x's, row 5003 is plain
        // "3". That makes about 10,000 distinct texts. Row 0 is cleared, so the empty text gets
        // code 0.
        std::string text = std::to_string(i % 5000);
        if (i % 3 == 0)
            text += std::string(20, 'x');
        if (i % 997 == 0)
            text.clear();
        rows.push_back(text);
        column.Add(rows.back());
    }
    std::vector<std::string> distinct;
    std::vector<std::int32_t> expected;
    for (const std::string& row : rows) {
        const auto at = std::find(distinct.begin(), distinct.end(), row);
        // For a text not met before, `at` is the end, and its distance is the index the text gets
        // when appended. It must be taken before push_back, which may invalidate the iterator.
        expected.push_back(static_cast<std::int32_t>(at - distinct.begin()));
        if (at == distinct.end())
            distinct.push_back(row);
    }
    std::vector<std::int32_t> codes;
    for (std::size_t row = 0; row < rows.size(); ++row)
        codes.push_back(column.Code(row));
    EXPECT_EQ(codes, expected);
    // About 10,000 codes do not fit in one signed byte, which ends at 127, but do fit in two.
    EXPECT_EQ(column.CodeBytes(), 2); // the width pandas gives codes of that many texts
    ASSERT_EQ(column.Count(), distinct.size());
    for (std::size_t code = 0; code < distinct.size(); code += 97)
        EXPECT_EQ(column.Category(code), distinct[code]);
    // Texts of code page 1251 become UTF-8; UTF-8 ones stay as they are.
    orvalo::CategoryColumn cp1251;
    cp1251.Add("\xCF\xEE\xEB\xE5");
    EXPECT_EQ(cp1251.Category(0), "Поле");
    // The flag marks the added texts as UTF-8 already; converting them again would garble them.
    orvalo::CategoryColumn utf8(true);
    utf8.Add("Поле");
    EXPECT_EQ(utf8.Category(0), "Поле");
}
