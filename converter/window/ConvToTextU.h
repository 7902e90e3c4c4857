#pragma once

// The worker thread of a conversion run. It reads no control: everything it needs comes with
// its settings. Progress reaches the GUI thread by a blocking call, so the worker waits until the
// gauge shows it; the thread's `finished` signal is the end notification.

#include "Conversion.h"

#include <QThread>
#include <atomic>

// Set by the worker when a file operation of the run failed and by the window when the user
// confirms a stop; cleared only before a run starts.
extern std::atomic<bool> ErrorFlag;

class ConvToText : public QThread {
    Q_OBJECT
public:
    // `running` and `pauseGate` belong to the window and outlive the worker.
    ConvToText(orvalo::ConversionSettings settings, const std::atomic<bool>& running,
               orvalo::PauseGate& pauseGate, QObject* parent = nullptr);
    ~ConvToText() override;

    // The last percentage the run computed.
    [[nodiscard]] int Percent() const { return percent_.load(std::memory_order_relaxed); }

signals:
    // Emitted on the GUI thread while the worker waits.
    void ProgressChanged(int percent);

protected:
    void run() override; // Execute: the run itself

private:
    void UpdateProgress();

    const orvalo::ConversionSettings settings_;
    const std::atomic<bool>& running_;
    orvalo::PauseGate& pauseGate_;
    std::atomic<int> percent_{0};
};
