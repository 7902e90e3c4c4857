/*
 * Tells whether some process has a file open for writing. AskWriteHold first tries a read lease,
 * which the kernel grants only when nobody has the file open for writing, and turns to
 * FindOpenWriters when the lease gives no answer. That scan compares each descriptor it can see
 * under /proc with the file's device and inode, then reads the access mode of those that match.
 */
#include "OpenWriters.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryClose>;

// Picks out process ids and descriptor numbers, passing over names such as self and the dot
// entries.
bool AllDigits(const char* name) {
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// The open flags of descriptor `fd` of a process, from its fdinfo ("flags:\t0100002", octal).
bool OpenForWriting(const std::string& process, const char* fd) {
    std::ifstream info(process + "/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("flags:", 0) != 0)
            continue;
        // The label holds no digits, so this finds the number: 0100002 masked with O_ACCMODE
        // leaves 2, O_RDWR, which counts as writing.
        const std::size_t digits = line.find_first_of("01234567");
        if (digits == std::string::npos)
            return false;
        unsigned long flags = 0;
        std::from_chars(line.data() + digits, line.data() + line.size(), flags, 8);
        return (flags & O_ACCMODE) != O_RDONLY;
    }
    return false; // gone meanwhile
}

} // namespace

OpenWriters FindOpenWriters(const std::filesystem::path& file) {
    OpenWriters found;
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0)
        return found;
    const Directory processes(::opendir("/proc"));
    // Without /proc nothing can be ruled out; the count of 1 makes AskWriteHold answer Unsure.
    if (!processes)
        return {false, 1};
    while (const dirent* process = ::readdir(processes.get())) {
        if (!AllDigits(process->d_name))
            continue;
        const std::string root = std::string("/proc/") + process->d_name;
        const Directory fds(::opendir((root + "/fd").c_str()));
        if (!fds) {
            // Counted because such a process may hold the file unnoticed.
            if (errno == EACCES || errno == EPERM)
                ++found.unseen;
            continue; // or the process has ended
        }
        while (const dirent* fd = ::readdir(fds.get())) {
            if (!AllDigits(fd->d_name))
                continue;
            struct stat open {};
            // stat follows the descriptor's link to the file it holds, whatever its name now.
            if (::stat((root + "/fd/" + fd->d_name).c_str(), &open) != 0 ||
                open.st_dev != target.st_dev || open.st_ino != target.st_ino)
                continue;
            if (OpenForWriting(root, fd->d_name)) {
                // One writer settles it, so unseen then covers only the processes scanned so far.
                found.held = true;
                return found;
            }
        }
    }
    return found;
}

WriteHold AskWriteHold(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes a link fail here and
    // go to the scan.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const int leased = ::fcntl(fd, F_SETLEASE, F_RDLCK);
        // Saved before the calls below can overwrite it.
        const int error = errno;
        if (leased == 0)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        if (leased == 0)
            return WriteHold::Free;
        // With EAGAIN the kernel refuses the lease because the file is open for writing.
        if (error == EAGAIN)
            return WriteHold::Held;
    }
    // Not ours to lease, or leases are not kept here.
    const OpenWriters writers = FindOpenWriters(file);
    if (writers.held)
        return WriteHold::Held;
    return writers.unseen > 0 ? WriteHold::Unsure : WriteHold::Free;
}

} // namespace platform
