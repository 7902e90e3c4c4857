#include "FileSaving.h"

#include "StagedFile.h"
#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace bytegrid {

namespace {

using platform::UniqueFd;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes over an open file from its start and cuts it to what was written.
bool WriteInPlace(int source, UniqueFd& target) {
    if (::lseek(target.Get(), 0, SEEK_SET) != 0 || !platform::CopyContents(source, target.Get()))
        return false;
    const off_t end = ::lseek(target.Get(), 0, SEEK_CUR);
    return end >= 0 && ::ftruncate(target.Get(), end) == 0 && ::fsync(target.Get()) == 0 &&
           target.Close();
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteWholeFile(int source, const std::filesystem::path& requested, LinkAtTarget link) {
    std::filesystem::path target = requested;
    struct stat existing {};
    bool exists = ::lstat(requested.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        if (link == LinkAtTarget::ReplaceName) {
            exists = false; // the new file takes the link's place
        } else {
            std::error_code error;
            target = std::filesystem::canonical(requested, error);
            if (error || ::lstat(target.c_str(), &existing) != 0)
                return false;
        }
    }

    // An existing target must be a regular file we may write in place; the descriptor proves
    // it, and is the road when no new file can be made beside it.
    UniqueFd inPlace;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return false;
        inPlace = UniqueFd(
            ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!inPlace.IsOpen() || ::fstat(inPlace.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !SameFile(existing, opened))
            return false;
    }

    platform::StagedFile fresh(target, 0600);
    if (!fresh.IsOpen())
        return exists && WriteInPlace(source, inPlace); // e.g. a folder we may not write
    const auto discard = [&] {
        fresh.Discard();
        return false;
    };
    if (exists) {
        struct stat made {};
        const bool ownerKept =
            ::fstat(fresh.Get(), &made) == 0 &&
            ((made.st_uid == existing.st_uid && made.st_gid == existing.st_gid) ||
             ::fchown(fresh.Get(), existing.st_uid, existing.st_gid) == 0);
        if (!ownerKept) {
            // A replacement would belong to us rather than to the target's owner.
            discard();
            return WriteInPlace(source, inPlace);
        }
        if (::fchmod(fresh.Get(), existing.st_mode & 07777) != 0)
            return discard();
    } else if (::fchmod(fresh.Get(), NewFileMode()) != 0) {
        return discard();
    }
    if (!platform::CopyContents(source, fresh.Get()) || ::fsync(fresh.Get()) != 0 ||
        !fresh.Commit())
        return discard();
    return true;
}

bool CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target) {
    const UniqueFd file(::open(source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return file.IsOpen() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
           WriteWholeFile(file.Get(), target, LinkAtTarget::ReplaceName);
}

} // namespace bytegrid
