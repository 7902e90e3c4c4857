/*
 * Each lookup makes one stat call, by path, by name without following a link, by name in an open
 * folder or by descriptor, and FromStat turns the answer into a stamp. A failed call, whatever the
 * cause, gives the default stamp, so two failed lookups compare equal.
 */
#include "FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

FileStamp FromStat(const struct stat& info) {
    const auto ns = [](const timespec& time) {
        // The cast comes before the multiplication, so the product is 64 bits wide: 2 s and 5 ns
        // give 2000000005.
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {true,
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            ns(info.st_mtim),
            ns(info.st_ctim),
            S_ISREG(info.st_mode)};
}

} // namespace

FileStamp FileStamp::Of(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? FromStat(info) : FileStamp{};
}

FileStamp FileStamp::OfName(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? FromStat(info) : FileStamp{};
}

FileStamp FileStamp::OfNameIn(int folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? FromStat(info)
                                                                            : FileStamp{};
}

FileStamp FileStamp::Of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? FromStat(info) : FileStamp{};
}

} // namespace platform
