#include "WorkingCopy.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bytegrid {

namespace {

constexpr const char* Extension = ".KVHT";
// Names taken from the tick counter before the digits are drawn at random: names planted ahead
// of the counter must not hold the component up.
constexpr int TickAttempts = 3;

[[noreturn]] void ThrowError(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

[[noreturn]] void ThrowErrno(const std::string& what) {
    ThrowError(errno, what);
}

bool NameTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// "0123ABCD.KVHT": 8 upper-case hexadecimal digits and the extension.
bool IsWorkingCopyName(const char* name) {
    if (std::strlen(name) != 8 + std::strlen(Extension) || std::strcmp(name + 8, Extension) != 0)
        return false;
    for (int i = 0; i < 8; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Creates `name` exclusively, owner-only, locked before anyone can see it unlocked: made
// without a name, locked, then linked in (a link never follows a link at its new name). Where
// the file system cannot make unnamed files, created by name and locked at once.
int CreateLockedFile(const std::string& folder, const std::string& name) {
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        ::flock(unnamed, LOCK_EX | LOCK_NB);
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return unnamed;
        const int error = errno;
        ::close(unnamed);
        if (error != ENOENT && error != EPERM && error != EXDEV) {
            errno = error;
            return -1;
        }
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

} // namespace

std::filesystem::path WorkingCopy::DefaultFolder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

std::uint32_t WorkingCopy::MillisecondTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

WorkingCopy::WorkingCopy(std::filesystem::path folder, TickCounter tick)
    : folder_(std::move(folder))
    , tick_(std::move(tick)) {
    RemoveAbandonedCopies(folder_);
    PickName(false);
}

WorkingCopy::~WorkingCopy() {
    if (fd_ >= 0) {
        (void)!::ftruncate(fd_, 0);
        ::unlink(fileName_.c_str());
        ::close(fd_);
    }
}

void WorkingCopy::PickName(bool atRandom) {
    fileName_ = FreshName(atRandom);
}

std::string WorkingCopy::FreshName(bool atRandom) const {
    std::random_device entropy;
    for (int attempt = 0;; ++attempt) {
        const std::uint32_t digits =
            atRandom || attempt >= TickAttempts ? static_cast<std::uint32_t>(entropy()) : tick_();
        char text[9];
        std::snprintf(text, sizeof text, "%08X", digits);
        std::string name = (folder_ / (std::string(text) + Extension)).string();
        if (!NameTaken(name))
            return name;
    }
}

void WorkingCopy::CreateFile() {
    // A name someone else took meanwhile, or planted as a link, is passed over for a fresh one.
    for (;;) {
        fd_ = CreateLockedFile(folder_.string(), fileName_);
        if (fd_ >= 0)
            return;
        if (errno != EEXIST)
            ThrowErrno("Cannot create file \"" + fileName_ + "\"");
        PickName(true);
    }
}

void WorkingCopy::Empty() {
    if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0)
        ThrowErrno("Cannot empty \"" + fileName_ + "\"");
    size_ = 0;
}

std::int64_t WorkingCopy::Append(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        CreateFile();
    const std::int64_t start = size_;
    if (bytes.empty())
        return start;
    // The space is taken before a byte is written, so a full disk fails the append whole.
    const int error = ::posix_fallocate(fd_, start, static_cast<off_t>(bytes.size()));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL)
        ThrowError(error, "Cannot write to \"" + fileName_ + "\"");
    if (!platform::WriteFullyAt(fd_, bytes.data(), bytes.size(), start)) {
        const int failure = errno;
        (void)!::ftruncate(fd_, start);
        ThrowError(failure, "Cannot write to \"" + fileName_ + "\"");
    }
    size_ += static_cast<std::int64_t>(bytes.size());
    return start;
}

void WorkingCopy::Read(std::int64_t position, std::span<std::uint8_t> out) const {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno("Cannot read \"" + fileName_ + "\"");
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
}

void RemoveAbandonedCopies(const std::filesystem::path& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing)
        return;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!IsWorkingCopyName(entry->d_name))
            continue;
        const std::string path = (folder / entry->d_name).string();
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != self)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // Unlocked, and still the file of that name: nobody works on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

} // namespace bytegrid
