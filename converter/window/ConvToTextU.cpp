#include "ConvToTextU.h"

std::atomic<bool> ErrorFlag{false};

ConvToText::ConvToText(orvalo::ConversionSettings settings, const std::atomic<bool>& running,
                       orvalo::PauseGate& pauseGate, QObject* parent)
    : QThread(parent)
    , settings_(std::move(settings))
    , running_(running)
    , pauseGate_(pauseGate) {}

ConvToText::~ConvToText() {
    wait();
}

void ConvToText::run() {
    orvalo::ConversionHooks hooks;
    hooks.running = &running_;
    hooks.pauseGate = &pauseGate_;
    // The run calls this only when the percentage changes, so the GUI thread is asked at most
    // 101 times per run.
    hooks.progress = [this](int percent) {
        percent_.store(percent, std::memory_order_relaxed);
        QMetaObject::invokeMethod(this, &ConvToText::UpdateProgress, Qt::BlockingQueuedConnection);
    };
    if (!orvalo::RunConversion(settings_, hooks).succeeded)
        ErrorFlag.store(true);
}

void ConvToText::UpdateProgress() {
    emit ProgressChanged(Percent());
}
