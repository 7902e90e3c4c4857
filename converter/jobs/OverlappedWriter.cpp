/*
 * Hands one buffer at a time from the caller to a writing thread. busy_ marks whose turn it is:
 * Write sets it once the previous buffer is done, Run clears it after writing, and both sides
 * sleep on the same condition variable under mutex_. The first error stays in error_, so later
 * calls to Write and Finish keep failing with it.
 */
#include "OverlappedWriter.h"

#include "UniqueFd.h"

#include <cerrno>
#include <system_error>

namespace orvalo {

OverlappedWriter::OverlappedWriter(int fd, bool overlap)
    : fd_(fd) {
    if (!overlap)
        return;
    try {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error&) {
        // No thread: Write writes at once.
    }
}

OverlappedWriter::~OverlappedWriter() {
    if (!thread_.joinable())
        return;
    {
        // Requesting the stop under the lock keeps it from falling between Run's test of its
        // condition and its sleep, where the wake-up would be lost.
        const std::lock_guard lock(mutex_);
        thread_.request_stop();
    }
    changed_.notify_all();
    thread_.join();
}

void OverlappedWriter::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || stop.stop_requested(); });
        // A stop alone does not end the loop while busy_ is set, so a buffer already handed over
        // is still written during destruction.
        if (!busy_)
            return;
        const std::span<const std::uint8_t> bytes = pending_;
        lock.unlock();
        const bool written = platform::WriteFully(fd_, bytes.data(), bytes.size());
        // errno is per thread: it is saved here, and WaitIdle sets it again on the caller's
        // thread.
        const int error = errno;
        lock.lock();
        if (!written && error_ == 0)
            error_ = error != 0 ? error : EIO;
        busy_ = false;
        changed_.notify_all();
    }
}

bool OverlappedWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return !busy_; });
    if (error_ != 0) {
        errno = error_;
        return false;
    }
    return true;
}

bool OverlappedWriter::Write(std::span<const std::uint8_t> bytes) {
    if (!thread_.joinable()) {
        if (error_ != 0) {
            errno = error_;
            return false;
        }
        if (!platform::WriteFully(fd_, bytes.data(), bytes.size())) {
            error_ = errno;
            return false;
        }
        return true;
    }
    std::unique_lock lock(mutex_);
    if (!WaitIdle(lock))
        return false;
    if (bytes.empty())
        return true;
    pending_ = bytes;
    busy_ = true;
    changed_.notify_all();
    return true;
}

bool OverlappedWriter::Finish() {
    if (!thread_.joinable()) {
        if (error_ != 0)
            errno = error_;
        return error_ == 0;
    }
    std::unique_lock lock(mutex_);
    return WaitIdle(lock);
}

} // namespace orvalo
