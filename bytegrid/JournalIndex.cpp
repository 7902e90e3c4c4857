#include "JournalIndex.h"

#include "StateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bytegrid {

namespace {

struct Entry {
    FileKey key;
    std::filesystem::path journal;
};

// One line an entry: device, inode and the journal's path in hexadecimal (a path may hold any
// byte but NUL). Lines that do not read so are passed over.
std::vector<Entry> ReadEntries(const std::string& text) {
    std::vector<Entry> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Entry entry;
        std::string hex;
        if (!(fields >> entry.key.device >> entry.key.inode >> hex))
            continue;
        if (const std::optional<std::filesystem::path> path = PathOfHex(hex))
            entries.push_back({entry.key, *path});
    }
    return entries;
}

// Whether a journal stands at `journal` (a link there counts: it is looked at closely later).
bool Stands(const std::filesystem::path& journal) {
    struct stat info {};
    return ::lstat(journal.c_str(), &info) == 0;
}

// Runs `change` on the entries under the index's lock and writes them back whole under a new
// name, so that the index is never seen half written. Entries whose journal is gone are dropped
// first (a journal is noted just before it is made).
template <typename Change>
void Update(Change&& change) {
    UpdateStateFile(JournalIndexPath(), [&](std::string text) {
        std::vector<Entry> entries = ReadEntries(text);
        std::erase_if(entries, [](const Entry& entry) { return !Stands(entry.journal); });
        change(entries);
        text.clear();
        for (const Entry& entry : entries)
            text += std::to_string(entry.key.device) + ' ' + std::to_string(entry.key.inode) + ' ' +
                    HexOfPath(entry.journal) + '\n';
        return text;
    });
}

} // namespace

std::filesystem::path JournalIndexPath() {
    return StateFilePath("journals");
}

void RememberJournal(FileKey key, const std::filesystem::path& journal) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(journal, error);
    if (error)
        return;
    Update([&](std::vector<Entry>& entries) {
        std::erase_if(entries, [&](const Entry& entry) { return entry.key == key; });
        entries.push_back({key, absolute});
    });
}

void ForgetJournal(FileKey key) {
    Update([&](std::vector<Entry>& entries) {
        std::erase_if(entries, [&](const Entry& entry) { return entry.key == key; });
    });
}

std::optional<std::filesystem::path> FindJournal(FileKey key) {
    const std::filesystem::path index = JournalIndexPath();
    if (index.empty())
        return std::nullopt;
    const std::optional<std::string> text = ReadStateFile(index);
    if (!text)
        return std::nullopt;
    for (const Entry& entry : ReadEntries(*text)) {
        if (entry.key == key)
            return entry.journal;
    }
    return std::nullopt;
}

} // namespace bytegrid
