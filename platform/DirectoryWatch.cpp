/*
 * Turns the kernel's inotify queue for one folder into a list of named events. The constructor
 * opens a non-blocking descriptor and puts the watch on it; Wait then polls that descriptor and
 * drains it until a read finds it empty. Failures leave as std::system_error.
 */
#include "DirectoryWatch.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace platform {

DirectoryWatch::DirectoryWatch(const std::filesystem::path& folder)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_.IsOpen())
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    // IN_ONLYDIR makes the call fail when the path is not a folder.
    if (::inotify_add_watch(fd_.Get(), folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR) < 0)
        throw std::system_error(errno, std::generic_category(), folder.string());
}

std::vector<FolderEvent> DirectoryWatch::Wait(std::chrono::milliseconds timeout) {
    std::vector<FolderEvent> names;
    pollfd ready{fd_.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (polled < 0 && errno != EINTR)
        throw std::system_error(errno, std::generic_category(), "poll");
    // A timeout (0) and a signal (-1 with EINTR) both give an empty list.
    if (polled <= 0)
        return names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                break;
            throw std::system_error(errno, std::generic_category(), "inotify");
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Throwing here also drops the names gathered so far in this call.
            if ((event->mask & IN_Q_OVERFLOW) != 0)
                throw std::system_error(std::make_error_code(std::errc::no_buffer_space),
                                        "inotify: events were lost");
            if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                names.push_back({event->name, (event->mask & IN_CREATE) == 0});
            // Records vary in length: len counts the name with its padding, so a 16-byte header
            // with len 16 moves at by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}

} // namespace platform
