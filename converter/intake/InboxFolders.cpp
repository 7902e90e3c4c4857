/*
 * Gives each file taken from the inbox its final place, and lets no step overwrite a file already
 * there. Open must succeed first: it fills the directory descriptors that the other methods work
 * through, so none of them looks up a folder by its path again. Plan then proposes a free place,
 * which the caller can record before Move carries it out. Since nothing is reserved in between,
 * Move plans again when the place has been taken, and uses PutBack for a file that proves to be
 * the wrong one. WriteWhy adds the reason beside a failed file.
 */
#include "InboxFolders.h"

#include "PlainTranslation.h"
#include "StagedFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

using platform::Format;
using platform::Tr;

// Indexed by the value of InboxFolder, so the order must match the enum: Failed is 2, hence
// "failed". Open fills folders_ in the same order.
constexpr const char* FolderNames[] = {"done", "duplicates", "failed"};

// Numbered places tried for one name before giving up.
constexpr int MostPlaces = 10000;

// `name` with `suffix`, the name cut short so that both fit a file name.
std::string WithSuffix(const std::string& name, const std::string& suffix) {
    // Counted in bytes: with NAME_MAX at 255, the suffix ".12" leaves 252 for the name. The suffix
    // must not be longer than NAME_MAX, or this unsigned subtraction wraps round.
    const std::size_t room = NAME_MAX - suffix.size();
    return (name.size() > room ? name.substr(0, room) : name) + suffix;
}

// A folder nobody but this account may write to: a file it holds cannot be swapped.
bool OwnFolder(int fd, const std::string& shown, std::string& failure) {
    struct stat info {};
    // Asked of the open descriptor, not the path, so the folder checked is the very one used
    // later.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        failure = Format(Tr("Intake", "%1 - не папка"), {shown});
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        failure = Format(Tr("Intake", "%1 принадлежит другой учётной записи (uid %2): удалите её, "
                                      "и приём создаст свою"),
                         {shown, std::to_string(info.st_uid)});
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        failure =
            Format(Tr("Intake", "%1 доступна для записи другим: выполните chmod go-w"), {shown});
        return false;
    }
    return true;
}

// Both numbers are needed, as an inode is unique only within its device. Size and times are not
// compared: a file written to since it was taken still counts as the same.
bool SameFile(const struct stat& info, const platform::FileStamp& taken) {
    return static_cast<std::uint64_t>(info.st_dev) == taken.device &&
           static_cast<std::uint64_t>(info.st_ino) == taken.inode;
}

} // namespace

std::string FolderName(InboxFolder folder) {
    return FolderNames[static_cast<int>(folder)];
}

// Only the three folders go through OwnFolder; the inbox itself may belong to another account or
// be writable by others.
bool InboxFolders::Open(const std::filesystem::path& inbox, std::string& failure) {
    // The inbox itself is the administrator's to name, a link included.
    inbox_ = platform::UniqueFd(::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!inbox_.IsOpen()) {
        const std::string shown = "\"" + inbox.string() + "\"";
        failure = errno == ENOENT ? Format(Tr("Intake", "входной папки %1 нет"), {shown})
                  : errno == ENOTDIR
                      ? Format(Tr("Intake", "входная папка %1 - не папка"), {shown})
                      : Format(Tr("Intake", "входную папку %1 не удаётся открыть: %2"),
                               {shown, std::strerror(errno)});
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const std::string shown =
            Format(Tr("Intake", "папка %1"), {"\"" + (inbox / FolderNames[i]).string() + "\""});
        // EEXIST is the usual case after the first start; what is there already still has to pass
        // the open and OwnFolder below. A new folder's 0755 has no write bit for others, so it
        // passes.
        if (::mkdirat(inbox_.Get(), FolderNames[i], 0755) != 0 && errno != EEXIST) {
            failure =
                Format(Tr("Intake", "не удаётся создать: %1: %2"), {shown, std::strerror(errno)});
            return false;
        }
        folders_[i] = platform::UniqueFd(::openat(inbox_.Get(), FolderNames[i],
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folders_[i].IsOpen()) {
            failure = errno == ELOOP || errno == ENOTDIR
                          ? Format(Tr("Intake", "%1 - не папка (ссылка или файл): удалите её, и "
                                                "приём её создаст"),
                                   {shown})
                          : Format(Tr("Intake", "%1 не удаётся открыть: %2"),
                                   {shown, std::strerror(errno)});
            return false;
        }
        if (!OwnFolder(folders_[i].Get(), shown, failure))
            return false;
    }
    return true;
}

int InboxFolders::FolderFd(InboxFolder folder) const {
    return folders_[static_cast<int>(folder)].Get();
}

std::string InboxFolders::Plan(InboxFolder folder, const std::string& name) const {
    for (int n = 0; n < MostPlaces; ++n) {
        const std::string candidate =
            n == 0 ? WithSuffix(name, "") : WithSuffix(name, "." + std::to_string(n));
        struct stat info {};
        // Not following links makes a dangling link count as a taken name too.
        if (::fstatat(FolderFd(folder), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno == ENOENT)
            return FolderName(folder) + "/" + candidate;
        break; // the folder cannot be looked into: the move will say why
    }
    // Also reached when every numbered name is taken; Move then meets EEXIST.
    return FolderName(folder) + "/" + WithSuffix(name, "");
}

MoveResult InboxFolders::Move(const std::string& name, const platform::FileStamp& taken,
                              InboxFolder folder, const std::string& place,
                              std::string& went) const {
    // Moved first into a folder of the intake's own, where nobody else can change it, then
    // looked at: a file that is not the one taken goes back.
    const bool remove = place.empty();
    // A removal passes through done/ whichever folder was asked for.
    const int to = FolderFd(remove ? InboxFolder::Done : folder);
    for (int attempt = 0; attempt < MostPlaces; ++attempt) {
        std::string target;
        if (remove) {
            // One generator a thread, so workers moving files at the same time need no lock for
            // it.
            static thread_local std::mt19937_64 random(std::random_device{}());
            target = ".removing." + std::to_string(random());
        } else {
            target = attempt == 0 ? place : Plan(folder, name);
            // "done/a.dat.1" becomes "a.dat.1", since the rename is relative to the folder's
            // descriptor.
            target = target.substr(target.find('/') + 1);
        }
        if (!platform::RenameWithoutReplacing(inbox_.Get(), name, to, target)) {
            if (errno == EEXIST)
                continue;
            return errno == ENOENT ? MoveResult::Gone : MoveResult::Failed;
        }
        struct stat info {};
        // Checked after the rename because a check before it would leave time for the name to be
        // given to another file. A file that cannot be looked at is treated as the wrong one.
        if (::fstatat(to, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(info, taken)) {
            PutBack(to, target, name);
            return MoveResult::Replaced;
        }
        if (remove) {
            ::unlinkat(to, target.c_str(), 0);
            went.clear();
        } else {
            // May differ from `place` after a retry; Intake's Settle compares the two and corrects
            // the row.
            went = FolderName(folder) + "/" + target;
        }
        return MoveResult::Moved;
    }
    // Set anew because the caller reports a Failed move through errno.
    errno = EEXIST;
    return MoveResult::Failed;
}

void InboxFolders::PutBack(int folder, const std::string& from, const std::string& name) const {
    for (int n = 0; n < MostPlaces; ++n) {
        // For "a.dat" the names tried are "a.dat", "a.dat.returned", "a.dat.returned2" and so on,
        // as a newer file may already hold the first.
        const std::string back =
            n == 0 ? name : WithSuffix(name, ".returned" + (n == 1 ? "" : std::to_string(n)));
        if (platform::RenameWithoutReplacing(folder, from, inbox_.Get(), back) || errno != EEXIST)
            return;
    }
}

bool InboxFolders::WriteWhy(const std::string& place, const std::string& reason) const {
    // Built from the place actually reached, so "failed/a.dat.1" gets "a.dat.1.why", apart from
    // the note of "a.dat".
    const std::string name = WithSuffix(place.substr(place.find('/') + 1), ".why");
    const platform::UniqueFd fd(::openat(FolderFd(InboxFolder::Failed), name.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                         0644));
    const std::string text = reason + "\n";
    // A write cut short counts as a failure too.
    return fd.IsOpen() &&
           ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace orvalo
