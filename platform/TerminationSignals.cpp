/*
 * Passes signals from an async handler to Qt code through a pipe: OnSignal writes the signal
 * number as one byte, the notifier wakes the event loop, and Drain emits Received for each byte.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeEnds[2] = {-1, -1};

void OnSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    // The handler may interrupt code about to read errno, so write must not change it.
    const int saved = errno;
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

constexpr std::array<int, 3> Handled = {SIGTERM, SIGINT, SIGHUP};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    // Non-blocking ends let Drain stop at an empty pipe and keep the handler from hanging on a
    // full one.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Handled)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Default handling returns before the pipe closes, so OnSignal cannot write to a closed or
    // reused descriptor.
    for (int signal : Handled)
        std::signal(signal, SIG_DFL);
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::Drain() {
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit Received(byte);
}

} // namespace platform
