/*
 * Sorts files into three folders inside the inbox without replacing what is there. A caller first
 * plans a free place, which it can record, and then moves the file; the move plans again if the
 * place was taken in between.
 */
#include "InboxFolders.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

// In the order of InboxFolder, whose values index this array.
constexpr const char* FolderNames[] = {"done", "duplicates", "failed"};

const char* NameOf(InboxFolder folder) {
    return FolderNames[static_cast<int>(folder)];
}

} // namespace

bool InboxFolders::Make(std::string& failure) const {
    for (const char* folder : FolderNames) {
        const std::filesystem::path path = inbox_ / folder;
        std::error_code error;
        std::filesystem::create_directory(path, error);
        // The folder itself is tested, not the error of making it, so one that already exists
        // passes.
        if (!std::filesystem::is_directory(path, error)) {
            failure = "cannot make the folder \"" + path.string() + "\"";
            return false;
        }
    }
    return true;
}

std::string InboxFolders::Plan(InboxFolder folder, const std::string& name) const {
    for (int n = 0;; ++n) {
        const std::string place =
            std::string(NameOf(folder)) + "/" + (n == 0 ? name : name + "." + std::to_string(n));
        struct stat info {};
        // lstat does not follow links, so even a dangling link counts as a taken name.
        if (::lstat((inbox_ / place).c_str(), &info) != 0 && errno == ENOENT)
            return place;
    }
}

std::string InboxFolders::Move(const std::string& name, InboxFolder folder,
                               const std::string& place) const {
    const std::filesystem::path from = inbox_ / name;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? place : Plan(folder, name);
        const std::filesystem::path to = inbox_ / target;
        // The kernel checks and renames in one step, so a file that appears after Plan is not
        // overwritten.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        // A file system that cannot refuse to replace: a link, which never replaces, then the
        // old name goes.
        if (errno == EINVAL && ::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return target;
        }
        // Only a taken name is worth another try, whether the rename or the link met it.
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

bool InboxFolders::WriteWhy(const std::string& place, const std::string& reason) const {
    const std::filesystem::path why = inbox_ / (place + ".why");
    // An older note of the same name is emptied and rewritten, but a link there is refused.
    const platform::UniqueFd fd(
        ::open(why.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    const std::string text = reason + "\n";
    return fd.IsOpen() &&
           ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace orvalo
