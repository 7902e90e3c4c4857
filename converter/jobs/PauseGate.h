#pragma once

// A gate that one thread closes while it asks the user something and another thread waits at.
// Open by default; passing an open gate costs one atomic load.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvalo {

class PauseGate {
public:
    PauseGate() = default;
    PauseGate(const PauseGate&) = delete;
    PauseGate& operator=(const PauseGate&) = delete;

    void Close() {
        const std::lock_guard lock(mutex_);
        open_.store(false, std::memory_order_release);
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_.store(true, std::memory_order_release);
        }
        opened_.notify_all();
    }
    [[nodiscard]] bool IsOpen() const { return open_.load(std::memory_order_acquire); }

    // Returns at once while the gate is open; otherwise blocks until it opens.
    void Pass() {
        if (IsOpen())
            return;
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return IsOpen(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::atomic<bool> open_{true};
};

} // namespace orvalo
