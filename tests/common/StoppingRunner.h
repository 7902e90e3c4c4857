#pragma once

// Long work for tests: run at once and stopped at a chosen report, or held up until stopped.

#include "LongWork.h"

#include <chrono>
#include <thread>
#include <vector>

namespace testing_support {

// Runs each work at once and asks it to stop at its `stopAt`-th report (0: never).
class StoppingRunner final : public bytegrid::WorkRunner {
public:
    bool Run(bytegrid::WorkKind kind, const std::filesystem::path&,
             const bytegrid::Work& work) override {
        kinds.push_back(kind);
        bytegrid::WorkControl control;
        int seen = 0;
        control.onReport = [&](std::int64_t, std::int64_t) {
            ++reports;
            if (++seen == stopAt)
                control.RequestStop();
        };
        try {
            work(control);
        } catch (const bytegrid::WorkCancelled&) {
            return false;
        }
        return true;
    }

    int stopAt = 0;
    int reports = 0;
    std::vector<bytegrid::WorkKind> kinds;
};

// A slow file system in front of another runner: the work's first report waits until the work
// is asked to stop (for ten seconds at most), so whatever stops it is seen to.
class HeldRunner final : public bytegrid::WorkRunner {
public:
    explicit HeldRunner(bytegrid::WorkRunner& inner)
        : inner_(inner) {}
    bool Run(bytegrid::WorkKind kind, const std::filesystem::path& file,
             const bytegrid::Work& work) override {
        return inner_.Run(kind, file, [&](bytegrid::WorkControl& control) {
            control.onReport = [&control](std::int64_t, std::int64_t) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!control.StopRequested() && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            work(control);
        });
    }

private:
    bytegrid::WorkRunner& inner_;
};

} // namespace testing_support
