#pragma once

// Threads for the command line's work: as many as asked for, as many as the system allows, and
// a job that ran out of memory beside the others tried again alone.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace orvalo {

// Starts up to `count` threads running `work`, as many as the system allows; with none, runs
// `work` on this thread. `meanwhile` runs on this thread while they work; then they are waited
// for.
inline void RunOnThreads(std::size_t count, const std::function<void()>& work,
                         const std::function<void()>& meanwhile = {}) {
    std::vector<std::jthread> threads;
    try {
        while (threads.size() < count)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
    }
    if (threads.empty())
        work();
    if (meanwhile)
        meanwhile();
}

// Jobs that run side by side, where one that runs out of memory is tried again alone: it waits
// for the others' jobs in hand to end, and none begins until it is done. What it throws then is
// thrown on.
class RetryAloneWhenOutOfMemory {
public:
    template <typename Job>
    auto Run(Job&& job) {
        {
            const Beside beside(*this);
            try {
                return job();
            } catch (const std::bad_alloc&) {
            }
        }
        const Alone alone(*this);
        return job();
    }

private:
    struct Beside {
        explicit Beside(RetryAloneWhenOutOfMemory& gate)
            : gate(gate) {
            std::unique_lock lock(gate.mutex_);
            gate.changed_.wait(lock, [&] { return !gate.alone_; });
            ++gate.running_;
        }
        ~Beside() {
            const std::lock_guard lock(gate.mutex_);
            --gate.running_;
            gate.changed_.notify_all();
        }
        RetryAloneWhenOutOfMemory& gate;
    };
    struct Alone {
        explicit Alone(RetryAloneWhenOutOfMemory& gate)
            : gate(gate) {
            std::unique_lock lock(gate.mutex_);
            gate.changed_.wait(lock, [&] { return !gate.alone_; });
            gate.alone_ = true;
            gate.changed_.wait(lock, [&] { return gate.running_ == 0; });
        }
        ~Alone() {
            const std::lock_guard lock(gate.mutex_);
            gate.alone_ = false;
            gate.changed_.notify_all();
        }
        RetryAloneWhenOutOfMemory& gate;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t running_ = 0;
    bool alone_ = false;
};

} // namespace orvalo
