#include "WorkingCopy.h"

#include "FileSaving.h"
#include "UniqueFd.h"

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

bool Exists(const std::string& path) {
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
    std::random_device entropy;
    for (int attempt = 0;; ++attempt) {
        const std::uint32_t digits =
            atRandom || attempt >= TickAttempts ? static_cast<std::uint32_t>(entropy()) : tick_();
        char text[9];
        std::snprintf(text, sizeof text, "%08X", digits);
        fileName_ = (folder_ / (std::string(text) + Extension)).string();
        if (!Exists(fileName_))
            return;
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

void WorkingCopy::Close() {
    if (!open_)
        return;
    if (::ftruncate(fd_, 0) != 0)
        ThrowErrno("Cannot empty \"" + fileName_ + "\"");
    open_ = false;
    size_ = fileLength_ = 0;
}

void WorkingCopy::Ensure() {
    if (open_)
        return;
    if (fd_ < 0)
        CreateFile();
    else if (::ftruncate(fd_, 0) != 0)
        ThrowErrno("Cannot empty \"" + fileName_ + "\"");
    size_ = fileLength_ = 0;
    open_ = true;
}

void WorkingCopy::LoadFrom(int source) {
    if (fd_ < 0)
        CreateFile();
    open_ = false;
    size_ = fileLength_ = 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0 ||
        !platform::CopyContents(source, fd_))
        ThrowErrno("Cannot copy into \"" + fileName_ + "\"");
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        ThrowErrno("Cannot open file \"" + fileName_ + "\"");
    size_ = fileLength_ = info.st_size;
    open_ = true;
}

bool WorkingCopy::SaveTo(const std::filesystem::path& target) const {
    if (fd_ < 0) { // a new document that never held a byte: save an empty file
        const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool saved = empty >= 0 && WriteWholeFile(empty, target, LinkAtTarget::WriteThrough);
        if (empty >= 0)
            ::close(empty);
        return saved;
    }
    return WriteWholeFile(fd_, target, LinkAtTarget::WriteThrough);
}

void WorkingCopy::Allocate(std::int64_t size) {
    if (size <= fileLength_)
        return;
    // Allocated, not just recorded as a length: a sparse file would run out of room only when
    // the bytes are written, half-way through a change.
    const int error = ::posix_fallocate(fd_, fileLength_, size - fileLength_);
    if (error != 0) {
        (void)!::ftruncate(fd_, fileLength_); // give back what was taken
        ThrowError(error, "Cannot enlarge \"" + fileName_ + "\"");
    }
    fileLength_ = size;
}

WorkingCopy::Reservation WorkingCopy::Reserve(std::int64_t size) {
    Allocate(size);
    ++reservations_;
    return Reservation(this);
}

void WorkingCopy::Release() {
    if (--reservations_ == 0 && fileLength_ > size_ && ::ftruncate(fd_, size_) == 0)
        fileLength_ = size_;
}

void WorkingCopy::SetSize(std::int64_t size) {
    if (size > fileLength_) {
        Allocate(size);
    } else if (size < fileLength_ && reservations_ == 0) {
        if (::ftruncate(fd_, size) != 0)
            ThrowErrno("Cannot resize \"" + fileName_ + "\"");
        fileLength_ = size;
    }
    size_ = size;
}

void WorkingCopy::Read(std::int64_t position, std::span<std::uint8_t> out) const {
    if (position + static_cast<std::int64_t>(out.size()) > size_)
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "Read past the end of \"" + fileName_ + "\"");
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                  position + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno("Cannot read \"" + fileName_ + "\"");
        if (n == 0)
            throw std::system_error(std::make_error_code(std::errc::io_error),
                                    "Read past the end of \"" + fileName_ + "\"");
        done += static_cast<std::size_t>(n);
    }
}

void WorkingCopy::Write(std::int64_t position, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   position + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno("Cannot write \"" + fileName_ + "\"");
        done += static_cast<std::size_t>(n);
    }
    const std::int64_t end = position + static_cast<std::int64_t>(bytes.size());
    size_ = std::max(size_, end);
    fileLength_ = std::max(fileLength_, end);
}

std::uint8_t WorkingCopy::ReadByte(std::int64_t position) const {
    std::uint8_t value = 0;
    Read(position, {&value, 1});
    return value;
}

void WorkingCopy::WriteByte(std::int64_t position, std::uint8_t value) {
    Write(position, {&value, 1});
}

void WorkingCopy::MoveBlock(std::int64_t from, std::int64_t to, std::int64_t count) {
    if (count <= 0 || from == to)
        return;
    const auto chunk = static_cast<std::int64_t>(
        std::min<std::size_t>(MoveChunk, static_cast<std::size_t>(count)));
    const auto buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(chunk));
    // Moving up: last chunk first, so no source byte is overwritten before it is read.
    const bool upwards = to > from;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(chunk, count - done);
        const std::int64_t at = upwards ? count - done - n : done;
        const std::span<std::uint8_t> piece(buffer.get(), static_cast<std::size_t>(n));
        Read(from + at, piece);
        Write(to + at, piece);
        done += n;
    }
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
