/*
 * Wraps POSIX file calls so that callers need not handle short transfers or interrupted calls
 * themselves. The read and write helpers loop until the whole size is done, and the copy functions
 * try copy_file_range first, then fall back to pread with WriteFully. Both copies track the source
 * offset in a local variable, so the source's own position stays put while the target's advances.
 * Failures are mostly reported through the return value with errno left for the caller, whereas
 * OpenRegularFile returns its reason as text.
 */
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

bool UniqueFd::Close() {
    if (fd_ < 0)
        return true;
    // fd_ is cleared before the result is known, so neither a second Close nor the destructor can
    // close a number that has since been given to another file.
    const int rc = ::close(std::exchange(fd_, -1));
    // On Linux the descriptor is released even when close() reports EINTR.
    return rc == 0;
}

void UniqueFd::Reset() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

namespace {

// Calls `read(into, count, done)` until `size` bytes are read, the end is met (0) or it fails
// (-1, errno kept); an interrupted call is made again.
template <typename Read>
long long ReadAll(void* buffer, std::size_t size, Read read) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // `done` is passed along so that a positioned read can add it to its offset; a sequential
        // read ignores it.
        const ssize_t n = read(out + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

} // namespace

long long ReadFullyAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    return ReadAll(buffer, size, [fd, offset](char* into, std::size_t count, std::size_t done) {
        return ::pread(fd, into, count, offset + static_cast<std::int64_t>(done));
    });
}

long long ReadFully(int fd, void* buffer, std::size_t size) {
    return ReadAll(buffer, size, [fd](char* into, std::size_t count, std::size_t) {
        return ::read(fd, into, count);
    });
}

bool WriteFully(int fd, const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, in, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFullyAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        in += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyContents(int source, int target, const CopyProgress& progress) {
    // 4 MiB a call when progress is reported, otherwise 1 GiB to keep the number of system calls
    // low.
    const std::size_t chunk = progress ? std::size_t{4} << 20 : std::size_t{1} << 30;
    loff_t in = 0;
    for (;;) {
        // The kernel advances `in` by the bytes copied. The null target offset makes it use and
        // advance the target's own position, which the fallback below relies on.
        const ssize_t n = ::copy_file_range(source, &in, target, nullptr, chunk, 0);
        if (n > 0) {
            if (progress)
                progress(in);
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // not supported between these files: plain copy from where it stopped
    }
    // Both sides already agree here: `in` counts the bytes copied and the target's position stands
    // just after them, so nothing is repeated or skipped.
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
        if (!WriteFully(target, buffer.data(), static_cast<std::size_t>(n)))
            return false;
        if (progress)
            progress(in);
    }
}

std::int64_t CopyRange(int source, std::int64_t from, std::int64_t length, int target,
                       const CopyProgress& progress) {
    constexpr std::int64_t Chunk = std::int64_t{4} << 20;
    loff_t in = from;
    const std::int64_t end = from + length;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (in < end) {
        // The last chunk is cut to what remains: a length of 10 MiB goes as 4, 4 and 2 MiB.
        const auto want = static_cast<std::size_t>(std::min(Chunk, end - in));
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(source, &in, target, nullptr, want, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // The failed call moved nothing, so the next pass retries the same range with
                // pread and stays with that method until the end.
                kernelCopy = false; // not between these files: plain copy from here
                continue;
            }
        } else {
            // Allocated only once the fallback is in use; on later passes the size is unchanged
            // and this does nothing.
            buffer.resize(static_cast<std::size_t>(Chunk));
            n = ::pread(source, buffer.data(), want, in);
            if (n > 0 && !WriteFully(target, buffer.data(), static_cast<std::size_t>(n)))
                return -1;
            if (n > 0)
                in += n;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        // Counted from `from`, not from the start of the source.
        if (progress)
            progress(in - from);
    }
    // Less than `length` when the source ended early, and 0 when `length` is zero or negative, as
    // the loop is then never entered.
    return in - from;
}

std::array<bool, 3> ReserveStandardDescriptors() {
    std::array<bool, 3> closed{};
    // Ascending order matters: by the time a descriptor is tested, the lower ones have been dealt
    // with, so a closed one is the lowest free number for open().
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed[static_cast<std::size_t>(fd)] = true;
        // open() takes the lowest free descriptor, which is this one.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
    return closed;
}

std::string OpenErrorText(const std::string& name, int error) {
    return "Cannot open file \"" + name + "\". " + std::strerror(error);
}

UniqueFd OpenRegularFile(const std::string& path, std::string& failure) {
    // Checked before opening, so a FIFO is never opened; opened without blocking and checked
    // again, in case the name changed hands in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        failure = OpenErrorText(path, errno);
        return {};
    }
    const auto notRegular = [&] {
        failure = "Cannot open file \"" + path + "\". Not a regular file";
        return UniqueFd();
    };
    if (!S_ISREG(info.st_mode))
        return notRegular();
    // O_NONBLOCK keeps open() from waiting if a FIFO has taken the name since the check, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        failure = OpenErrorText(path, errno);
        return {};
    }
    // fstat looks at the file actually opened, whatever the path now names. On refusal the
    // destructor of `file` closes the descriptor.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return notRegular();
    return file;
}

} // namespace platform
