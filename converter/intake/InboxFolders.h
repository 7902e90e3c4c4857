#pragma once

// Where the intake puts the files it has taken: folders inside the inbox (done/, duplicates/,
// failed/), each file under its own name or, when that is taken, "NAME.1", "NAME.2"... A file
// is never moved over another. Plain C++, Linux.

#include <filesystem>
#include <string>

namespace orvalo {

enum class InboxFolder { Done, Duplicates, Failed };

class InboxFolders {
public:
    explicit InboxFolders(std::filesystem::path inbox)
        : inbox_(std::move(inbox)) {}

    // Makes the folders that are missing; false, with the folder named in `failure`, when one
    // cannot be made or is not a folder.
    bool Make(std::string& failure) const;

    // The first free place for `name` in `folder`: "done/NAME", "done/NAME.1", ...
    [[nodiscard]] std::string Plan(InboxFolder folder, const std::string& name) const;
    // Moves the inbox's `name` to `place` (from Plan), or to the next free place in `folder`
    // when that one was taken meanwhile. Where it went, or empty with errno set.
    [[nodiscard]] std::string Move(const std::string& name, InboxFolder folder,
                                   const std::string& place) const;
    // Writes `reason` to "PLACE.why" beside a failed file; false with errno set.
    bool WriteWhy(const std::string& place, const std::string& reason) const;

private:
    std::filesystem::path inbox_;
};

} // namespace orvalo
