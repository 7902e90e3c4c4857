/*
 * Keeps a document's bookmarks sorted by offset, moves them along as bytes are inserted or
 * removed, and stores them as JSON. Lookups by offset are binary searches, so whatever adds or
 * shifts entries goes through Add to keep the order. The JSON takes two routes: a list on its own
 * for export and import, and a store shared by many documents, keyed by the hex of the document's
 * path. Both are parsed and checked by the same helpers but differ on bad entries: an import is
 * refused whole, while the store gives back the good ones and a count of the rest.
 */
#include "Bookmarks.h"

#include "StateFiles.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace bytegrid {

namespace {

using nlohmann::json;

json ListJson(const BookmarkList& list) {
    json items = json::array();
    for (const Bookmark& bookmark : list.Items())
        items.push_back(
            {{"offset", bookmark.offset}, {"length", bookmark.length}, {"label", bookmark.label}});
    return items;
}

// An integer member of `object`: `fallback` when it is absent, nothing when it is of another
// type.
std::optional<std::int64_t> IntegerMember(const json& object, const char* key,
                                          std::int64_t fallback) {
    const auto at = object.find(key);
    if (at == object.end())
        return fallback;
    // Unsigned numbers pass this test too; one above the signed 64-bit maximum wraps to a negative
    // in the conversion below, so the caller's range check still drops it as an offset or length.
    if (!at->is_number_integer())
        return std::nullopt;
    return at->get<std::int64_t>();
}

// The bookmarks of `items`; an entry of values of the wrong type or out of range is left out and
// counted in `dropped`.
std::optional<BookmarkList> ListFrom(const json& items, std::size_t& dropped) {
    if (!items.is_array())
        return std::nullopt;
    BookmarkList list;
    for (const json& item : items) {
        if (!item.is_object()) {
            ++dropped;
            continue;
        }
        // A missing offset becomes -1 and fails the range check below, so it is required; a
        // missing length means one byte.
        const std::optional<std::int64_t> offset = IntegerMember(item, "offset", -1);
        const std::optional<std::int64_t> length = IntegerMember(item, "length", 1);
        const auto label = item.find("label");
        // The length is tested first so that the subtraction cannot overflow. Together the tests
        // keep offset + length within 64 bits, a sum that Holds and Adjust compute unchecked.
        if (!offset || !length || *offset < 0 || *length < 1 ||
            *offset > std::numeric_limits<std::int64_t>::max() - *length ||
            (label != item.end() && !label->is_string())) {
            ++dropped;
            continue;
        }
        list.Add({*offset, *length, label != item.end() ? label->get<std::string>() : ""});
    }
    return list;
}

// How deep a state file may nest: ours nests four levels, and the parsed value is copied
// recursively.
constexpr int MostDepth = 32;

// Counts open brackets in one flat pass, before anything nested is built. Brackets inside strings
// don't count, and a backslash skips the next character, so an escaped quote doesn't end the
// string. The 33rd level open at once is refused.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MostDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The state file's text parsed, nothing when it is no JSON object (or nests too deep).
std::optional<json> Parsed(std::string_view text) {
    if (TooDeep(text))
        return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value, tested next.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

// Inserts after entries of the same offset, so duplicates stay in the order they were added: with
// offsets 10, 20, 20, another 20 gets index 3. The index returned holds until the list next
// changes.
std::size_t BookmarkList::Add(Bookmark bookmark) {
    longest_ = std::max(longest_, bookmark.length);
    const auto at = std::upper_bound(
        items_.begin(), items_.end(), bookmark.offset,
        [](std::int64_t offset, const Bookmark& item) { return offset < item.offset; });
    return static_cast<std::size_t>(items_.insert(at, std::move(bookmark)) - items_.begin());
}

// The index must be in range. longest_ is not lowered here: it may then exceed every length left,
// which costs Holds a longer walk but not a wrong answer.
void BookmarkList::Remove(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void BookmarkList::Rename(std::size_t index, std::string label) {
    items_[index].label = std::move(label);
}

// Strictly after the offset: with bookmarks at 10, 20 and 30, Next(20) gives index 2, so repeated
// calls move on.
std::optional<std::size_t> BookmarkList::Next(std::int64_t offset) const {
    const auto at = std::upper_bound(
        items_.begin(), items_.end(), offset,
        [](std::int64_t value, const Bookmark& item) { return value < item.offset; });
    if (at == items_.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - items_.begin());
}

// lower_bound finds the first entry at or after the offset, and the one before it is the answer:
// with 10, 20 and 30, Previous(20) gives index 0.
std::optional<std::size_t> BookmarkList::Previous(std::int64_t offset) const {
    const auto at = std::lower_bound(
        items_.begin(), items_.end(), offset,
        [](const Bookmark& item, std::int64_t value) { return item.offset < value; });
    if (at == items_.begin())
        return std::nullopt;
    return static_cast<std::size_t>(at - items_.begin()) - 1;
}

bool BookmarkList::Holds(std::int64_t offset) const {
    // Only those starting within the longest bookmark's length before it can hold it.
    auto at = std::upper_bound(
        items_.begin(), items_.end(), offset,
        [](std::int64_t value, const Bookmark& item) { return value < item.offset; });
    while (at != items_.begin()) {
        --at;
        // Earlier entries start farther back still, so the walk can end. With longest_ 8 and
        // offset 100, a start at 92 is too far, while 93 with length 8 covers 93 to 100.
        if (offset - at->offset >= longest_)
            return false;
        if (offset < at->offset + at->length)
            return true;
    }
    return false;
}

// Follows an edit that puts `inserted` bytes in place of `removed` bytes at position, and returns
// the bookmarks that lost bytes, with their old offsets. With position 100, removed 10 and
// inserted 4, a bookmark at 120 moves to 114, one covering 90 to 99 stays, and one at 105 is
// dropped.
std::vector<Bookmark> BookmarkList::Adjust(std::int64_t position, std::int64_t removed,
                                           std::int64_t inserted) {
    std::vector<Bookmark> dropped;
    if (removed == inserted)
        return dropped;
    const std::int64_t shift = inserted - removed;
    std::vector<Bookmark> kept;
    for (Bookmark& bookmark : items_) {
        const std::int64_t end = bookmark.offset + bookmark.length;
        if (end <= position) {
            kept.push_back(std::move(bookmark));
        } else if (bookmark.offset >= position + removed) {
            // An insertion exactly at a bookmark's start lands here, so the bookmark moves and
            // doesn't grow.
            bookmark.offset += shift;
            kept.push_back(std::move(bookmark));
        } else if (removed == 0) { // an insertion inside it
            bookmark.length += inserted;
            kept.push_back(std::move(bookmark));
        } else {
            dropped.push_back(std::move(bookmark));
        }
    }
    items_.clear();
    // Reset so that the Add calls below work out the longest length afresh from what was kept.
    longest_ = 0;
    for (Bookmark& bookmark : kept)
        Add(std::move(bookmark)); // the order may change when ranges shrank
    return dropped;
}

std::string BookmarkList::ToJson() const {
    // The replace handler puts a substitute character for invalid UTF-8 in a label, where dump
    // would otherwise throw.
    return json{{"bookmarks", ListJson(*this)}}.dump(2, ' ', false,
                                                     json::error_handler_t::replace) +
           "\n";
}

std::optional<BookmarkList> BookmarkList::FromJson(std::string_view text) {
    const std::optional<json> parsed = Parsed(text);
    // The key must be known to exist first, because operator[] on a constant json doesn't create
    // it.
    if (!parsed || !parsed->contains("bookmarks"))
        return std::nullopt;
    // An import takes a file whole or not at all.
    std::size_t dropped = 0;
    std::optional<BookmarkList> list = ListFrom((*parsed)["bookmarks"], dropped);
    if (dropped > 0)
        return std::nullopt;
    return list;
}

std::filesystem::path BookmarkStorePath() {
    return StateFilePath("bookmarks.json");
}

std::optional<KeptBookmarks> LoadBookmarks(const std::filesystem::path& store,
                                           const std::filesystem::path& document) {
    const std::optional<std::string> text = ReadStateFile(store);
    if (!text)
        return std::nullopt;
    const std::optional<json> parsed = Parsed(*text);
    const std::string key = HexOfPath(document);
    if (!parsed || !parsed->contains("documents") || !(*parsed)["documents"].is_object() ||
        !(*parsed)["documents"].contains(key))
        return std::nullopt;
    const json& entry = (*parsed)["documents"][key];
    if (!entry.is_object())
        return std::nullopt;
    KeptBookmarks kept;
    const auto items = entry.find("bookmarks");
    // An entry without a bookmarks member gives an empty list; one whose member is no array gives
    // nothing at all.
    std::optional<BookmarkList> list =
        ListFrom(items != entry.end() ? *items : json::array(), kept.dropped);
    if (!list)
        return std::nullopt;
    kept.list = std::move(*list);
    const std::optional<std::int64_t> size = IntegerMember(entry, "size", -1);
    const std::optional<std::int64_t> modified = IntegerMember(entry, "modified_ns", 0);
    // A stamp that cannot be read is unknown: the file is taken to have changed since.
    kept.stamp = size && modified ? DocumentStamp{*size, *modified} : DocumentStamp{};
    return kept;
}

bool KeepBookmarks(const std::filesystem::path& store, const std::filesystem::path& document,
                   DocumentStamp stamp, const BookmarkList& list, std::filesystem::path* setAside) {
    bool keptAside = true;
    const bool written = UpdateStateFile(store, [&](const std::string& text) {
        std::optional<json> parsed = Parsed(text);
        if (!parsed && !text.empty()) {
            // Other files' bookmarks may be in it: it is kept as it is, and a new one begun.
            const std::optional<std::filesystem::path> aside = SetAside(store, text);
            keptAside = aside.has_value();
            // The old text goes back unchanged when it couldn't be set aside, so it isn't replaced
            // by a new store.
            if (!aside)
                return text;
            if (setAside != nullptr)
                *setAside = *aside;
        }
        if (!parsed)
            parsed = json::object();
        // operator[] adds a null member when there is none, and the check below turns that, or a
        // value of another type, into an object.
        json& documents = (*parsed)["documents"];
        if (!documents.is_object())
            documents = json::object();
        const std::string key = HexOfPath(document);
        // An empty list removes the document's entry, so LoadBookmarks then returns nothing for it
        // rather than an empty list.
        if (list.Empty())
            documents.erase(key);
        else
            documents[key] = {{"size", stamp.size},
                              {"modified_ns", stamp.modifiedNs},
                              {"bookmarks", ListJson(list)}};
        return parsed->dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    });
    // Writing back the old text may succeed although the bookmarks weren't stored, so keptAside
    // must hold as well.
    return written && keptAside;
}

} // namespace bytegrid
