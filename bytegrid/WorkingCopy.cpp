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
        if (!Exists(name))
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
    WorkControl control;
    Adopt(LoadBeside(source, control));
}

WorkingCopy::Loaded::~Loaded() {
    if (fd_.IsOpen()) {
        (void)!::ftruncate(fd_.Get(), 0);
        ::unlink(name_.c_str());
    }
}

WorkingCopy::Loaded WorkingCopy::LoadBeside(int source, WorkControl& control) const {
    struct stat info {};
    const std::int64_t total = ::fstat(source, &info) == 0 ? info.st_size : 0;
    Loaded loaded;
    for (;;) {
        loaded.name_ = FreshName(true);
        loaded.fd_ = platform::UniqueFd(CreateLockedFile(folder_.string(), loaded.name_));
        if (loaded.fd_.IsOpen())
            break;
        if (errno != EEXIST)
            ThrowErrno("Cannot create file \"" + loaded.name_ + "\"");
    }
    if (!platform::CopyContents(source, loaded.fd_.Get(),
                                [&](std::int64_t copied) { control.Step(copied, total); }))
        ThrowErrno("Cannot copy into \"" + loaded.name_ + "\"");
    if (::fstat(loaded.fd_.Get(), &info) != 0)
        ThrowErrno("Cannot open file \"" + loaded.name_ + "\"");
    loaded.size_ = info.st_size;
    return loaded;
}

void WorkingCopy::Adopt(Loaded loaded) {
    // Under the copy's own name, so the name does not change from one document to the next. A
    // name in a shared folder that someone else's file has taken meanwhile is given up.
    if (::rename(loaded.name_.c_str(), fileName_.c_str()) != 0) {
        if (fd_ >= 0)
            ::unlink(fileName_.c_str());
        fileName_ = loaded.name_;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = loaded.fd_.Release();
    size_ = fileLength_ = loaded.size_;
    reservations_ = 0;
    open_ = true;
}

bool WorkingCopy::SaveTo(const std::filesystem::path& target) const {
    PendingWrite write = PrepareSave(target, {});
    return write.Commit();
}

PendingWrite WorkingCopy::PrepareSave(const std::filesystem::path& target,
                                      const platform::CopyProgress& progress) const {
    if (fd_ < 0) { // a new document that never held a byte: save an empty file
        return PendingWrite(platform::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)), target,
                            LinkAtTarget::WriteThrough, progress);
    }
    return PendingWrite(fd_, target, LinkAtTarget::WriteThrough, progress);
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
    ReadAt(position, out);
}

void WorkingCopy::ReadAt(std::int64_t position, std::span<std::uint8_t> out) const {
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
    WriteAt(position, bytes);
    const std::int64_t end = position + static_cast<std::int64_t>(bytes.size());
    size_ = std::max(size_, end);
    fileLength_ = std::max(fileLength_, end);
}

void WorkingCopy::WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes) {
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
    if (from + count > size_)
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "Read past the end of \"" + fileName_ + "\"");
    MoveRun(from, to, count, [](std::int64_t) { return true; });
    size_ = std::max(size_, to + count);
    fileLength_ = std::max(fileLength_, to + count);
}

std::int64_t WorkingCopy::MoveRun(std::int64_t from, std::int64_t to, std::int64_t count,
                                  const std::function<bool(std::int64_t moved)>& proceed) {
    if (count <= 0 || from == to)
        return count;
    const auto chunk = static_cast<std::int64_t>(
        std::min<std::size_t>(MoveChunk, static_cast<std::size_t>(count)));
    const auto buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(chunk));
    // Moving up: last chunk first, so no source byte is overwritten before it is read.
    const bool upwards = to > from;
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min(chunk, count - done);
        const std::int64_t at = upwards ? count - done - n : done;
        const std::span<std::uint8_t> piece(buffer.get(), static_cast<std::size_t>(n));
        ReadAt(from + at, piece);
        WriteAt(to + at, piece);
        done += n;
        if (done < count && !proceed(done))
            break;
    }
    return done;
}

void WorkingCopy::Splice(std::int64_t position, std::int64_t removed,
                         std::span<const std::uint8_t> inserted,
                         std::span<const std::uint8_t> removedBytes, WorkControl& control) {
    const auto insertedCount = static_cast<std::int64_t>(inserted.size());
    const std::int64_t from = position + removed;
    const std::int64_t to = position + insertedCount;
    const std::int64_t tail = from != to ? size_ - from : 0;
    const std::int64_t total = tail + insertedCount;
    const bool stoppable = static_cast<std::int64_t>(removedBytes.size()) == removed;
    const auto goOn = [&](std::int64_t done) {
        control.Report(done, total);
        return !(stoppable && control.StopRequested());
    };

    // The run that follows moves first; the inserted bytes go in after it.
    const std::int64_t moved = MoveRun(from, to, tail, goOn);
    bool stopped = moved < tail;
    for (std::int64_t written = 0; !stopped && written < insertedCount;) {
        if (!goOn(moved + written)) {
            stopped = true;
            break;
        }
        const auto n = std::min(static_cast<std::int64_t>(MoveChunk), insertedCount - written);
        WriteAt(position + written,
                inserted.subspan(static_cast<std::size_t>(written), static_cast<std::size_t>(n)));
        written += n;
    }
    if (!stopped)
        return;
    // Back as it was: the moved part of the run to where it came from (the other way, so
    // again nothing is overwritten before it is read), then the bytes that were at `position`.
    if (moved > 0) {
        const std::int64_t at = to > from ? tail - moved : 0;
        MoveRun(to + at, from + at, moved, [](std::int64_t) { return true; });
    }
    WriteAt(position, removedBytes);
    throw WorkCancelled{};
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
