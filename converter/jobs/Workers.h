#pragma once

// Threads for the command line's work: as many as asked for, as many as the system allows.

#include <cstddef>
#include <functional>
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

} // namespace orvalo
