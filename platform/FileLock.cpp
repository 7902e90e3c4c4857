/*
 * Takes a flock on an open descriptor, and separately finds a lock's holder by matching the file's
 * device and inode against the lines of /proc/locks.
 */
#include "FileLock.h"

#include <cstdio>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

bool LockExclusively(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::optional<std::string> LockHolder(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF": the device's parts in hexadecimal.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        long pid = 0;
        unsigned deviceMajor = 0;
        unsigned deviceMinor = 0;
        unsigned long long inode = 0;
        // A line with "->" is a request still waiting, not a holder. In the sample above,
        // fd:01:5678 reads as major 253, minor 1, inode 5678; all three must match.
        if (line.find("->") != std::string::npos ||
            std::sscanf(line.c_str(), "%*d: %*s %*s %*s %ld %x:%x:%llu", &pid, &deviceMajor,
                        &deviceMinor, &inode) != 4 ||
            deviceMajor != major(info.st_dev) || deviceMinor != minor(info.st_dev) ||
            inode != info.st_ino)
            continue;
        // Arguments are separated by NUL bytes, hence the joining with spaces; if the process has
        // already ended, nothing is read and the pid is returned alone.
        std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command;
        for (std::string part; std::getline(commandLine, part, '\0');)
            command += (command.empty() ? "" : " ") + part;
        return std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
    }
    return std::nullopt;
}

} // namespace platform
