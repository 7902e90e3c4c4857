#pragma once

// Long file work of the grid (loading, saving, moving data, searching) and who runs it. The
// work reports its progress and asks, between chunks, whether it should stop; a work that
// stops puts back everything it did and throws WorkCancelled. A runner decides where the work
// runs and what the user sees meanwhile; without one, it runs at once and never stops.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace bytegrid {

enum class WorkKind { Loading, Saving, Moving, Searching, Sorting, Computing };

// Thrown by a work that was asked to stop, once it has undone what it did.
struct WorkCancelled {};

// Shared by a work and its runner; safe to use from both threads.
class WorkControl {
public:
    // Told every report, on the work's thread (a runner may ask for a stop from there).
    std::function<void(std::int64_t done, std::int64_t total)> onReport;

    // Records that `done` of `total` is done.
    void Report(std::int64_t done, std::int64_t total) {
        percent_.store(total > 0 ? static_cast<int>(done * 100 / total) : 0,
                       std::memory_order_relaxed);
        if (onReport)
            onReport(done, total);
    }
    // Report, then WorkCancelled when a stop was asked for.
    void Step(std::int64_t done, std::int64_t total) {
        Report(done, total);
        if (StopRequested())
            throw WorkCancelled{};
    }
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    [[nodiscard]] int Percent() const { return percent_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> percent_{0};
};

using Work = std::function<void(WorkControl&)>;

class WorkRunner {
public:
    virtual ~WorkRunner() = default;
    // Runs `work` (on `file`) to its end: true when it completed, false when it was stopped.
    // Any other exception of the work reaches the caller.
    virtual bool Run(WorkKind kind, const std::filesystem::path& file, const Work& work) = 0;
};

// Runs the work at once on the calling thread.
class ImmediateRunner final : public WorkRunner {
public:
    bool Run(WorkKind, const std::filesystem::path&, const Work& work) override {
        WorkControl control;
        try {
            work(control);
        } catch (const WorkCancelled&) {
            return false;
        }
        return true;
    }
};

} // namespace bytegrid
