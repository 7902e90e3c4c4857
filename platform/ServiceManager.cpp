/*
 * Turns each state change into newline-separated assignments for sd_notify. The constructor asks
 * once for the watchdog's timeout, and Alive stays silent when there is none. The journal check
 * compares standard error's device and inode with those in JOURNAL_STREAM.
 */
#include "ServiceManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace platform {

namespace {

void Notify(const std::string& state) {
    // The zero leaves NOTIFY_SOCKET in the environment, so later messages still find it.
    sd_notify(0, state.c_str());
}

std::string StatusLine(std::string_view status) {
    return "STATUS=" + std::string(status);
}

} // namespace

ServiceNotifier::ServiceNotifier() {
    std::uint64_t timeout = 0;
    // The timeout is in microseconds: 30000000 / 2000 gives 15000 ms, half of 30 s. The lower
    // bound of 1 keeps a tiny timeout from reading as no watchdog.
    if (sd_watchdog_enabled(0, &timeout) > 0 && timeout > 0)
        watchdog_ = std::chrono::milliseconds(std::max<std::uint64_t>(1, timeout / 2000));
}

void ServiceNotifier::Ready(std::string_view status) const {
    Notify("READY=1\n" + StatusLine(status));
}

void ServiceNotifier::Status(std::string_view status) const {
    Notify(StatusLine(status));
}

void ServiceNotifier::Stopping(std::string_view status) const {
    Notify("STOPPING=1\n" + StatusLine(status));
}

void ServiceNotifier::Alive() const {
    if (watchdog_.count() > 0)
        Notify("WATCHDOG=1");
}

bool StandardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr)
        return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
        return false;
    struct stat info {};
    return ::fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

} // namespace platform
