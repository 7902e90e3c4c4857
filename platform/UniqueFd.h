#pragma once

// Owner of a POSIX file descriptor.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

    // Gives up ownership: the descriptor is the caller's to close.
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor; false when close() reports an error (data may not have reached
    // the file).
    bool Close();

private:
    void Reset();
    int fd_ = -1;
};

// Reads until `size` bytes are in or the end of the file is reached; returns the count read,
// or -1 on an error.
[[nodiscard]] long long ReadFully(int fd, void* buffer, std::size_t size);

// The same from `offset`, leaving the descriptor's position as it is.
[[nodiscard]] long long ReadFullyAt(int fd, void* buffer, std::size_t size, std::int64_t offset);

// Writes all `size` bytes; false when any write fails (what went before stays written).
[[nodiscard]] bool WriteFully(int fd, const void* data, std::size_t size);
// The same at `offset`, leaving the descriptor's position as it is.
[[nodiscard]] bool WriteFullyAt(int fd, const void* data, std::size_t size, std::int64_t offset);

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes its place (and is read or written as a standard stream). Returns
// which were closed.
std::array<bool, 3> ReserveStandardDescriptors();

// Told the bytes copied so far after each chunk of a copy; it may throw to stop the copy.
using CopyProgress = std::function<void(std::int64_t copied)>;

// Copies all of `source` from its start into `target` at its current position. False on a
// read or write error, with errno set. With `progress`, the copy goes in chunks small enough
// for it to be told often.
[[nodiscard]] bool CopyContents(int source, int target, const CopyProgress& progress = {});

// Copies up to `length` bytes of `source` from `from` into `target` at its current position,
// telling `progress` the bytes copied after each chunk; stops early at the end of `source`.
// The count copied, or -1 on a read or write error with errno set.
[[nodiscard]] std::int64_t CopyRange(int source, std::int64_t from, std::int64_t length, int target,
                                     const CopyProgress& progress = {});

// "Cannot open file "NAME". REASON", with the system's reason for errno.
[[nodiscard]] std::string OpenErrorText(const std::string& name, int error);

// Opens `path` for reading when it is a regular file. Anything else (a folder, a FIFO, a
// device) is refused without blocking: the result is not open and `failure` says why.
[[nodiscard]] UniqueFd OpenRegularFile(const std::string& path, std::string& failure);

} // namespace platform
