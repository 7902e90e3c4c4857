/*
 * Keeps new contents away from the target's name until Commit. An unnamed file is first linked to
 * a temporary name there, then closed and renamed onto the target; one that began with a temporary
 * name skips the linking. Temporary names also stand in nameSlots, a table shared by the whole
 * process, which the termination handler walks to unlink them. A slot is released only after its
 * name has been renamed or unlinked, or was never made.
 */
#include "StagedFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The temporary names that exist at a moment, where a signal handler can read them without
// taking a lock or allocating. A name that finds no free slot is simply not removed on a signal.
struct NameSlot {
    // Busy marks a slot whose path is still being written; RemoveStagedFiles skips it.
    enum State : int { Free, Busy, Named };
    std::atomic<int> state{Free};
    char path[PATH_MAX] = {};
};
std::array<NameSlot, 128> nameSlots;

// Returns the slot, or -1 when the name is too long or the table is full; callers carry on either
// way.
int RegisterName(const std::string& name) {
    if (name.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < nameSlots.size(); ++i) {
        int expected = NameSlot::Free;
        // The exchange lets just one thread claim a free slot. Named is stored after the copy, so
        // the signal handler never reads half a path.
        if (nameSlots[i].state.compare_exchange_strong(expected, NameSlot::Busy)) {
            std::memcpy(nameSlots[i].path, name.c_str(), name.size() + 1);
            nameSlots[i].state.store(NameSlot::Named);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ReleaseName(int slot) {
    if (slot < 0)
        return;
    nameSlots[static_cast<std::size_t>(slot)].state.store(NameSlot::Busy);
    nameSlots[static_cast<std::size_t>(slot)].state.store(NameSlot::Free);
}

std::string RandomSuffix() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string suffix(6, 'x');
    // The array's size counts its closing zero; less one, the index runs from 0 to 61.
    for (char& c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    return suffix;
}

// ".NAME." and a suffix, in the target's folder.
std::string TemporaryName(const std::filesystem::path& target, const std::string& suffix) {
    const std::string name = "." + target.filename().string() + "." + suffix;
    // For "out/a.txt" and "aB3xYz" this gives "out/.a.txt.aB3xYz". Staying in the target's folder
    // matters because a rename cannot cross file systems.
    return target.has_parent_path() ? (target.parent_path() / name).string() : name;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// Gives the unnamed open file `fd` the name `name`; false (errno set) when it cannot.
bool LinkUnnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    // The name is taken, so the second way would fail too; Commit tries another suffix.
    if (errno == EEXIST)
        return false;
    // AT_EMPTY_PATH needs a capability; the descriptor's entry in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The entry in /proc is a symbolic link, so it must be followed to link the file itself.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void OnTermination(int signal) {
    // Only calls allowed in a signal handler are made from here on; _exit runs no destructors, so
    // the names are removed first.
    RemoveStagedFiles();
    ::_exit(signal == SIGINT ? 130 : 1);
}

} // namespace

StagedFile::StagedFile(const std::filesystem::path& target, mode_t mode)
    : target_(target) {
    file_ = UniqueFd(::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (!file_.IsOpen() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        MakeNamed(mode); // no unnamed files on this file system: a hidden name beside the target
}

// The source is left with no name and slot -1, so its destructor neither unlinks the file nor
// frees the slot that now belong here.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_))
    , file_(std::move(other.file_))
    , name_(std::exchange(other.name_, {}))
    , slot_(std::exchange(other.slot_, -1)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The file held so far goes first; otherwise its temporary name would stay on disk with no
        // owner.
        Discard();
        target_ = std::move(other.target_);
        file_ = std::move(other.file_);
        name_ = std::exchange(other.name_, {});
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

StagedFile::~StagedFile() {
    Discard();
}

bool StagedFile::MakeNamed(mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target_, RandomSuffix());
        // O_EXCL refuses a name that exists, so nobody else's file is opened; only that refusal
        // leads to another suffix.
        file_ = UniqueFd(
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file_.IsOpen()) {
            name_ = name;
            slot_ = RegisterName(name_);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Without /proc and without the capability to link a descriptor, the contents move to a named
// file.
bool StagedFile::CopyToNamed() {
    // Moved out because MakeNamed puts the new file into file_.
    UniqueFd unnamed = std::move(file_);
    struct stat info {};
    if (::fstat(unnamed.Get(), &info) != 0 || !MakeNamed(0600))
        return false;
    // The mode is set on the open file because the umask does not apply to fchmod. The mask drops
    // the file type: 0100644 becomes 0644.
    return ::fchmod(file_.Get(), info.st_mode & 07777) == 0 &&
           CopyContents(unnamed.Get(), file_.Get()) && ::fsync(file_.Get()) == 0;
}

bool StagedFile::CommitAs(const std::filesystem::path& target, bool replace) {
    // An unnamed file takes its temporary name from the new target; a named one keeps the name it
    // has.
    target_ = target;
    return Commit(replace);
}

bool StagedFile::Commit(bool replace) {
    if (!file_.IsOpen()) {
        errno = EBADF;
        return false;
    }
    // Closing and unlinking can change errno, so the cause is saved around Discard for the caller.
    const auto fail = [this] {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    };
    if (IsUnnamed()) {
        // Ends once the file has a name, by a link or by CopyToNamed. A taken name is retried with
        // a new suffix, up to 101 tries in all.
        for (int attempt = 0; name_.empty(); ++attempt) {
            const std::string name = TemporaryName(target_, RandomSuffix());
            // Known before it exists, so that a signal in between still finds it.
            const int slot = RegisterName(name);
            if (LinkUnnamed(file_.Get(), name)) {
                name_ = name;
                slot_ = slot;
            } else {
                const int error = errno;
                ReleaseName(slot);
                errno = error;
                // A full disk, a spent quota or a read-only file system would stop a copy as well,
                // so these fail at once.
                if (error != EEXIST && error != ENOSPC && error != EDQUOT && error != EROFS &&
                    CopyToNamed())
                    break;
                if (error != EEXIST || attempt == 100)
                    return fail();
            }
        }
    }
    // Closed before the rename, so an error reported on closing leaves the target untouched.
    if (!file_.Close())
        return fail();
    if (replace ? ::rename(name_.c_str(), target_.c_str()) != 0
                : !RenameWithoutReplacing(AT_FDCWD, name_, AT_FDCWD, target_.string()))
        return fail();
    // Until the rename, a signal must still find the name. Clearing name_ keeps the destructor
    // from unlinking it later.
    ReleaseName(std::exchange(slot_, -1));
    name_.clear();
    return true;
}

bool RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means the file system does not know the flag; any other error, such as EEXIST, is
    // final.
    if (errno != EINVAL || ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0)
        return false;
    ::unlinkat(fromFolder, from.c_str(), 0);
    return true;
}

// Can be called repeatedly, also after a commit: the name and slot are reset, so a second call
// finds nothing to remove.
void StagedFile::Discard() {
    file_.Close();
    if (!name_.empty())
        ::unlink(name_.c_str());
    ReleaseName(std::exchange(slot_, -1));
    name_.clear();
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // The limit ends a cycle of links; the path reached by then is returned.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            break;
        // A relative link counts from the folder holding it: "../b/x" read at "/a/link" gives
        // "/a/../b/x".
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

void RemoveStagedFiles() noexcept {
    for (NameSlot& slot : nameSlots) {
        if (slot.state.load() == NameSlot::Named)
            ::unlink(slot.path);
    }
}

void RemoveStagedFilesOnTermination() {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    // Nothing more is blocked, so another of these signals may interrupt the handler; unlinking a
    // name twice merely fails.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace platform
