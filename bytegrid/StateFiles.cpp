/*
 * Turns paths into hexadecimal text and back, and reads and rewrites small per-user files whole.
 * An update takes a lock, reads the old text through the same checked reader as a plain read,
 * hands it to the caller's function and renames a finished new file over the old one. Failures
 * come back as an empty optional, an empty path or false, not as error codes. No state is kept
 * between calls; what processes share is the lock file on disk.
 */
#include "StateFiles.h"

#include "UniqueFd.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bytegrid {

std::string HexOfPath(const std::filesystem::path& path) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : path.native()) {
        // Cast first: where char is signed, a byte above 0x7F would index before the table. '/'
        // (0x2F) gives "2f".
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

std::optional<std::filesystem::path> PathOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    // Lower case only, as HexOfPath writes it: "2F" is refused, "2f" gives 2 << 4 | 15 = 47, which
    // is '/'.
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return std::filesystem::path(bytes);
}

std::filesystem::path StateFilePath(std::string_view name) {
    // A relative or empty value counts as unset, so the files never depend on the current
    // directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::filesystem::path(state) / "bytevis" / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::filesystem::path(home) / ".local" / "state" / "bytevis" / name;
    return {};
}

std::optional<std::string> ReadStateFile(const std::filesystem::path& file) {
    return ReadSmallFile(file, false);
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, bool followLinks) {
    // Never waited on (a FIFO put in its place), and only a regular file of a sane size.
    const platform::UniqueFd fd(
        ::open(file.c_str(), O_RDONLY | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen())
        return std::nullopt;
    // Asked of the open descriptor, not the name, so what is checked is what is read.
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MostStateBytes)
        return std::nullopt;
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[65536];
    for (long long got; (got = platform::ReadFully(fd.Get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
        if (got < static_cast<long long>(sizeof buffer))
            break;
    }
    return text;
}

std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file,
                                              std::string_view text) {
    // O_EXCL makes the test for a free name and its creation one step; a taken name moves on to
    // the next number, up to ".damaged.999".
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside =
            file.string() + ".damaged" + (n == 0 ? std::string() : "." + std::to_string(n));
        const platform::UniqueFd out(
            ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.IsOpen() && errno == EEXIST)
            continue;
        if (!out.IsOpen() || !platform::WriteFully(out.Get(), text.data(), text.size()) ||
            ::fsync(out.Get()) != 0) {
            // Only a file created here is removed; if the open failed, whatever has that name is
            // not ours.
            if (out.IsOpen())
                ::unlink(aside.c_str());
            return std::nullopt;
        }
        return aside;
    }
    return std::nullopt;
}

bool UpdateStateFile(const std::filesystem::path& file,
                     const std::function<std::string(std::string)>& change) {
    if (file.empty())
        return false;
    std::error_code error;
    // The error is not looked at: without the folder, opening the lock below fails.
    std::filesystem::create_directories(file.parent_path(), error);
    ::chmod(file.parent_path().c_str(), 0700);
    // The lock has a file of its own because the rename replaces the state file, and a lock on
    // that would stay with the old one.
    const std::filesystem::path lockPath = file.string() + ".lock";
    const platform::UniqueFd lock(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.IsOpen() || ::flock(lock.Get(), LOCK_EX) != 0)
        return false;
    // A file there that cannot be read (not regular, too large) is left as it is.
    std::optional<std::string> old = ReadStateFile(file);
    // lstat sees a link itself, even a dangling one, so a link is not replaced either.
    struct stat there {};
    if (!old && ::lstat(file.c_str(), &there) == 0)
        return false;
    const std::string text = change(old.value_or(std::string()));
    // A leftover from an interrupted update is truncated and reused; the lock keeps two updates
    // from sharing it. It is synced before the rename, so the name never moves to text not yet on
    // disk.
    const std::filesystem::path fresh = file.string() + ".new";
    {
        const platform::UniqueFd out(
            ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.IsOpen() || !platform::WriteFully(out.Get(), text.data(), text.size()) ||
            ::fsync(out.Get()) != 0) {
            ::unlink(fresh.c_str());
            return false;
        }
    }
    if (::rename(fresh.c_str(), file.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

} // namespace bytegrid
