/*
 * Runs one piece of work on a worker thread while the calling thread waits, first silently, then
 * reporting progress every tick. The two sides share a mutex-guarded finished flag, and a stop
 * travels to the work through its control, either from the progress window or from StopAll. The
 * outcome goes back as a return value or as the work's own exception, rethrown on the calling
 * thread.
 */
#include "ProgressRunner.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often the progress window is brought up to date and the window's events are handled.
constexpr std::chrono::milliseconds ProgressTick{20};

// The ordinary pointer over the progress window, whose Cancel may be pressed, while the work
// that waits for it keeps the hourglass elsewhere.
class ArrowPointer {
public:
    ArrowPointer() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ArrowPointer(const ArrowPointer&) = delete;
    ArrowPointer& operator=(const ArrowPointer&) = delete;
    ~ArrowPointer() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QString ProgressRunner::Caption(bytegrid::WorkKind kind) {
    switch (kind) {
    case bytegrid::WorkKind::Loading:
        return QCoreApplication::translate("ProgressRunner", "Открытие файла");
    case bytegrid::WorkKind::Saving:
        return QCoreApplication::translate("ProgressRunner", "Запись файла");
    case bytegrid::WorkKind::Moving:
        return QCoreApplication::translate("ProgressRunner", "Перемещение данных");
    case bytegrid::WorkKind::Searching:
        return QCoreApplication::translate("ProgressRunner", "Поиск");
    case bytegrid::WorkKind::Sorting:
        return QCoreApplication::translate("ProgressRunner", "Сортировка");
    case bytegrid::WorkKind::Computing:
        return QCoreApplication::translate("ProgressRunner", "Вычисление");
    }
    return {};
}

// The flag is never cleared here, so each later Run starts with its stop already requested.
void ProgressRunner::StopAll() {
    stopAll_ = true;
    if (running_ != nullptr)
        running_->RequestStop();
}

bool ProgressRunner::Run(bytegrid::WorkKind kind, const std::filesystem::path& file,
                         const bytegrid::Work& work) {
    bytegrid::WorkControl control;
    if (stopAll_)
        control.RequestStop();
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool stopped = false;
    std::exception_ptr failure;
    // Catches everything, since an exception leaving a thread's function ends the program. The
    // result is written before the flag is set under the lock, so whoever sees the flag sees the
    // result too.
    const auto body = [&] {
        try {
            work(control);
        } catch (const bytegrid::WorkCancelled&) {
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        finished = true;
        finishedChanged.notify_all();
    };
    const auto waitFor = [&](std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        return finishedChanged.wait_for(lock, time, [&] { return finished; });
    };

    std::thread worker;
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        // The flag is then already set: the wait below returns at once and there is no thread to
        // join.
        body(); // no thread to be had: the work runs here, and cannot be watched
    }
    running_ = &control;
    if (!waitFor(ProgressDelay)) {
        const ArrowPointer pointer;
        fence_.Raise();
        // Locals go in reverse order: the progress window closes first, then the fence is lowered,
        // then the pointer is restored.
        struct Lowering {
            KeyFence& fence;
            ~Lowering() { fence.Lower(); }
        } lowering{fence_};
        const auto progress = dialogs_.ShowWorkProgress(
            owner_, Caption(kind), QFile::decodeName(QByteArray::fromStdString(file.native())));
        do {
            if (!progress->Report(control.Percent(), 100) || stopAll_)
                control.RequestStop();
        } while (!waitFor(ProgressTick));
    }
    // The control lives on this call's stack, so the pointer must not outlast it.
    running_ = nullptr;
    if (worker.joinable())
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
    // False only if the work gave up by throwing WorkCancelled; work that completes despite a stop
    // request still counts as done.
    return !stopped;
}
