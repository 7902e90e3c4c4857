/*
 * Keeps a document's bookmarks as a list sorted by offset, moves them along when bytes are
 * inserted or deleted, and stores them as JSON. Sorted order lets the searches use binary search,
 * so additions and rebuilding both go through Add, which also maintains longest_, an upper bound
 * on bookmark length that Holds relies on. One JSON form holds a single list; the other is a store
 * shared by many documents, where each entry is keyed by HexOfPath and carries the document's size
 * and modification time beside its bookmarks.
 */
#include "Bookmarks.h"

#include "StateFiles.h"

#include <algorithm>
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

// One bad item rejects the whole list, so a caller gets all the bookmarks or nullopt. Items may
// come in any order, since Add sorts them.
std::optional<BookmarkList> ListFrom(const json& items) {
    if (!items.is_array())
        return std::nullopt;
    BookmarkList list;
    for (const json& item : items) {
        if (!item.is_object() || !item.contains("offset") || !item["offset"].is_number_integer())
            return std::nullopt;
        Bookmark bookmark;
        bookmark.offset = item["offset"].get<std::int64_t>();
        // A missing length means one byte, and a missing label means an empty one.
        bookmark.length = item.value("length", std::int64_t{1});
        bookmark.label = item.value("label", std::string());
        if (bookmark.offset < 0 || bookmark.length < 1)
            return std::nullopt;
        list.Add(std::move(bookmark));
    }
    return list;
}

// With exceptions turned off, parse returns a discarded value for malformed text, which becomes an
// empty object here. Valid JSON of another kind, such as an array, passes through, so callers
// still check the type.
json ParsedOrEmpty(std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    return parsed.is_discarded() ? json::object() : parsed;
}

} // namespace

std::size_t BookmarkList::Add(Bookmark bookmark) {
    longest_ = std::max(longest_, bookmark.length);
    // upper_bound places a bookmark after those with the same offset, so equal offsets stay in
    // order of addition.
    const auto at = std::upper_bound(
        items_.begin(), items_.end(), bookmark.offset,
        [](std::int64_t offset, const Bookmark& item) { return offset < item.offset; });
    return static_cast<std::size_t>(items_.insert(at, std::move(bookmark)) - items_.begin());
}

// The index must be in range. longest_ is not lowered: a value that is too large only makes Holds
// look further back.
void BookmarkList::Remove(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void BookmarkList::Rename(std::size_t index, std::string label) {
    items_[index].label = std::move(label);
}

// Strictly after the offset: a bookmark at the offset itself is passed over, so repeated calls
// move forward. There is no wrap to the first one.
std::optional<std::size_t> BookmarkList::Next(std::int64_t offset) const {
    const auto at = std::upper_bound(
        items_.begin(), items_.end(), offset,
        [](std::int64_t value, const Bookmark& item) { return value < item.offset; });
    if (at == items_.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - items_.begin());
}

// lower_bound finds the first bookmark at or after the offset, so the one before it starts
// strictly earlier.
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
        // With longest_ 16 and offset 100, a bookmark at 84 ends at or before 100, and so do all
        // the earlier ones.
        if (offset - at->offset >= longest_)
            return false;
        if (offset < at->offset + at->length)
            return true;
    }
    return false;
}

std::vector<Bookmark> BookmarkList::Adjust(std::int64_t position, std::int64_t removed,
                                           std::int64_t inserted) {
    std::vector<Bookmark> dropped;
    // Replacing bytes by as many others moves nothing, so even bookmarks over the replaced bytes
    // stay.
    if (removed == inserted)
        return dropped;
    const std::int64_t shift = inserted - removed;
    std::vector<Bookmark> kept;
    for (Bookmark& bookmark : items_) {
        const std::int64_t end = bookmark.offset + bookmark.length;
        if (end <= position) {
            kept.push_back(std::move(bookmark));
        } else if (bookmark.offset >= position + removed) {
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
    // Recomputed by Add below, because an insertion may have lengthened a bookmark past the old
    // bound and Holds would then stop too early.
    longest_ = 0;
    for (Bookmark& bookmark : kept)
        Add(std::move(bookmark)); // the order may change when ranges shrank
    return dropped;
}

// The replace handler substitutes invalid UTF-8 in a label, where dump would otherwise throw.
std::string BookmarkList::ToJson() const {
    return json{{"bookmarks", ListJson(*this)}}.dump(2, ' ', false,
                                                     json::error_handler_t::replace) +
           "\n";
}

std::optional<BookmarkList> BookmarkList::FromJson(std::string_view text) {
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("bookmarks"))
        return std::nullopt;
    return ListFrom(parsed["bookmarks"]);
}

std::filesystem::path BookmarkStorePath() {
    return StateFilePath("bookmarks.json");
}

std::optional<KeptBookmarks> LoadBookmarks(const std::filesystem::path& store,
                                           const std::filesystem::path& document) {
    const std::optional<std::string> text = ReadStateFile(store);
    if (!text)
        return std::nullopt;
    const json parsed = ParsedOrEmpty(*text);
    const std::string key = HexOfPath(document);
    if (!parsed.contains("documents") || !parsed["documents"].is_object() ||
        !parsed["documents"].contains(key))
        return std::nullopt;
    const json& entry = parsed["documents"][key];
    if (!entry.is_object())
        return std::nullopt;
    std::optional<BookmarkList> list = ListFrom(entry.value("bookmarks", json::array()));
    if (!list)
        return std::nullopt;
    // A missing size reads as -1, which no real file has.
    return KeptBookmarks{
        std::move(*list),
        {entry.value("size", std::int64_t{-1}), entry.value("modified_ns", std::int64_t{0})}};
}

bool KeepBookmarks(const std::filesystem::path& store, const std::filesystem::path& document,
                   DocumentStamp stamp, const BookmarkList& list) {
    // The callback turns the store's old text into the new one, changing only this document's
    // entry. Text that cannot be used starts a fresh object.
    return UpdateStateFile(store, [&](const std::string& text) {
        json parsed = ParsedOrEmpty(text);
        if (!parsed.is_object())
            parsed = json::object();
        if (!parsed.contains("documents") || !parsed["documents"].is_object())
            parsed["documents"] = json::object();
        const std::string key = HexOfPath(document);
        // An empty list removes the entry, so LoadBookmarks then returns nullopt for this
        // document.
        if (list.Empty())
            parsed["documents"].erase(key);
        else
            parsed["documents"][key] = {{"size", stamp.size},
                                        {"modified_ns", stamp.modifiedNs},
                                        {"bookmarks", ListJson(list)}};
        return parsed.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    });
}

} // namespace bytegrid
