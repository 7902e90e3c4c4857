// `orvalo --diff A B`: the comparison by position and by content, and its human report, through
// the command-line mode.

#include "BatchRunFixture.h"
#include "CallRecordGenerator.h"
#include "DiffReports.h"
#include "FileDiff.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvalo;
using namespace testing_support;

namespace {

// Builds small generated call files, alters a copy at chosen bytes and checks what the comparison
// reports, both from DiffFiles directly and through the command line's text, JSON and exit status.
// Offsets here count blocks and records from zero: a block is 2048 bytes, an 8-byte header and 34
// slots of 60, so block 0, record 2 begins at 8 + 120 = 128. Reports count from one and call that
// slot block 1, record 3. The expected totals rest on the generator leaving no slot empty, which
// gives 34 records a block.
constexpr std::size_t Record(std::size_t block, std::size_t record) {
    return block * 2048 + 8 + record * 60;
}

// The same arguments must give the same bytes, since tests call this twice and expect equal files.
// ASCII output matches both the AlcatelAscii layout and the plain text that Put writes.
Bytes Calls(std::int64_t blocks, std::uint64_t seed = 1, int tail = 0) {
    cdrgen::GeneratorOptions options;
    options.blocks = blocks;
    options.seed = seed;
    options.ebcdic = false;
    options.emptySlots = 0;
    options.tailBytes = tail;
    return cdrgen::GenerateFile(options);
}

// Overwrites in place and never grows the file, so the text has to end within it; offsets of later
// records stay as they were.
void Put(Bytes& file, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

class DiffTest : public BatchRunTest {
protected:
    // Goes through real files, rewritten on each call. A mostKept of 0 keeps no records of
    // differing slots and so forces the counting way; countBytes then bounds how much is counted
    // at a time.
    DiffReport Diff(const Bytes& a, const Bytes& b, std::size_t mostKept, RecordHasher hasher = {},
                    std::size_t countBytes = MostCountBytes) {
        WriteFile(dir_ / "a.cdr", a);
        WriteFile(dir_ / "b.cdr", b);
        return DiffFiles(dir_ / "a.cdr", dir_ / "b.cdr", AlcatelAscii, MaxListedProblems, mostKept,
                         std::move(hasher), countBytes);
    }
};

} // namespace

// Each case alters fresh copies of one three-block file, 3 * 34 = 102 records, and states the
// totals expected. Place and content are judged apart: a slot can count as changed while its
// record is still found elsewhere in the other file.
TEST_F(DiffTest, ByPositionAndByContent) {
    const Bytes base = Calls(3);
    struct Case {
        const char* what;
        std::function<void(Bytes& a, Bytes& b)> make;
        std::int64_t same, changed, headers, onlyInA, onlyInB, slotsOnlyInA, slotsOnlyInB;
        std::vector<SlotPlace> placesA, placesB;
    };
    const std::vector<Case> cases = {
        {"equal", [](Bytes&, Bytes&) {}, 102, 0, 0, 0, 0, 0, 0, {}, {}},
        {"one field changed",
         [](Bytes&, Bytes& b) { Put(b, Record(0, 2) + 27, "0101"); },
         101,
         1,
         0,
         1,
         1,
         0,
         0,
         {{1, 3, 128}},
         {{1, 3, 128}}},
        {"a header changed",
         [](Bytes&, Bytes& b) { Put(b, 2048, "X"); },
         102,
         0,
         1,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"two records swapped",
         [](Bytes&, Bytes& b) {
             // Kept aside because the next copy overwrites this slot. Both slots then differ by
             // place, leaving 100 equal, yet each record still has its match by content, so
             // neither file has one of its own.
             const Bytes first(b.begin() + Record(0, 0), b.begin() + Record(0, 1));
             std::copy(b.begin() + Record(1, 5), b.begin() + Record(1, 6),
                       b.begin() + Record(0, 0));
             std::copy(first.begin(), first.end(), b.begin() + Record(1, 5));
         },
         100,
         2,
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a record repeated",
         [](Bytes& a, Bytes&) {
             // A now holds its fourth record twice and has lost the fifth. Content is matched copy
             // for copy, so B's single copy answers only one of the two: the surplus one at 8 + 4
             // * 60 = 248 is only in A, and the lost record is only in B.
             std::copy(a.begin() + Record(0, 3), a.begin() + Record(0, 4),
                       a.begin() + Record(0, 4));
         },
         101,
         1,
         0,
         1,
         1,
         0,
         0,
         {{1, 5, 248}},
         {{1, 5, 248}}},
        {"a longer file",
         [](Bytes& a, Bytes&) {
             // Another seed makes the 34 added records differ from those in the base, so they are
             // missing from B by content as well as by place.
             const Bytes more = Calls(1, 7);
             a.insert(a.end(), more.begin(), more.end());
         },
         102,
         0,
         0,
         34,
         0,
         34,
         0,
         {},
         {}},
        {"a trailing part",
         [](Bytes& a, Bytes&) { a.resize(a.size() + 100, 'x'); },
         102,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a record left out in one file",
         [](Bytes& a, Bytes&) { Put(a, Record(2, 0), "F"); },
         101,
         1,
         0,
         0,
         1,
         0,
         0,
         {},
         {{3, 1, 2 * 2048 + 8}}},
        {"an empty file", [](Bytes& a, Bytes&) { a.clear(); }, 0, 0, 0, 0, 102, 0, 102, {}, {}},
        // Empty slots are no records, whatever fills the other file's slots there.
        {"empty slots against slots left out",
         [](Bytes& a, Bytes& b) {
             // Slots 2 to 33 of the third block, 32 in all, leaving 102 - 32 = 70 equal records.
             // Their bytes differ, so they count as changed, but neither side holds a record there
             // to list as its own.
             for (std::size_t r = 2; r < 34; ++r) {
                 std::fill_n(a.begin() + Record(2, r), 60, 0);
                 std::fill_n(b.begin() + Record(2, r), 60, ' ');
                 Put(b, Record(2, r), "F");
             }
         },
         70,
         32,
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        // Slots empty in both files are equal by place, and still no records.
        {"empty slots in both",
         [](Bytes& a, Bytes& b) {
             // The same 32 slots, now alike in both files: they add nothing to the changed count,
             // and samePlace stays at 70 instead of 102 because it counts records only.
             for (std::size_t r = 2; r < 34; ++r) {
                 std::fill_n(a.begin() + Record(2, r), 60, 0);
                 std::fill_n(b.begin() + Record(2, r), 60, 0);
             }
         },
         70,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
    };
    // Both ways of matching by content: the records of differing slots kept, or none kept and
    // the files counted; under the keyed hash, and under hashes that different records share
    // (every record one hash, or a hash of field 1 alone), which must change nothing.
    const std::vector<std::pair<const char*, RecordHasher>> hashers = {
        {"keyed", {}},
        {"one hash",
         [](const std::uint8_t*) {
             return std::uint64_t{7};
         }},
        {"field 1", [](const std::uint8_t* record) {
             return std::uint64_t{record[0]};
         }}};
    // Counted, the records may also be counted a third of their hashes at a time.
    const std::pair<std::size_t, std::size_t> ways[] = {
        {MostKeptRecords, MostCountBytes}, {0, MostCountBytes}, {0, 40 * 21}};
    // Three hashers by three ways by eleven cases: 99 comparisons. Totals and places must not
    // depend on the route, so a collision has to be settled by the records themselves.
    for (const auto& [hashing, hasher] : hashers)
        for (const auto& [mostKept, countBytes] : ways) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", kept " << mostKept << ", counts "
                                                << countBytes << ", " << hashing);
                // Fresh copies each time, since make alters them and the base serves all the runs.
                Bytes a = base;
                Bytes b = base;
                c.make(a, b);
                const DiffReport report = Diff(a, b, mostKept, hasher, countBytes);
                ASSERT_FALSE(report.error);
                EXPECT_EQ(report.samePlace, c.same);
                EXPECT_EQ(report.changedCount, c.changed);
                EXPECT_EQ(report.headerCount, c.headers);
                EXPECT_EQ(report.onlyInACount, c.onlyInA);
                EXPECT_EQ(report.onlyInBCount, c.onlyInB);
                EXPECT_EQ(report.slotsOnlyInA, c.slotsOnlyInA);
                EXPECT_EQ(report.slotsOnlyInB, c.slotsOnlyInB);
                // Places are compared only when at most one is expected. The cases with 34 or 102
                // leave their lists empty in the table, and those empty lists are not
                // expectations.
                if (c.onlyInA <= 1) {
                    EXPECT_EQ(report.onlyInA, c.placesA);
                }
                if (c.onlyInB <= 1) {
                    EXPECT_EQ(report.onlyInB, c.placesB);
                }
                // Sameness is decided by place: swapped records make the files differ though their
                // contents match, while a differing tail alone leaves them the same.
                EXPECT_EQ(report.Same(),
                          c.changed + c.headers + c.slotsOnlyInA + c.slotsOnlyInB == 0);
            }
        }
}

// Two neighbouring fields of one record and one header are altered, so the report must join the
// fields on one line and count a single changed record. The header has its own line but is not in
// that count: 68 - 1 = 67 records agree.
TEST_F(DiffTest, TheHumanReportAndTheExitStatus) {
    Bytes a = Calls(2);
    Bytes b = a;
    Put(b, Record(0, 2) + 27, "0101");   // field 5
    Put(b, Record(0, 2) + 31, "101010"); // field 6
    Put(b, 2048 + 1, "9");               // block 2's header
    WriteFile(dir_ / "a.cdr", a);
    WriteFile(dir_ / "b.cdr", b);
    const DiffReport report = DiffFiles(dir_ / "a.cdr", dir_ / "b.cdr", AlcatelAscii);
    // Records and headers share one list in file order, the record at 128 before the header at
    // 2048.
    ASSERT_EQ(report.changes.size(), 2u);
    const std::vector<FieldChange> record = ChangedFields(report, report.changes[0]);
    const std::vector<FieldChange> header = ChangedFields(report, report.changes[1]);
    ASSERT_EQ(record.size(), 2u);
    ASSERT_EQ(header.size(), 1u);
    // The old values come from the generator, so the expected text takes them from the report;
    // only the new ones are spelled out.
    const FieldChange date = record[0];
    EXPECT_EQ(date.field, 5);
    EXPECT_EQ(date.b, "01/01");

    // Exit status 1 means the files differ, 0 that they agree, and 2 that the comparison could not
    // be made.
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "b.cdr", "--input-type", "ascii"}), 1);
    const std::string expected =
        "A: 68 записей, B: 68 записей, совпадают по месту 67, изменены 1, только в A 1, "
        "только в B 1\n"
        "A: " +
        dir_ / "a.cdr" +
        ": 4096 байт, блоков 2, хвост 0 байт\n"
        "B: " +
        dir_ / "b.cdr" +
        ": 4096 байт, блоков 2, хвост 0 байт\n"
        "По месту:\n"
        "  блок 1, запись 3, смещение 128: поле 5: " +
        date.a + " → 01/01; поле 6: " + record[1].a +
        " → 10:10:10\n"
        "  блок 2, заголовок, смещение 2048: " +
        header[0].a + " → " + header[0].b +
        "\n"
        "Только в A (по содержимому): 1\n"
        "  блок 1, запись 3, смещение 128\n"
        "Только в B (по содержимому): 1\n"
        "  блок 1, запись 3, смещение 128\n";
    EXPECT_EQ(out_.str(), expected);

    out_.str("");
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "a.cdr", "--input-type", "ascii"}), 0);
    EXPECT_NE(out_.str().find("Записи совпадают по месту."), std::string::npos);

    // Reading errors and usage: 2, the file named.
    err_.str("");
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "none.cdr"}), 2);
    EXPECT_NE(err_.str().find(dir_ / "none.cdr"), std::string::npos) << err_.str();
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr"}), 2);
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "b.cdr", "--output", dir_ / "x"}), 2);
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_.Path()}), 2) << "a folder";
}

// Ten records of the second block change under a limit of 3. The limit shortens the lists alone;
// the totals and the per-block counts, indexed from zero, still show all ten.
TEST_F(DiffTest, ListsAreCutButEverythingIsCounted) {
    Bytes a = Calls(4);
    Bytes b = a;
    for (std::size_t r = 0; r < 10; ++r)
        Put(b, Record(1, r) + 27, "0101");
    WriteFile(dir_ / "a.cdr", a);
    WriteFile(dir_ / "b.cdr", b);
    const DiffReport report = DiffFiles(dir_ / "a.cdr", dir_ / "b.cdr", AlcatelAscii, 3);
    EXPECT_EQ(report.changedCount, 10);
    EXPECT_EQ(report.changes.size(), 3u);
    EXPECT_EQ(report.onlyInACount, 10);
    EXPECT_EQ(report.onlyInA.size(), 3u);
    EXPECT_EQ(report.changedPerBlock, (std::vector<std::int64_t>{0, 10, 0, 0}));
}

// JSON text must be UTF-8, so a path that is not gets its raw bytes in hex beside it. The other
// file's path needs no such field and must not have one.
TEST_F(DiffTest, JsonNamesAFileThatIsNotUtf8ByItsBytes) {
    const std::string oddName = dir_ / "caf\xE9.cdr"; // Latin-1, not UTF-8
    WriteFile(oddName, Calls(1));
    WriteFile(dir_ / "b.cdr", Calls(1));
    ASSERT_EQ(Run({"--diff", oddName, dir_ / "b.cdr", "--input-type", "ascii", "--report", "json"}),
              0);
    const nlohmann::json report = nlohmann::json::parse(out_.str());
    std::string hex;
    for (const char c : oddName) {
        char digits[3];
        // Without the cast a signed char such as E9 would widen to ffffffe9 and be cut to "ff".
        // Three chars hold two digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    EXPECT_EQ(report["a"]["path_bytes"], hex);
    EXPECT_FALSE(report["b"].contains("path_bytes"));
}

// One hasher must give equal records equal hashes, or matching by content would fail; two hashers
// must disagree on the same record, which shows that the key is not fixed.
TEST(RecordHashing, EachComparisonHasAKeyOfItsOwn) {
    const Bytes record(60, 'A');
    const RecordHasher first = KeyedRecordHasher();
    const RecordHasher second = KeyedRecordHasher();
    EXPECT_EQ(first(record.data()), first(record.data()));
    EXPECT_NE(first(record.data()), second(record.data()));
}

// B is a prefix of A, so the shared blocks agree and only the missing ones are named: block 4
// alone in the singular, then, with B cut to two blocks, 3–4 as a range.
TEST_F(DiffTest, ABlockOnlyOneFileHasIsNamedAlone) {
    Bytes a = Calls(4);
    Bytes b(a.begin(), a.begin() + 3 * 2048);
    WriteFile(dir_ / "a.cdr", a);
    WriteFile(dir_ / "b.cdr", b);
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "b.cdr", "--input-type", "ascii"}), 1);
    EXPECT_NE(out_.str().find("  только в A: блок 4\n"), std::string::npos) << out_.str();
    b.resize(2 * 2048);
    WriteFile(dir_ / "b.cdr", b);
    out_.str("");
    EXPECT_EQ(Run({"--diff", dir_ / "a.cdr", dir_ / "b.cdr", "--input-type", "ascii"}), 1);
    EXPECT_NE(out_.str().find("  только в A: блоки 3–4\n"), std::string::npos) << out_.str();
}
