#pragma once

// The viewer's runner of long file work: the work runs on a thread of its own while the window
// waits; after 0.4 s a modal progress window shows the work and the file, and its Cancel asks
// the work to stop. The window keeps repainting meanwhile, and a termination signal stops the
// work so the program can close. Keys meant for the progress window never reach the window
// behind it (KeyFence).

#include "Dialogs.h"
#include "KeyFence.h"
#include "LongWork.h"

#include <QString>
#include <chrono>

class QWidget;

class ProgressRunner final : public bytegrid::WorkRunner {
public:
    ProgressRunner(platform::Dialogs& dialogs, QWidget* owner)
        : dialogs_(dialogs)
        , owner_(owner) {}

    bool Run(bytegrid::WorkKind kind, const std::filesystem::path& file,
             const bytegrid::Work& work) override;
    // Asks the work running now to stop, and any work started later at once.
    void StopAll();

    [[nodiscard]] static QString Caption(bytegrid::WorkKind kind);

    // Work that ends sooner shows nothing.
    static constexpr std::chrono::milliseconds ProgressDelay{400};

private:
    platform::Dialogs& dialogs_;
    QWidget* owner_;
    KeyFence fence_;
    bytegrid::WorkControl* running_ = nullptr;
    bool stopAll_ = false;
};
