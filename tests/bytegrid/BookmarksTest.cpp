/*
 * Exercises the ordered bookmark list in memory, then the state file that keeps one list per
 * document path together with a stamp of the document. Most in-memory checks start from the list
 * built by Sample, so the expected offsets and indexes below all follow from its three spans. The
 * state file tests each work in their own temporary folder, and within such a test the calls build
 * on one another: what KeepBookmarks wrote earlier is what LoadBookmarks must find later. Damaged
 * or foreign state files are put in place by hand first, to show what loading refuses and what
 * keeping preserves.
 */
#include "Bookmarks.h"

#include "StateFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace bytegrid;

namespace {

// Added out of order on purpose, so that the list has to sort them. The spans held are 10..11,
// 50..59 and 100..103, and the last label added is not ASCII, which the JSON round trip has to
// carry.
BookmarkList Sample() {
    BookmarkList list;
    list.Add({100, 4, "header"});
    list.Add({10, 2, "a"});
    list.Add({50, 10, "Запись"});
    return list;
}

std::vector<std::int64_t> Offsets(const BookmarkList& list) {
    std::vector<std::int64_t> offsets;
    for (const Bookmark& bookmark : list.Items())
        offsets.push_back(bookmark.offset);
    return offsets;
}

} // namespace

TEST(BookmarksTest, KeptInOrderFoundByStepsAndHeldBytes) {
    const BookmarkList list = Sample();
    EXPECT_EQ(Offsets(list), (std::vector<std::int64_t>{10, 50, 100}));
    // Next and Previous give an index into Items, strictly after or before the offset: from 10 the
    // next is index 1, not the bookmark at 10 itself. Index 0 is a real answer, distinct from the
    // empty optional at either end.
    EXPECT_EQ(list.Next(10), 1u);
    EXPECT_EQ(list.Next(9), 0u);
    EXPECT_FALSE(list.Next(100));
    EXPECT_EQ(list.Previous(50), 0u);
    EXPECT_EQ(list.Previous(51), 1u);
    EXPECT_FALSE(list.Previous(10));
    // Both edges of a span are probed: 10 with length 2 holds 10 and 11 but not 12, and 50 with
    // length 10 holds 59 but not 60.
    for (const auto& [offset, held] : std::vector<std::pair<std::int64_t, bool>>{
             {9, false}, {10, true}, {11, true}, {12, false}, {59, true}, {60, false}, {103, true}})
        EXPECT_EQ(list.Holds(offset), held) << offset;
}

TEST(BookmarksTest, MoveWithTheBytesAndGoWithThem) {
    struct Case {
        std::int64_t position, removed, inserted;
        std::vector<std::int64_t> offsets;
        std::size_t dropped;
    };
    // Removing 90 bytes at 12 takes 12..101, which covers 50..59 and the first two bytes of
    // 100..103, so both go, while 10..11 ends just before the cut and stays. Removing and
    // inserting the same count at 50 is an overwrite, so the bookmark there survives although its
    // bytes were replaced.
    const Case cases[] = {
        {0, 0, 5, {15, 55, 105}, 0},  // inserted before all
        {55, 0, 3, {10, 50, 103}, 0}, // inserted inside one: it grows, those after move
        {20, 30, 0, {10, 20, 70}, 0}, // deleted between: those after move back
        {11, 1, 0, {49, 99}, 1},      // a byte of one deleted: it goes
        {12, 90, 0, {10}, 2},
        {50, 10, 10, {10, 50, 100}, 0}, // written over: nothing changes
        {104, 1, 0, {10, 50, 100}, 0},  // after all
    };
    for (const Case& c : cases) {
        BookmarkList list = Sample();
        // Adjust returns the bookmarks it dropped, so the size of the result is the count that
        // went.
        EXPECT_EQ(list.Adjust(c.position, c.removed, c.inserted).size(), c.dropped) << c.position;
        EXPECT_EQ(Offsets(list), c.offsets) << c.position;
    }
    BookmarkList grown = Sample();
    grown.Adjust(55, 0, 3);
    // Offsets alone would not show the growth: the bookmark at 50 keeps its offset and its length
    // goes from 10 to 13.
    EXPECT_EQ(grown.Items()[1].length, 13);
}

TEST(BookmarksTest, JsonBothWaysAndKeptByPathWithTheFilesStamp) {
    const BookmarkList list = Sample();
    const std::optional<BookmarkList> back = BookmarkList::FromJson(list.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Items(), list.Items());
    // FromJson is all or nothing: a single bad entry, such as a negative offset or a zero length,
    // refuses the whole text. LoadBookmarks differs, leaving out bad entries one by one.
    for (const char* invalid :
         {"", "[]", R"({"bookmarks": 3})", R"({"bookmarks": [{"offset": -1}]})",
          R"({"bookmarks": [{"offset": 1, "length": 0}]})", "{\"bookm"})
        EXPECT_FALSE(BookmarkList::FromJson(invalid)) << invalid;

    testing_support::TempDir dir;
    const std::filesystem::path store = dir.Path() / "state" / "bookmarks.json";
    // JSON text has to be UTF-8, so a path like this cannot be a key as it stands; the documents
    // are keyed by HexOfPath instead.
    const std::filesystem::path strange = std::string("/data/\xff\xfe.cdr"); // not UTF-8
    EXPECT_FALSE(LoadBookmarks(store, strange));
    ASSERT_TRUE(KeepBookmarks(store, strange, {2048, 77}, list));
    ASSERT_TRUE(KeepBookmarks(store, "/data/other.cdr", {1, 2}, BookmarkList{}));
    BookmarkList one;
    one.Add({0, 1, "x"});
    // A second document in the same store must not disturb the first, which is read back only
    // after this write.
    ASSERT_TRUE(KeepBookmarks(store, "/data/one.cdr", {5, 6}, one));
    const std::optional<KeptBookmarks> kept = LoadBookmarks(store, strange);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->list.Items(), list.Items());
    EXPECT_EQ(kept->stamp, (DocumentStamp{2048, 77}));
    EXPECT_EQ(LoadBookmarks(store, "/data/one.cdr")->list.Items(), one.Items());
    ASSERT_TRUE(KeepBookmarks(store, strange, {2048, 77}, BookmarkList{}));
    EXPECT_FALSE(LoadBookmarks(store, strange)) << "an empty list forgets the document";
    EXPECT_TRUE(LoadBookmarks(store, "/data/one.cdr"));
}

TEST(BookmarksTest, AStateFileOfWrongValuesOrDamagedNeverLosesBookmarks) {
    testing_support::TempDir dir;
    const std::filesystem::path store = dir.Path() / "bookmarks.json";
    // The entry is written by hand, so its key must be formed just as LoadBookmarks looks it up.
    const std::string key = HexOfPath("/data/a.cdr");
    // Entries of values of the wrong type are left out and counted; the others stand, and a
    // stamp that cannot be read is unknown.
    testing_support::WriteFile(store, std::string(R"({"documents": {")") + key +
                                          R"(": {"size": null, "modified_ns": 5, "bookmarks": [
                {"offset": 1, "length": "4"}, {"offset": 2, "label": 5},
                {"offset": 9223372036854775807, "length": 2}, 7,
                {"offset": 3, "length": 2, "label": "kept"}]}}})");
    const std::optional<KeptBookmarks> kept = LoadBookmarks(store, "/data/a.cdr");
    ASSERT_TRUE(kept);
    // The four are a length given as text, a label given as a number, an offset whose end would
    // overflow 64 bits, and a bare 7 that is no object.
    EXPECT_EQ(kept->dropped, 4u);
    ASSERT_EQ(kept->list.Items().size(), 1u);
    EXPECT_EQ(kept->list.Items()[0], (Bookmark{3, 2, "kept"}));
    // One unreadable half makes the whole stamp unknown: the valid modified_ns of 5 is not kept
    // beside the null size.
    EXPECT_EQ(kept->stamp, DocumentStamp{});

    // A file that cannot be parsed (another file's label not UTF-8, or cut short) is set aside
    // whole before a new one is begun.
    for (const std::string& damaged :
         {std::string(R"({"documents": {"x": {"bookmarks": [{"offset": 1, "label": ")") + "\xff" +
              R"("}]}}})",
          std::string(R"({"documents": {"x": {"bookm)")}) {
        // Each round starts from an empty folder, so the set-aside file checked below can only
        // come from this round.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        testing_support::WriteFile(store, damaged);
        BookmarkList one;
        one.Add({0, 1, "x"});
        std::filesystem::path aside;
        ASSERT_TRUE(KeepBookmarks(store, "/data/a.cdr", {5, 6}, one, &aside));
        EXPECT_EQ(aside, store.string() + ".damaged");
        // The damaged file is kept byte for byte, so its bookmarks can still be recovered by hand.
        EXPECT_EQ(testing_support::ReadText(aside), damaged);
        EXPECT_EQ(LoadBookmarks(store, "/data/a.cdr")->list.Items(), one.Items());
    }
}

TEST(BookmarksTest, StateFilesThatAreNoneOfOursAreNeverWaitedForNorReadDeep) {
    testing_support::TempDir dir;
    const std::filesystem::path store = dir.Path() / "bookmarks.json";
    BookmarkList one;
    one.Add({0, 1, "x"});
    // Nested far deeper than ours: refused whole, and set aside before a new one is begun.
    testing_support::WriteFile(store, std::string(200000, '[') + std::string(200000, ']'));
    // Loading leaves the refused file where it is; KeepBookmarks still finds it below and sets it
    // aside.
    EXPECT_FALSE(LoadBookmarks(store, "/data/a.cdr"));
    std::filesystem::path aside;
    ASSERT_TRUE(KeepBookmarks(store, "/data/a.cdr", {5, 6}, one, &aside));
    EXPECT_FALSE(aside.empty());
    EXPECT_EQ(LoadBookmarks(store, "/data/a.cdr")->list.Items(), one.Items());
    // A FIFO in its place is neither waited for nor replaced.
    std::filesystem::remove(store);
    // Opening a FIFO for reading normally blocks until a writer comes, so a careless open would
    // hang this test, not fail it.
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    EXPECT_FALSE(LoadBookmarks(store, "/data/a.cdr"));
    EXPECT_FALSE(KeepBookmarks(store, "/data/a.cdr", {5, 6}, one));
    // Writing a new file and renaming it over the store would have replaced the FIFO.
    EXPECT_TRUE(std::filesystem::is_fifo(store));
}
