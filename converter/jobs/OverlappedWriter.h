#pragma once

// Writes one buffer to a file on a thread of its own while the caller fills the next: the
// kernel's copy into the page cache, most of a conversion's time, then overlaps the formatting.
// Without a thread (none could be started) it writes at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace orvalo {

class OverlappedWriter {
public:
    // Without `overlap`, writes are made at once on the caller's thread.
    OverlappedWriter(int fd, bool overlap);
    OverlappedWriter(const OverlappedWriter&) = delete;
    OverlappedWriter& operator=(const OverlappedWriter&) = delete;
    ~OverlappedWriter();

    // Waits until the previous buffer is written, then hands over `bytes`, which must stay
    // untouched until the next Write or Finish returns. False (errno set) when an earlier write
    // failed; nothing is written after a failure.
    bool Write(std::span<const std::uint8_t> bytes);
    // Waits until everything handed over is written. False (errno set) when any write failed.
    bool Finish();

private:
    void Run(std::stop_token stop);
    bool WaitIdle(std::unique_lock<std::mutex>& lock);

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::span<const std::uint8_t> pending_;
    bool busy_ = false;
    int error_ = 0;
    std::jthread thread_; // last: started once everything above exists
};

} // namespace orvalo
