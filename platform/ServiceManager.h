#pragma once

// What a program run as a service tells the service manager, and how it writes its log there:
// the notify protocol (ready, status, the watchdog's ping, stopping) through libsystemd, and
// whether standard error goes to the journal. Plain C++. Without a service manager nothing is
// sent.

#include <chrono>
#include <string_view>

namespace platform {

class ServiceNotifier {
public:
    ServiceNotifier();

    void Ready(std::string_view status) const;
    void Status(std::string_view status) const;
    void Stopping(std::string_view status) const;
    // The watchdog's ping; the caller sends it at least every WatchdogInterval().
    void Alive() const;
    // Half the watchdog's timeout, or zero when there is no watchdog.
    [[nodiscard]] std::chrono::milliseconds WatchdogInterval() const { return watchdog_; }

private:
    std::chrono::milliseconds watchdog_{0};
};

// True when standard error is the journal's stream (systemd says so in JOURNAL_STREAM, and the
// descriptor is still the one it named): lines then begin with their priority, "<3>", "<6>".
[[nodiscard]] bool StandardErrorIsJournal();

} // namespace platform
