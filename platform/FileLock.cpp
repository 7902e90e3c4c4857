#include "FileLock.h"

#include <fstream>
#include <sstream>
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
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF": the device in hexadecimal.
    std::ostringstream file;
    file << std::hex << major(info.st_dev) << ':' << minor(info.st_dev) << ':' << std::dec
         << info.st_ino;
    const auto same = [wanted = file.str()](std::string seen) {
        // Both parts of the device are written with at least two digits.
        std::istringstream parts(seen);
        std::string majorText;
        std::string minorText;
        std::string inode;
        std::getline(parts, majorText, ':');
        std::getline(parts, minorText, ':');
        std::getline(parts, inode);
        std::ostringstream normal;
        normal << std::hex << std::stoul(majorText, nullptr, 16) << ':'
               << std::stoul(minorText, nullptr, 16) << ':' << inode;
        return normal.str() == wanted;
    };
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where;
        if (!(fields >> number >> kind) || kind == "->")
            continue;
        if (!(fields >> advisory >> mode >> pid >> where))
            continue;
        try {
            if (!same(where))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        std::ifstream commandLine("/proc/" + pid + "/cmdline");
        std::string command;
        for (std::string part; std::getline(commandLine, part, '\0');)
            command += (command.empty() ? "" : " ") + part;
        return command.empty() ? pid : pid + " (" + command + ")";
    }
    return std::nullopt;
}

} // namespace platform
