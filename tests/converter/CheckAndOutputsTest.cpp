// `orvalo --check` and its reports, and the CSV, JSON Lines and SQLite outputs, through the
// command-line mode.

#include "BatchMode.h"
#include "BatchRunFixture.h"
#include "CallRecordGenerator.h"
#include "DatabaseQuery.h"
#include "FileCheck.h"
#include "RecordLines.h"
#include "RecordRows.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>

using namespace orvalo;
using namespace testing_support;

namespace {

// A sound ASCII record: 31 December, 23:59:59.
Bytes SoundRecord() {
    // Offsets in this text are what the tests patch by: 4 and 12 start two numbers padded with F
    // to 8 and 15 characters, 27 the day and month, 31 the time, 37 a second time value, 43 six
    // digits, and 49 a two-character field. The text ends at byte 54.
    const std::string text = "1ABC1234FFFF5556677FFFFFFFF3112235959000130000042"
                             "0712AB";
    Bytes record(text.begin(), text.end());
    // Field 13 is binary and takes bytes 55 to 58, with a zero among them, so it is appended byte
    // by byte instead of being part of the string. The closing Z at 59 brings the record to 60
    // bytes.
    record.insert(record.end(), {0x00, 0xFF, 0x0A, 0x0D, 'Z'});
    return record;
}

// One block of sound records, "HDR00001" as its header.
Bytes SoundBlock() {
    // The header is 8 bytes and 34 records of 60 follow, so a block is 8 + 34 × 60 = 2048 bytes.
    // Record r, counted from 0, starts at 8 + r × 60 within its block; the offsets in the tests
    // below all come from this.
    const std::string header = "HDR00001";
    Bytes block(header.begin(), header.end());
    for (int r = 0; r < 34; ++r) {
        const Bytes record = SoundRecord();
        block.insert(block.end(), record.begin(), record.end());
    }
    return block;
}

// Overwrites bytes in place and never grows the file, so offset plus the length of the new bytes
// must stay within what the file already holds. A zero byte has to be passed with an explicit
// length, since a view made from a plain literal ends at the first zero.
void Put(Bytes& file, std::size_t offset, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

using CheckTest = BatchRunTest;

} // namespace

// One damaged file, one sound file and one that does not exist go through a single run. The
// expected text fixes the order of the lines, the offsets, the totals and the exit status, so a
// change to the wording of the report has to be made here too.
TEST_F(CheckTest, DamagedRecordsAndAFileCutMidBlock) {
    Bytes file = SoundBlock();
    const Bytes second = SoundBlock();
    file.insert(file.end(), second.begin(), second.end());
    // The offsets count from the start of the file: record 3 is at 8 + 2 × 60 = 128 and record 6
    // at 8 + 5 × 60 = 308, the numbers the report must print. It gives the start of the record,
    // not of the bad field.
    Put(file, 8 + 2 * 60 + 27, "3113");             // block 1, record 3: month 13
    Put(file, 8 + 5 * 60 + 31, "245959");           // block 1, record 6: hour 24
    Put(file, 2048 + 3, std::string_view("\0", 1)); // block 2: its header
    Put(file, 2048 + 8, "F");                       // block 2, record 1: left out
    file.resize(file.size() + 100, 'x');            // cut short of a third block
    WriteFile(dir_ / "day.cdr", file);
    WriteFile(dir_ / "sound.cdr", SoundBlock());

    // Their records are all alike: repeats are a test of their own below.
    EXPECT_EQ(Run({"--check", dir_ / "sound.cdr", "--input-type", "ascii", "--no-duplicates"}), 0);
    // Of the 68 records in the first file one is left out, which leaves 67 dated: 66 under 31/12
    // and one under the impossible 31/13, as a bad date is still counted as it reads. The total of
    // 102 records is 68 + 34; the absent file adds none, and it is counted as not read, not as a
    // file with errors.
    EXPECT_EQ(Run({"--check", dir_ / "day.cdr", dir_ / "sound.cdr", dir_ / "none.cdr",
                   "--input-type", "ascii", "--no-duplicates"}),
              1);
    EXPECT_EQ(out_.str(),
              dir_ / "day.cdr" +
                  ": 4196 байт, блоков 2, записей 68, хвост 100 байт, пропущено 1, пустых 0, "
                  "ошибок 3\n"
                  "  блок 1, запись 3, смещение 128, поле 5: месяц вне 01–12\n"
                  "  блок 1, запись 6, смещение 308, поле 6: часы вне 00–23\n"
                  "  блок 2, заголовок, смещение 2048: заголовок: непечатаемый байт 0x00\n"
                  "  даты: 31/12 — 66, 31/13 — 1\n" +
                  dir_ / "sound.cdr" +
                  ": 2048 байт, блоков 1, записей 34, хвост 0 байт, пропущено 0, пустых 0, "
                  "ошибок 0\n"
                  "  даты: 31/12 — 34\n" +
                  dir_ / "none.cdr" + ": ошибка: Cannot open file \"" + dir_ / "none.cdr" +
                  "\". No such file or directory\n"
                  "Итого: файлов 3, записей 102, с ошибками 1, не прочитано 1, ошибок 3\n");
    // Status 2 is for a command line that makes no sense, here an unknown report type and an
    // output given to a check. Status 1 is for a run that found something wrong.
    EXPECT_EQ(Run({"--check", dir_ / "day.cdr", "--report", "xml"}), 2);
    EXPECT_EQ(Run({"--check", dir_ / "day.cdr", "--output", "x"}), 2);
}

// Every slot first gets its own two-character mark, so the only repeats are the ones copied in on
// purpose. No record is damaged, which shows that repeats alone are enough for exit status 1.
TEST_F(CheckTest, RecordsRepeatedWithinAndAcrossFiles) {
    // Day 1 holds records 1 and 2 twice each; day 2 holds record 1 again, record 3, and a
    // record left out ("F") that repeats too but is no record.
    Bytes day1 = SoundBlock();
    Bytes day2 = SoundBlock();
    // The letter runs through 26 values and the digit counts the rounds: record 0 gets A0, record
    // 25 gets Z0 and record 26 gets A1. Day 2 uses small letters, so nothing matches across the
    // two files before the copies are made.
    for (int r = 0; r < 34; ++r) {
        Put(day1, 8 + static_cast<std::size_t>(r) * 60 + 49,
            std::string(1, static_cast<char>('A' + r % 26)) + std::to_string(r / 26));
        Put(day2, 8 + static_cast<std::size_t>(r) * 60 + 49,
            std::string(1, static_cast<char>('a' + r % 26)) + std::to_string(r / 26));
    }
    // Record numbers here count from 0, while the report counts from 1. Copying to 10 therefore
    // shows up as record 11 at 8 + 10 × 60 = 608.
    const auto copy = [](Bytes& to, int toRecord, const Bytes& from, int fromRecord) {
        std::copy_n(from.begin() + 8 + fromRecord * 60, 60, to.begin() + 8 + toRecord * 60);
    };
    copy(day1, 10, day1, 0);
    copy(day1, 11, day1, 1);
    copy(day2, 5, day1, 0);
    // The marked slot 20 is copied over slot 21, which makes the two identical to the last byte.
    // If left-out records were compared as well, the report would show three repeated records
    // instead of two.
    Put(day2, 8 + 20 * 60, "F");
    Put(day2, 8 + 21 * 60, "F");
    copy(day2, 21, day2, 20);
    WriteFile(dir_ / "day1.cdr", day1);
    WriteFile(dir_ / "day2.cdr", day2);
    const std::string one = dir_ / "day1.cdr";
    const std::string two = dir_ / "day2.cdr";

    EXPECT_EQ(Run({"--check", one, two, "--input-type", "ascii"}), 1) << err_.str();
    // Bytes 8 to 67 are record 1 and bytes 68 to 127 record 2. Neither was overwritten by the
    // copies, so they still hold the text that the report should quote.
    const std::string shown0 = ShownRecordText(std::string(day1.begin() + 8, day1.begin() + 68));
    const std::string shown1 = ShownRecordText(std::string(day1.begin() + 68, day1.begin() + 128));
    const std::string report = out_.str();
    // Two records in five places: the first is found three times, the second twice. The first
    // occurrence counts as a place too, and places are listed in the order of the files on the
    // command line, then by offset.
    const std::string repeats =
        "Повторы записей: 2 в 5 местах\n"
        "  повтор записи " +
        shown0 +
        ":\n"
        "    " +
        one +
        ": блок 1, запись 1, смещение 8\n"
        "    " +
        one +
        ": блок 1, запись 11, смещение 608\n"
        "    " +
        two +
        ": блок 1, запись 6, смещение 308\n"
        "  повтор записи " +
        shown1 +
        ":\n"
        "    " +
        one +
        ": блок 1, запись 2, смещение 68\n"
        "    " +
        one +
        ": блок 1, запись 12, смещение 668\n"
        "Итого: файлов 2, записей 68, с ошибками 0, не прочитано 0, ошибок 0, повторов записей 2\n";
    // Only the end is compared, because the lines about each file come before the repeats.
    EXPECT_TRUE(report.ends_with(repeats)) << report;

    ASSERT_EQ(Run({"--check", one, two, "--input-type", "ascii", "--report", "json"}), 1);
    const nlohmann::json json = nlohmann::json::parse(out_.str());
    EXPECT_EQ(json["repeated_records"], 2);
    ASSERT_EQ(json["repeats"].size(), 2u);
    EXPECT_EQ(json["repeats"][0]["places"].size(), 3u);
    EXPECT_EQ(json["repeats"][0]["places"][2]["path"], two);
    // The third place is the copy in day 2, slot 5, at 8 + 5 × 60 = 308.
    EXPECT_EQ(json["repeats"][0]["places"][2]["offset"], 308);

    // Off: nothing is said of them, and the files are sound.
    EXPECT_EQ(Run({"--check", one, two, "--input-type", "ascii", "--no-duplicates"}), 0);
    EXPECT_EQ(out_.str().find("Повтор"), std::string::npos);
    // The option belongs to checking only; together with a conversion it is a usage error.
    EXPECT_EQ(Run({"--convert", one, "--no-duplicates"}), 2);
}

// Repeats are found in two passes: CheckFile gathers a hash for each record, RepeatedHashes keeps
// those seen more than once, and FindRepeatedRecords goes back to the files to compare the bytes.
// Without the last step X, Y and Z would be reported as one record in six places.
TEST_F(CheckTest, RecordsSharingAHashAreToldApartByTheirBytes) {
    // Flipping the top bit of the record's first word and bit 2 of its third leaves the hash as
    // it was (so does the same with its second and fourth words): X, Y and Z share one hash.
    Bytes file = SoundBlock();
    for (int r = 0; r < 34; ++r)
        Put(file, 8 + static_cast<std::size_t>(r) * 60 + 49,
            std::string(1, static_cast<char>('A' + r % 26)) + std::to_string(r / 26));
    const Bytes x(file.begin() + 8, file.begin() + 68);
    Bytes y = x;
    // Byte 7 is the last of the first eight-byte word, and byte 19 lies in the third word, bytes
    // 16 to 23. For z the same two changes are made 8 bytes further on, in the second and fourth
    // words.
    y[7] ^= 0x80;
    y[19] ^= 0x04;
    Bytes z = x;
    z[15] ^= 0x80;
    z[27] ^= 0x04;
    // These two checks guard the test itself. If RecordHash changes, the chosen bits may no longer
    // collide, and new ones must be found for the rest to prove anything.
    ASSERT_EQ(RecordHash(y.data()), RecordHash(x.data()));
    ASSERT_EQ(RecordHash(z.data()), RecordHash(x.data()));
    // Slots 1 to 6: X Y X Z Y Y.
    const Bytes* order[] = {&x, &y, &x, &z, &y, &y};
    // X lands at offsets 8 and 128, Y at 68, 248 and 308, and Z once at 188. The slots after these
    // keep their own marks and are unique.
    for (std::size_t r = 0; r < 6; ++r)
        std::copy(order[r]->begin(), order[r]->end(), file.begin() + 8 + r * 60);
    WriteFile(dir_ / "a.cdr", file);
    const std::string path = dir_ / "a.cdr";

    const FileReport checked = CheckFile(path, AlcatelAscii, -1, 0, true);
    const std::vector<std::uint64_t> repeated = RepeatedHashes({checked.recordHashes});
    // All six slots share one hash, so it is listed once, however many different records stand
    // behind it.
    ASSERT_EQ(repeated, std::vector<std::uint64_t>{RecordHash(x.data())});
    // The limit cuts only the list of records to show. The totals of 2 records and 5 places must
    // come out the same for a limit of 0, 1 or 10, since the report prints them even when the list
    // is short.
    for (const std::size_t listed : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
        SCOPED_TRACE(listed);
        const RepeatedRecords found = FindRepeatedRecords({path}, AlcatelAscii, repeated, listed);
        EXPECT_EQ(found.records, 2);
        EXPECT_EQ(found.places, 5);
        ASSERT_EQ(found.listed.size(), std::min<std::size_t>(listed, 2));
        if (listed == 0)
            continue;
        // Records are listed by their first occurrence, so X at slot 1 comes before Y at slot 2. Z
        // shares their hash but occurs once, so it is not in the list.
        EXPECT_EQ(found.listed[0].bytes, std::string(x.begin(), x.end()));
        // Each place reads as file index, block, record and offset; the file index counts from 0,
        // block and record from 1.
        EXPECT_EQ(found.listed[0].places,
                  (std::vector<RepeatedRecord::Place>{{0, 1, 1, 8}, {0, 1, 3, 128}}));
        if (listed == 1)
            continue;
        EXPECT_EQ(found.listed[1].bytes, std::string(y.begin(), y.end()));
        EXPECT_EQ(found.listed[1].places, (std::vector<RepeatedRecord::Place>{
                                              {0, 1, 2, 68}, {0, 1, 5, 248}, {0, 1, 6, 308}}));
    }
}

// Offset 29 is the month within a record, so 25 records get month 13 and one problem each.
TEST_F(CheckTest, TwentyProblemLinesAndTheRestCounted) {
    Bytes file = SoundBlock();
    for (int r = 0; r < 25; ++r)
        Put(file, 8 + static_cast<std::size_t>(r) * 60 + 29, "13");
    WriteFile(dir_ / "many.cdr", file);
    EXPECT_EQ(Run({"--check", dir_ / "many.cdr", "--input-type", "ascii", "--no-duplicates"}), 1);
    const std::string report = out_.str();
    // One line for the file, 20 problems, one line for the 5 that were not listed, one for the
    // dates and one for the total: 24 in all.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1 + 20 + 1 + 1 + 1);
    EXPECT_NE(report.find("  … и ещё 5\n"), std::string::npos) << report;
}

TEST_F(CheckTest, TheJsonReportReadsBack) {
    cdrgen::GeneratorOptions options;
    options.blocks = 3;
    Bytes file = cdrgen::GenerateFile(options); // EBCDIC
    // 0xF9 is the digit 9 in EBCDIC, so the month becomes 99. Both digits are bad but the field is
    // reported once, which is why a single problem is expected below.
    file[2048 + 8 + 60 + 27 + 2] = 0xF9;        // block 2, record 2: month 9x
    file[2048 + 8 + 60 + 27 + 3] = 0xF9;
    WriteFile(dir_ / "a.cdr", file);
    ASSERT_EQ(Run({"--check", dir_ / "a.cdr", dir_ / "gone.cdr", "--report", "json"}), 1);
    const nlohmann::json report = nlohmann::json::parse(out_.str());
    ASSERT_EQ(report["files"].size(), 2u);
    const nlohmann::json& a = report["files"][0];
    EXPECT_EQ(a["path"], dir_ / "a.cdr");
    EXPECT_EQ(a["size"], 3 * 2048);
    EXPECT_EQ(a["blocks"], 3);
    EXPECT_EQ(a["records"], 102);
    EXPECT_EQ(a["trailing_bytes"], 0);
    EXPECT_EQ(a["left_out"], options.emptySlots);
    EXPECT_EQ(a["empty"], 0);
    std::int64_t dated = 0;
    for (const auto& [date, count] : a["dates"].items())
        dated += count.get<std::int64_t>();
    // Every record that is not left out is counted under some date, including the damaged one, so
    // the counts add up to 102 less the empty slots.
    EXPECT_EQ(dated, 102 - options.emptySlots);
    ASSERT_EQ(a["problems"].size(), 1u);
    EXPECT_EQ(a["problems"][0]["block"], 2);
    EXPECT_EQ(a["problems"][0]["record"], 2);
    EXPECT_EQ(a["problems"][0]["offset"], 2048 + 8 + 60);
    EXPECT_EQ(a["problems"][0]["field"], 5);
    EXPECT_EQ(a["problems"][0]["reason"], "месяц вне 01–12");
    const nlohmann::json& gone = report["files"][1];
    // A file that cannot be read has an error in place of its figures, and it does not add to the
    // number of problems.
    EXPECT_TRUE(gone.contains("error"));
    EXPECT_FALSE(gone.contains("size"));
    EXPECT_EQ(report["problems"], 1);
}

TEST_F(CheckTest, ADatabaseOfRecords) {
    cdrgen::GeneratorOptions options;
    options.blocks = 3;
    WriteFile(dir_ / "a.cdr", cdrgen::GenerateFile(options));
    // Another seed gives the second file different records.
    options.seed = 2;
    options.blocks = 2;
    WriteFile(dir_ / "b.cdr", cdrgen::GenerateFile(options));
    const std::string db = dir_ / "calls.sqlite";
    ASSERT_EQ(Run({"--convert", dir_ / "a.cdr", dir_ / "b.cdr", "--output-type", "sqlite",
                   "--output", db, "-j", "2"}),
              0)
        << err_.str();
    // The generator leaves 5 slots empty in each file by default and these are not stored: 102 − 5
    // + 68 − 5 = 160 rows.
    const int expected = 3 * 34 - 5 + 2 * 34 - 5;
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM records"),
              std::vector<std::string>{std::to_string(expected)});
    // Query returns each row as one string with its columns joined by a bar. The ids follow the
    // order of the command line even though the run was given -j 2.
    EXPECT_EQ(Query(db, "SELECT path, blocks FROM files ORDER BY id"),
              (std::vector<std::string>{dir_ / "a.cdr|3", dir_ / "b.cdr|2"}));
    // A record as the formatted layout writes it, field by field.
    const std::vector<std::string> first =
        Query(db, "SELECT f5, f6, f13 FROM records WHERE block = 1 AND record = 1 AND file_id = 1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), std::string("DD/MM|HH:MM:SS|XXXXHXXXXH").size()) << first[0];
    // Records per date, as the README shows it.
    const std::vector<std::string> dates =
        Query(db, "SELECT f5, COUNT(*) FROM records GROUP BY f5 ORDER BY f5");
    int dated = 0;
    for (const std::string& row : dates)
        dated += std::stoi(row.substr(row.find('|') + 1));
    EXPECT_EQ(dated, expected);

    // A file already there is refused, and kept; --replace replaces it.
    EXPECT_EQ(Run({"--convert", dir_ / "a.cdr", "--output-type", "sqlite", "--output", db}), 1);
    EXPECT_NE(err_.str().find("--replace"), std::string::npos) << err_.str();
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM files"), std::vector<std::string>{"2"});
    // Only the rows of a.cdr are replaced. The rows of b.cdr stay and those of a.cdr are not
    // doubled, so both counts are the same as before.
    EXPECT_EQ(
        Run({"--convert", dir_ / "a.cdr", "--output-type", "sqlite", "--output", db, "--replace"}),
        0)
        << err_.str();
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM files"), std::vector<std::string>{"2"});
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM records"),
              std::vector<std::string>{std::to_string(expected)});
}

// The real program is started here instead of BatchMain, because the file size limit applies to a
// whole process and must not fall on the test runner.
TEST(CheckProgramTest, ADatabaseFailingHalfWayIsLeftAsItWas) {
    TempDir dir;
    cdrgen::GeneratorOptions options;
    options.blocks = 2;
    WriteFile(dir / "small.cdr", cdrgen::GenerateFile(options));
    options.blocks = 2000; // far more than the database may grow by
    WriteFile(dir / "big.cdr", cdrgen::GenerateFile(options));
    const std::string db = dir / "calls.sqlite";
    const std::string orvalo = std::string("'") + ORVALO_EXE + "' --tables '" + DATA_DIR + "'";
    ASSERT_EQ(std::system((orvalo + " -q --convert '" + (dir / "small.cdr") +
                           "' --output-type sqlite --output '" + db + "'")
                              .c_str()),
              0);
    const Bytes before = ReadFile(db);
    // The limit leaves the database room for 200000 bytes more, while the big file has 68000
    // record slots, so writing fails after part of the rows has gone in.
    const int status = std::system(("prlimit --fsize=" + std::to_string(before.size() + 200000) +
                                    " " + orvalo + " -q --convert '" + (dir / "big.cdr") +
                                    "' --output-type sqlite --output '" + db + "' 2>/dev/null")
                                       .c_str());
    // Status 1 means that the program noticed the failed write and ended by itself; being killed
    // by the signal for the size limit would not give this value.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM files"), std::vector<std::string>{"1"});
    // Only the 2 × 34 − 5 = 63 records of the small file are there, so no row of the failed run
    // was kept.
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM records"),
              std::vector<std::string>{std::to_string(2 * 34 - 5)});
}

TEST(RecordRowsTest, CsvQuotesOnlyWhatMustBeAndWritesUtf8) {
    // The record is taken by value because CallRecord is built on a view of its bytes; the copy
    // lives until the line has been written. 7 and 3 come out as the first two columns.
    const auto row = [](Bytes record) {
        ByteBuffer out;
        WriteCsvRecord(
            out, 7, 3,
            CallRecord{std::span<const std::uint8_t, RecordSize>(record.data(), RecordSize)});
        return std::string(out.View().begin(), out.View().end());
    };
    Bytes record = SoundRecord();
    // The F padding of the numbers turns into spaces, and the four binary bytes are written as two
    // hexadecimal words, each ending in H.
    EXPECT_EQ(row(record), "7,3,1,ABC,1234    ,5556677        ,31/12,23:59:59,00:01:30,000042,07,"
                           "12,A,B,00FFH0A0DH,Z\r\n");
    // The field now holds a comma, a quote and a Cyrillic letter. It is put in quotes, its own
    // quote is doubled, and the letter becomes the two bytes D0 90.
    record[1] = ',';
    record[2] = '"';
    record[3] = 0xC0; // "А" in code page 1251
    EXPECT_EQ(row(record), "7,3,1,\",\"\"\xD0\x90\",1234    ,5556677        ,31/12,23:59:59,"
                           "00:01:30,000042,07,12,A,B,00FFH0A0DH,Z\r\n");
    record[0] = 'F';
    EXPECT_EQ(row(record), "") << "left out by the formatted layout";
}

TEST_F(CheckTest, RecordTextsInReportsAreDecodedAndEscaped) {
    // Field 5 as bytes no two of which may read alike: an ESC, code page 1251 letters, the
    // byte 1251 leaves undefined beside its neighbour, a backslash that could spell an escape.
    const std::string_view dates[] = {std::string_view("\x1B[0m", 4), "\xC0\xC1\xC2\xC3",
                                      "\x98\x98\x98\x98", "\x99\x99\x99\x99", "\\x1B"};
    Bytes file = SoundBlock();
    for (std::size_t r = 0; r < std::size(dates); ++r)
        Put(file, 8 + r * 60 + 27, dates[r]);
    WriteFile(dir_ / "dates.cdr", file);

    ASSERT_EQ(Run({"--check", dir_ / "dates.cdr", "--input-type", "ascii"}), 1);
    const std::string human = out_.str();
    EXPECT_EQ(human.find('\x1B'), std::string::npos) << "no control byte reaches a terminal";
    // The dates come in the order of their raw bytes: 1B, 31, 5C, 98, 99, C0. The slash falls
    // after the second byte, even inside what looks like an escape. A real backslash is doubled,
    // so the typed text \x1B cannot be taken for the control byte.
    EXPECT_NE(human.find("  даты: \\x1B[/0m — 1, 31/12 — 29, \\\\x/1B — 1, "
                         "\\x98\\x98/\\x98\\x98 — 1, ™™/™™ — 1, АБ/ВГ — 1\n"),
              std::string::npos)
        << human;

    ASSERT_EQ(Run({"--check", dir_ / "dates.cdr", "--input-type", "ascii", "--report", "json"}), 1);
    // Keys kept as they come: a repeated key would be seen.
    const auto report = nlohmann::ordered_json::parse(out_.str());
    std::set<std::string> keys;
    std::int64_t dated = 0;
    for (const auto& [date, count] : report["files"][0]["dates"].items()) {
        keys.insert(date);
        dated += count.get<std::int64_t>();
    }
    // Two dates that were printed alike would fall together in the set and leave fewer than six
    // keys.
    EXPECT_EQ(keys, (std::set<std::string>{"\\x1B[/0m", "31/12", "\\\\x/1B", "АБ/ВГ",
                                           "\\x98\\x98/\\x98\\x98", "™™/™™"}));
    EXPECT_EQ(dated, 34);
}

TEST_F(CheckTest, JsonGivesEachFilesProblemCountAndANameThatIsNotUtf8) {
    // A damaged file with more problems than are listed, and a small one, named in bytes.
    WriteFile(dir_ / "random.cdr", RandomBytes(2048 * 1200, 3));
    Bytes small = SoundBlock();
    Put(small, 8 + 27 + 2, "13");
    const std::string oddName = dir_ / "caf\xE9.cdr"; // Latin-1, not UTF-8
    WriteFile(oddName, small);

    ASSERT_EQ(
        Run({"--check", dir_ / "random.cdr", oddName, "--input-type", "ascii", "--report", "json"}),
        1);
    const nlohmann::json report = nlohmann::json::parse(out_.str());
    const nlohmann::json& random = report["files"][0];
    // The count goes on after the list is full, so problem_count tells the true number while the
    // list stops at exactly MaxListedProblems.
    EXPECT_GT(random["problem_count"].get<std::int64_t>(),
              static_cast<std::int64_t>(MaxListedProblems));
    EXPECT_EQ(random["problems"].size(), MaxListedProblems);
    EXPECT_EQ(random["problems_cut"], true);
    EXPECT_FALSE(random.contains("path_bytes"));
    const nlohmann::json& odd = report["files"][1];
    EXPECT_EQ(odd["problem_count"], 1);
    EXPECT_EQ(odd["problems_cut"], false);
    std::string hex;
    for (const char c : oddName) {
        char digits[3];
        // The cast matters: a plain char of 0xE9 may be negative and would print as ffffffe9, cut
        // down to ff by the small buffer.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    EXPECT_EQ(odd["path_bytes"], hex);
    EXPECT_EQ(report["problems"], random["problem_count"].get<std::int64_t>() +
                                      odd["problem_count"].get<std::int64_t>());

    // The HTML page stays UTF-8 and says the list was cut.
    ASSERT_EQ(
        Run({"--check", dir_ / "random.cdr", oddName, "--input-type", "ascii", "--report", "html"}),
        1);
    const std::string page = out_.str();
    // The JSON library throws when it has to write a string that is not valid UTF-8, so it serves
    // here as a check of the whole page.
    EXPECT_NO_THROW(static_cast<void>(nlohmann::json(page).dump()));
    EXPECT_NE(page.find("caf\\xE9.cdr"), std::string::npos);
    EXPECT_NE(page.find("Показаны первые 100000 из "), std::string::npos);
}

TEST_F(CheckTest, TheDateChartKeepsItsLabelsReadableForAYear) {
    // Every day of a leap year, a record each.
    Bytes file;
    int made = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1;
             day <= std::array{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}[month - 1];
             ++day, ++made) {
            // A new block is added for every 34 days. The 366 days need 11 blocks with 374 slots,
            // and the last 8 slots keep their 31 December, so they add to that day's bar and not
            // to the number of bars.
            if (made % 34 == 0) {
                const Bytes block = SoundBlock();
                file.insert(file.end(), block.begin(), block.end());
            }
            char date[16];
            std::snprintf(date, sizeof date, "%02d%02d", day, month);
            // The current block is always the last 2048 bytes of the file, and the date of its
            // record starts 27 bytes into the slot.
            Put(file, file.size() - 2048 + 8 + static_cast<std::size_t>(made % 34) * 60 + 27,
                std::string_view(date, 4));
        }
    }
    WriteFile(dir_ / "year.cdr", file);
    ASSERT_EQ(Run({"--check", dir_ / "year.cdr", "--input-type", "ascii", "--report", "html",
                   "--no-duplicates"}),
              0);
    const std::string page = out_.str();
    const std::size_t chart = page.find("data-chart=\"dates\"");
    ASSERT_NE(chart, std::string::npos);
    const std::string dates = page.substr(chart, page.find("</figure>", chart) - chart);
    // A row of days per month, in the calendar's order, drawn at its own size (one unit a
    // pixel) with labels of 11 px.
    EXPECT_NE(dates.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""), std::string::npos);
    EXPECT_EQ(dates.find("font-size=\"9\""), std::string::npos);
    std::size_t at = 0;
    for (const char* month : {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
                              "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"}) {
        // Each search starts from the month found before, so the names must appear in calendar
        // order, not merely be present.
        const std::size_t next = dates.find(std::string(">") + month + "<", at);
        ASSERT_NE(next, std::string::npos) << month;
        at = next;
    }
    const std::size_t february = dates.find(">Февраль<");
    // The label 29 has to come between February and March, which shows that the leap day is drawn
    // in its own month's row.
    EXPECT_LT(dates.find(">29<", february), dates.find(">Март<"));
    std::size_t bars = 0;
    for (std::size_t rect = 0; (rect = dates.find("<rect ", rect)) != std::string::npos; ++rect)
        ++bars;
    EXPECT_EQ(bars, 366u);
    EXPECT_NE(page.find(".chart .plot{overflow-x:auto}"), std::string::npos);
}
