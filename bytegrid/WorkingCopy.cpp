#include "WorkingCopy.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bytegrid {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Copies all of `source` from its start into `target` at its current position.
bool CopyContents(int source, int target) {
    loff_t in = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(source, &in, target, nullptr, std::size_t{1} << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // not supported between these files: plain copy from where it stopped
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::pread(source, buffer.data(), buffer.size(), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        in += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(target, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
    }
}

// Writes `source` (an open descriptor) to `target` by way of a new file beside it.
bool ReplaceFileWith(int source, const std::filesystem::path& requested) {
    std::error_code error;
    // Saving over a link writes the file it points to, and leaves the link in place.
    std::filesystem::path target = requested;
    if (std::filesystem::is_symlink(requested, error)) {
        target = std::filesystem::canonical(requested, error);
        if (error)
            return false;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;

    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    if (target.parent_path().empty())
        temporary = "." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    if (!CopyContents(source, fd) || ::fsync(fd) != 0)
        return discard();
    if (exists) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return discard();
        (void)!::fchown(fd, existing.st_uid, existing.st_gid); // only root may; the mode stays
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0)
            return discard();
    }
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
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
    PickName();
}

WorkingCopy::~WorkingCopy() {
    if (fd_ >= 0) {
        (void)!::ftruncate(fd_, 0);
        ::close(fd_);
        ::unlink(fileName_.c_str());
    }
}

void WorkingCopy::PickName() {
    for (;;) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", tick_());
        fileName_ = (folder_ / (std::string(digits) + ".KVHT")).string();
        if (!Exists(fileName_))
            return;
    }
}

void WorkingCopy::CreateFile() {
    // Exclusive and owner-only: a name someone else created meanwhile, or planted as a link,
    // is passed over for a fresh one.
    for (;;) {
        fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            return;
        if (errno != EEXIST)
            ThrowErrno("Cannot create file \"" + fileName_ + "\"");
        PickName();
    }
}

void WorkingCopy::Close() {
    if (!open_)
        return;
    if (::ftruncate(fd_, 0) != 0)
        ThrowErrno("Cannot empty \"" + fileName_ + "\"");
    open_ = false;
    size_ = 0;
}

void WorkingCopy::Ensure() {
    if (open_)
        return;
    if (fd_ < 0)
        CreateFile();
    else if (::ftruncate(fd_, 0) != 0)
        ThrowErrno("Cannot empty \"" + fileName_ + "\"");
    size_ = 0;
    open_ = true;
}

void WorkingCopy::LoadFrom(int source) {
    if (fd_ < 0)
        CreateFile();
    open_ = false;
    size_ = 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0 || !CopyContents(source, fd_))
        ThrowErrno("Cannot copy into \"" + fileName_ + "\"");
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        ThrowErrno("Cannot open file \"" + fileName_ + "\"");
    size_ = info.st_size;
    open_ = true;
}

bool WorkingCopy::SaveTo(const std::filesystem::path& target) const {
    if (fd_ < 0) { // a new document that never held a byte: save an empty file
        const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool saved = empty >= 0 && ReplaceFileWith(empty, target);
        if (empty >= 0)
            ::close(empty);
        return saved;
    }
    return ReplaceFileWith(fd_, target);
}

void WorkingCopy::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, size) != 0)
        ThrowErrno("Cannot resize \"" + fileName_ + "\"");
    size_ = size;
}

void WorkingCopy::Read(std::int64_t position, std::span<std::uint8_t> out) const {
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
    size_ = std::max(size_, position + static_cast<std::int64_t>(bytes.size()));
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

bool CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool copied = ReplaceFileWith(fd, target);
    ::close(fd);
    return copied;
}

} // namespace bytegrid
