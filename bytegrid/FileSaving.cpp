/*
 * Builds the complete new contents first and touches the target last. The PendingWrite
 * constructors wrap their source as a ContentWriter and hand over to Prepare, which examines the
 * target, then either fills a staged file beside it or settles for writing in place. road_ carries
 * that decision to Commit, which publishes the staged file or writes over the descriptor Prepare
 * opened. Failures travel in errno until Fail or Commit stores them in error_, so nothing that may
 * change errno belongs between a failing call and that point.
 */
#include "FileSaving.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bytegrid {

namespace {

using platform::UniqueFd;

// Inode numbers repeat across file systems, so the device has to match too.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The writer holds only the descriptor's number: its owner must keep it open until the writer has
// run for the last time.
ContentWriter CopyOf(int source) {
    return [source](int target, const platform::CopyProgress& progress) {
        return platform::CopyContents(source, target, progress);
    };
}

// Writes over an open file from its start and cuts it to what was written.
bool WriteInPlace(const ContentWriter& contents, UniqueFd& target) {
    if (::lseek(target.Get(), 0, SEEK_SET) != 0 || !contents(target.Get(), {}))
        return false;
    // The position after writing is the new length: 300 bytes written over a 1000-byte file give
    // an end of 300, and ftruncate drops the other 700.
    const off_t end = ::lseek(target.Get(), 0, SEEK_CUR);
    // Close counts towards the result because some file systems report a failed write only then.
    return end >= 0 && ::ftruncate(target.Get(), end) == 0 && ::fsync(target.Get()) == 0 &&
           target.Close();
}

// Copies the extended attributes of the file `from` to `to` (the ACLs among them, which are
// attributes too), as careful copying tools do. One the file system or our rights refuse is
// passed over; false when an ACL is among them.
bool CopyAttributes(int from, int to) {
    std::vector<char> names(1024);
    ssize_t listed = 0;
    // ERANGE means the buffer is too small, so it grows from 1024 to 4096 and so on until the list
    // fits; any other error ends the loop.
    while ((listed = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (listed <= 0)
        return true;
    bool aclsKept = true;
    std::vector<char> value(1024);
    // The list is a run of names, each ended by a zero byte, so a step passes one name and its
    // terminator.
    for (const char* name = names.data(); name < names.data() + listed;
         name += std::strlen(name) + 1) {
        ssize_t size = 0;
        while ((size = ::fgetxattr(from, name, value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        // 17 is the prefix's length, so the access ACL and the default ACL both match.
        const bool acl = std::strncmp(name, "system.posix_acl_", 17) == 0;
        if (size < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
            aclsKept = aclsKept && !acl;
    }
    return aclsKept;
}

// The staged file is made with 0600, so a target that did not exist needs the mode an ordinary
// create gives: 0644 under a mask of 022. umask can be read only by setting it, hence the second
// call to put it back.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

PendingWrite::PendingWrite(int source, const std::filesystem::path& target, LinkAtTarget link,
                           const platform::CopyProgress& progress)
    : contents_(CopyOf(source)) {
    Prepare(target, link, progress);
}

// spoolInPlace_ must be set before Prepare runs, as PrepareInPlace reads it.
PendingWrite::PendingWrite(ContentWriter writer, const std::filesystem::path& target,
                           LinkAtTarget link, const platform::CopyProgress& progress)
    : contents_(std::move(writer))
    , spoolInPlace_(true) {
    Prepare(target, link, progress);
}

// ownSource_ is declared before contents_ and so initialised first; contents_ takes its
// descriptor. A source that is not open skips Prepare and leaves the write not Ready.
PendingWrite::PendingWrite(platform::UniqueFd source, const std::filesystem::path& target,
                           LinkAtTarget link, const platform::CopyProgress& progress)
    : ownSource_(std::move(source))
    , contents_(CopyOf(ownSource_.Get())) {
    if (ownSource_.IsOpen())
        Prepare(target, link, progress);
}

void PendingWrite::Fail(int error) {
    // Read before Discard, which may change errno. The fallback to EIO keeps error_ from being 0
    // after a failure.
    error_ = error != 0 ? error : (errno != 0 ? errno : EIO);
    road_ = Road::Failed;
    fresh_.Discard();
}

void PendingWrite::Prepare(const std::filesystem::path& requested, LinkAtTarget link,
                           const platform::CopyProgress& progress) {
    std::filesystem::path target = requested;
    struct stat existing {};
    // lstat looks at the link itself, which the choice below depends on.
    bool exists = ::lstat(requested.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        if (link == LinkAtTarget::ReplaceName) {
            exists = false; // the new file takes the link's place
        } else {
            std::error_code error;
            // Follows the whole chain of links and fails when it leads nowhere. The second lstat
            // then makes `existing` describe the file at its end, whose owner and mode are used
            // below.
            target = std::filesystem::canonical(requested, error);
            if (error)
                return Fail(error.value());
            if (::lstat(target.c_str(), &existing) != 0)
                return Fail();
        }
    }

    // An existing target must be a regular file we may write in place; the descriptor proves
    // it, and is the road when no new file can be made beside it.
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return Fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        // Without O_TRUNC the old bytes stay. O_NONBLOCK keeps the open from waiting should the
        // name have become a pipe since the lstat, and O_NOFOLLOW refuses a link.
        inPlace_ = UniqueFd(
            ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!inPlace_.IsOpen())
            return Fail();
        // The owner and mode come from `existing`, so it must describe the very file that was
        // opened.
        struct stat opened {};
        if (::fstat(inPlace_.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !SameFile(existing, opened))
            return Fail(EINVAL);
    }

    // Readable by our user alone until the owner and mode are settled.
    fresh_ = platform::StagedFile(target, 0600);
    if (!fresh_.IsOpen()) {
        if (!exists)
            return Fail();
        // E.g. a folder we may not write.
        return PrepareInPlace(progress);
    }
    if (exists) {
        struct stat made {};
        // fchown is tried only when the owner or group differs, since changing them may need
        // rights we lack.
        const bool ownerKept =
            ::fstat(fresh_.Get(), &made) == 0 &&
            ((made.st_uid == existing.st_uid && made.st_gid == existing.st_gid) ||
             ::fchown(fresh_.Get(), existing.st_uid, existing.st_gid) == 0);
        if (!ownerKept) {
            // A replacement would belong to us rather than to the target's owner.
            fresh_.Discard();
            return PrepareInPlace(progress);
        }
        // Follows fchown, which may clear the set-user-ID and set-group-ID bits. The mask drops
        // the file type from st_mode.
        if (::fchmod(fresh_.Get(), existing.st_mode & 07777) != 0)
            return Fail();
        // After the mode: setting an ACL sets the mode's group bits as the ACL has them.
        aclLost_ = !CopyAttributes(inPlace_.Get(), fresh_.Get());
    } else if (::fchmod(fresh_.Get(), NewFileMode()) != 0) {
        return Fail();
    }
    // The data is flushed before Commit gives it the name, so a crash soon after should not leave
    // the name on contents that never reached the disk.
    if (!contents_(fresh_.Get(), progress) || ::fsync(fresh_.Get()) != 0)
        return Fail();
    road_ = Road::Staged;
}

void PendingWrite::PrepareInPlace(const platform::CopyProgress& progress) {
    if (spoolInPlace_) {
        std::error_code noFolder;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(noFolder);
        // O_TMPFILE makes a file without a name, which is gone once its descriptor closes, so no
        // path needs cleaning up.
        spool_ = UniqueFd(
            ::open(noFolder ? "/tmp" : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!spool_.IsOpen() || !contents_(spool_.Get(), progress))
            return Fail();
        // Commit now copies from the spool; the writer has finished reading before the target is
        // touched.
        contents_ = CopyOf(spool_.Get());
    }
    road_ = Road::InPlace;
}

bool PendingWrite::Commit() {
    // One attempt only: a second Commit finds Failed and returns false, and Ready is false from
    // here on, even after success.
    const Road road = std::exchange(road_, Road::Failed);
    bool done = false;
    switch (road) {
    case Road::Staged:
        done = fresh_.Commit();
        break;
    case Road::InPlace:
        done = WriteInPlace(contents_, inPlace_);
        break;
    case Road::Failed:
        return false;
    }
    // The Failed road has returned above, so the reason noted by Prepare is not overwritten.
    if (!done)
        error_ = errno != 0 ? errno : EIO;
    return done;
}

bool WriteWholeFile(int source, const std::filesystem::path& target, LinkAtTarget link) {
    PendingWrite write(source, target, link);
    return write.Commit();
}

// write_ stays empty when the source cannot be used, and Error then answers from sourceError_.
// source_ is declared before write_, so the descriptor outlives the write that copies from it.
PendingCopy::PendingCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const platform::CopyProgress& progress)
    : source_(::open(source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (!source_.IsOpen() || ::fstat(source_.Get(), &info) != 0)
        sourceError_ = errno;
    else if (!S_ISREG(info.st_mode))
        sourceError_ = EINVAL;
    else
        write_.emplace(source_.Get(), target, LinkAtTarget::ReplaceName, progress);
}

bool NameAsBackup(const std::filesystem::path& target, const std::filesystem::path& backup) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // In the backup's own folder, since rename cannot cross file systems: for "a.bak" and
        // process 4711 the first name is ".a.bak.4711-0". link refuses a name already in use, so
        // no other file is overwritten.
        const std::filesystem::path fresh =
            backup.parent_path() / ("." + backup.filename().string() + "." +
                                    std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (::link(target.c_str(), fresh.c_str()) == 0) {
            if (::rename(fresh.c_str(), backup.c_str()) == 0)
                return true;
            // unlink may change errno, and the caller needs the rename's.
            const int error = errno;
            ::unlink(fresh.c_str());
            errno = error;
            return false;
        }
        if (errno == EEXIST)
            continue;
        // Second names are not to be had here, or the file has as many as it may. After this
        // rename the target's own name is free until something new takes it.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS)
            return ::rename(target.c_str(), backup.c_str()) == 0;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target) {
    PendingCopy copy(source, target);
    return copy.Commit();
}

} // namespace bytegrid
