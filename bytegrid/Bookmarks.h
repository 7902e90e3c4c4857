#pragma once

// Named ranges of a document: kept in offset order, moved with the bytes when bytes are inserted
// or deleted before them, dropped when their own bytes are deleted; kept between runs in a state
// file keyed by the document's path and checked against its size and modification time; and
// read and written as JSON. Plain C++.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bytegrid {

struct Bookmark {
    std::int64_t offset = 0;
    std::int64_t length = 1;
    std::string label; // UTF-8
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

class BookmarkList {
public:
    [[nodiscard]] const std::vector<Bookmark>& Items() const { return items_; }
    [[nodiscard]] bool Empty() const { return items_.empty(); }
    // Puts `bookmark` in its place by offset; its index.
    std::size_t Add(Bookmark bookmark);
    void Remove(std::size_t index);
    void Rename(std::size_t index, std::string label);
    void Clear() { items_.clear(); }

    // The first bookmark past `offset`, the last one before it.
    [[nodiscard]] std::optional<std::size_t> Next(std::int64_t offset) const;
    [[nodiscard]] std::optional<std::size_t> Previous(std::int64_t offset) const;
    // Whether a bookmark holds the byte at `offset`.
    [[nodiscard]] bool Holds(std::int64_t offset) const;

    // `removed` bytes at `position` gave way to `inserted` others: bookmarks after them move,
    // one that an insertion falls inside grows, and those with a byte among the removed ones are
    // dropped and returned. Bytes written over (as many as removed) change nothing.
    std::vector<Bookmark> Adjust(std::int64_t position, std::int64_t removed,
                                 std::int64_t inserted);

    // {"bookmarks": [{"offset": …, "length": …, "label": …}, …]}
    [[nodiscard]] std::string ToJson() const;
    // Nothing when `text` is no such JSON or a bookmark in it is not valid (a negative offset, a
    // length below 1).
    [[nodiscard]] static std::optional<BookmarkList> FromJson(std::string_view text);

private:
    std::vector<Bookmark> items_;
    // The longest bookmark: how far before an offset one that holds it may start.
    std::int64_t longest_ = 0;
};

// What a document's file was when its bookmarks were kept.
struct DocumentStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const DocumentStamp&, const DocumentStamp&) = default;
};

struct KeptBookmarks {
    BookmarkList list;
    DocumentStamp stamp;     // as kept (size -1 when unknown): the file may have changed since
    std::size_t dropped = 0; // entries left out for values of the wrong type
};

// The bookmarks kept for `document` (an absolute path) in the state file `store`.
[[nodiscard]] std::optional<KeptBookmarks> LoadBookmarks(const std::filesystem::path& store,
                                                         const std::filesystem::path& document);
// Keeps `list` for `document` as it is now (`stamp`), in place of what was kept for it; an empty
// list forgets it. False when the state file cannot be written.
// A state file that cannot be read as one (cut short, not UTF-8) is never rewritten: it is set
// aside first, where `setAside` says.
bool KeepBookmarks(const std::filesystem::path& store, const std::filesystem::path& document,
                   DocumentStamp stamp, const BookmarkList& list,
                   std::filesystem::path* setAside = nullptr);
// The state file of the bookmarks.
[[nodiscard]] std::filesystem::path BookmarkStorePath();

} // namespace bytegrid
