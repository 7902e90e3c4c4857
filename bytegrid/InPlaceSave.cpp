#include "InPlaceSave.h"

#include "JournalIndex.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bytegrid {

namespace {

// Journal layout, in the machine's byte order (a journal never leaves the machine that wrote
// it): the magic, the file's size, device and inode, the count of ranges; per range its offset,
// its length and its old bytes; last a checksum of all that goes before.
constexpr std::array<char, 8> Magic = {'B', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::size_t Chunk = std::size_t{1} << 20;

// FNV-1a, 64 bits: enough to tell a journal cut short or damaged from a whole one.
class Checksum {
public:
    void Add(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes)
            value_ = (value_ ^ byte) * 0x100000001b3ULL;
    }
    [[nodiscard]] std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

template <typename T>
std::span<const std::uint8_t> BytesOf(const T& value) {
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

struct FileId {
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

FileKey KeyOf(const FileId& id) {
    return {id.device, id.inode};
}

std::optional<FileId> IdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileId{static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
                  static_cast<std::uint64_t>(info.st_ino)};
}

// A journal's name made durable or gone for good: the folder is flushed too. Some file
// systems cannot flush a folder; their names are as durable as they get.
void SyncFolderOf(const std::filesystem::path& file) {
    const platform::UniqueFd folder(
        ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        ::fsync(folder.Get());
}

bool Remove(const std::filesystem::path& journal) {
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        return false;
    SyncFolderOf(journal);
    return true;
}

// Writes through a buffer, keeping the checksum of all it wrote.
class JournalWriter {
public:
    explicit JournalWriter(int fd)
        : fd_(fd) {
        buffer_.reserve(Chunk);
    }
    bool Put(std::span<const std::uint8_t> bytes) {
        checksum_.Add(bytes);
        if (buffer_.size() + bytes.size() > Chunk && !Flush())
            return false;
        if (bytes.size() >= Chunk)
            return platform::WriteFully(fd_, bytes.data(), bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    template <typename T>
    bool PutValue(const T& value) {
        return Put(BytesOf(value));
    }
    bool Finish() {
        const std::uint64_t sum = checksum_.Value();
        const auto bytes = BytesOf(sum);
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return Flush() && ::fsync(fd_) == 0;
    }

private:
    bool Flush() {
        const bool written = platform::WriteFully(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    Checksum checksum_;
};

struct JournalEntry {
    ByteRange range;
    std::int64_t at = 0; // where its old bytes lie in the journal
};

struct Journal {
    JournalState state = JournalState::None;
    FileId id;
    std::vector<JournalEntry> entries;
};

// Reads a journal through, checking every part of it against the checksum at its end. What the
// journal says of itself is checked before its bytes are read: it must name the file (`file`,
// when known) and hold ranges in order inside it, so a damaged or planted journal is told
// before much of it is read; `progress` hears of the bytes read (and may throw to stop).
class JournalReader {
public:
    JournalReader(int fd, std::int64_t size, std::optional<FileId> file,
                  const JournalProgress& progress)
        : fd_(fd)
        , size_(size)
        , file_(file)
        , progress_(progress) {}

    Journal Read() {
        Journal journal;
        std::array<char, 8> magic{};
        if (!Take(&magic, sizeof magic))
            return {ended_ ? JournalState::Incomplete : JournalState::Foreign, {}, {}};
        if (magic != Magic)
            return {JournalState::Foreign, {}, {}};
        std::int64_t count = 0;
        if (!Take(&journal.id, sizeof journal.id) || !Take(&count, sizeof count))
            return Ended();
        if (file_ && *file_ != journal.id)
            return {JournalState::Foreign, {}, {}};
        std::int64_t end = 0; // of the last range
        for (std::int64_t i = 0; i < count; ++i) {
            JournalEntry entry;
            if (!Take(&entry.range, sizeof entry.range))
                return Ended();
            const ByteRange& range = entry.range;
            if (range.offset < end || range.length < 0 || range.offset > journal.id.size ||
                range.length > journal.id.size - range.offset)
                return {JournalState::Foreign, {}, {}};
            end = range.offset + range.length;
            entry.at = position_;
            if (range.length > size_ - position_) // more than the journal holds: cut short
                return {JournalState::Incomplete, {}, {}};
            if (!Skip(range.length))
                return Ended();
            journal.entries.push_back(entry);
        }
        std::uint64_t sum = 0;
        const std::uint64_t expected = checksum_.Value();
        if (!Take(&sum, sizeof sum, false))
            return Ended();
        journal.state = sum == expected ? JournalState::Complete : JournalState::Foreign;
        return journal;
    }

private:
    Journal Ended() const {
        return {ended_ ? JournalState::Incomplete : JournalState::Foreign, {}, {}};
    }

    bool Take(void* value, std::size_t size, bool summed = true) {
        const long long got = platform::ReadFully(fd_, value, size);
        if (got != static_cast<long long>(size)) {
            ended_ = got >= 0;
            return false;
        }
        if (summed)
            checksum_.Add({static_cast<const std::uint8_t*>(value), size});
        position_ += static_cast<std::int64_t>(size);
        if (progress_ && size >= Chunk)
            progress_(position_, size_);
        return true;
    }
    bool Skip(std::int64_t length) {
        std::vector<std::uint8_t> buffer(
            static_cast<std::size_t>(std::min<std::int64_t>(length, Chunk)));
        for (std::int64_t left = length; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, Chunk));
            if (!Take(buffer.data(), n))
                return false;
            left -= static_cast<std::int64_t>(n);
        }
        return true;
    }

    int fd_;
    std::int64_t size_;
    std::optional<FileId> file_;
    const JournalProgress& progress_;
    Checksum checksum_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

// Only a journal of this user's own making counts: a regular file of this user, readable and
// writable by nobody else, as a save makes it. Any other is somebody else's and left alone.
bool OfOurMaking(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0600;
}

// The journal at `journalPath` and what it says; `fileFd`, when open, is the file itself.
Journal Inspect(const std::filesystem::path& journalPath, int fileFd,
                const JournalProgress& progress = {}) {
    const platform::UniqueFd fd(
        ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen())
        return {errno == ENOENT ? JournalState::None : JournalState::Foreign, {}, {}};
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !OfOurMaking(info))
        return {JournalState::Foreign, {}, {}};
    const std::optional<FileId> file = IdOf(fileFd);
    Journal journal =
        JournalReader(fd.Get(), static_cast<std::int64_t>(info.st_size), file, progress).Read();
    if (journal.state == JournalState::Complete && file != journal.id)
        journal.state = JournalState::Foreign;
    return journal;
}

// Where the journal of the file open as `fileFd` (at `file`) is: beside the name, or, where
// none is, where the index says the file's journal was left under another of its names.
std::filesystem::path JournalOf(const std::filesystem::path& file, int fileFd) {
    const std::filesystem::path beside = JournalPath(file);
    struct stat info {};
    if (::lstat(beside.c_str(), &info) == 0)
        return beside;
    if (const std::optional<FileId> id = IdOf(fileFd))
        if (std::optional<std::filesystem::path> noted = FindJournal(KeyOf(*id)))
            return *noted;
    return beside;
}

// Writes the old bytes of a complete journal back into `file`, flushes it and removes the
// journal.
bool PutBack(const std::filesystem::path& journalPath, int file,
             const JournalProgress& progress = {}) {
    const Journal journal = Inspect(journalPath, file, progress);
    if (journal.state != JournalState::Complete) {
        errno = EINVAL;
        return false;
    }
    const platform::UniqueFd fd(::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen())
        return false;
    std::vector<std::uint8_t> buffer;
    for (const JournalEntry& entry : journal.entries) {
        for (std::int64_t done = 0; done < entry.range.length;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::int64_t>(entry.range.length - done, Chunk));
            buffer.resize(n);
            const long long got =
                platform::ReadFullyAt(fd.Get(), buffer.data(), n, entry.at + done);
            if (got != static_cast<long long>(n)) {
                if (got >= 0)
                    errno = EIO;
                return false;
            }
            if (!platform::WriteFullyAt(file, buffer.data(), n, entry.range.offset + done))
                return false;
            done += static_cast<std::int64_t>(n);
        }
    }
    if (::fsync(file) != 0 || !Remove(journalPath))
        return false;
    if (const std::optional<FileId> id = IdOf(file))
        ForgetJournal(KeyOf(*id));
    return true;
}

} // namespace

std::filesystem::path JournalPath(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().native() + ".bytevis-journal");
}

InPlaceSave::InPlaceSave(std::filesystem::path path, platform::UniqueFd file,
                         std::vector<ByteRange> ranges)
    : path_(std::move(path))
    , journal_(JournalPath(path_))
    , file_(std::move(file))
    , ranges_(std::move(ranges)) {}

InPlaceSave::~InPlaceSave() {
    if (journalWritten_ && !changing_ && Remove(journal_) && key_)
        ForgetJournal(*key_);
}

std::int64_t InPlaceSave::Bytes() const {
    std::int64_t bytes = 0;
    for (const ByteRange& range : ranges_)
        bytes += range.length;
    return bytes;
}

bool InPlaceSave::Fail() {
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool InPlaceSave::WriteJournal(const platform::CopyProgress& progress) {
    const std::optional<FileId> id = IdOf(file_.Get());
    if (!id)
        return Fail();
    // Noted first: a journal left by a crash is always in the index too.
    key_ = KeyOf(*id);
    RememberJournal(*key_, journal_);
    platform::UniqueFd journal(
        ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!journal.IsOpen()) {
        Fail();
        journalRefused_ = true;
        ForgetJournal(*key_);
        return false;
    }
    journalWritten_ = true; // from here on it is ours: gone again unless the changes follow
    JournalWriter out(journal.Get());
    const auto count = static_cast<std::int64_t>(ranges_.size());
    if (!out.Put(std::span(reinterpret_cast<const std::uint8_t*>(Magic.data()), Magic.size())) ||
        !out.PutValue(*id) || !out.PutValue(count))
        return Fail();
    std::vector<std::uint8_t> buffer;
    std::int64_t kept = 0;
    for (const ByteRange& range : ranges_) {
        if (!out.PutValue(range))
            return Fail();
        for (std::int64_t done = 0; done < range.length;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::int64_t>(range.length - done, Chunk));
            buffer.resize(n);
            const long long got =
                platform::ReadFullyAt(file_.Get(), buffer.data(), n, range.offset + done);
            if (got != static_cast<long long>(n)) {
                if (got >= 0)
                    errno = EIO; // the file is shorter than when the save began
                return Fail();
            }
            if (!out.Put(buffer))
                return Fail();
            done += static_cast<std::int64_t>(n);
            kept += static_cast<std::int64_t>(n);
            if (progress)
                progress(kept);
        }
    }
    if (!out.Finish() || !journal.Close())
        return Fail();
    SyncFolderOf(journal_);
    return true;
}

bool InPlaceSave::WriteChanges(const RangeReader& read) {
    changing_ = true; // the journal stays until the file is whole again
    std::vector<std::uint8_t> buffer;
    bool written = true;
    try {
        for (const ByteRange& range : ranges_) {
            for (std::int64_t done = 0; written && done < range.length;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::int64_t>(range.length - done, Chunk));
                buffer.resize(n);
                read(range.offset + done, buffer);
                written =
                    platform::WriteFullyAt(file_.Get(), buffer.data(), n, range.offset + done);
                done += static_cast<std::int64_t>(n);
            }
        }
        written = written && ::fsync(file_.Get()) == 0;
    } catch (const std::system_error& failure) {
        errno = failure.code().value();
        written = false;
    }
    if (written) {
        if (!Remove(journal_))
            return Fail();
        ForgetJournal(*key_);
        return true;
    }
    Fail();
    PutBack(journal_, file_.Get()); // when even this fails, the journal is there for the next open
    return false;
}

JournalState InspectJournal(const std::filesystem::path& file, const JournalProgress& progress) {
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return Inspect(JournalOf(file, fd.Get()), fd.Get(), progress).state;
}

bool RollBack(const std::filesystem::path& file, const JournalProgress& progress) {
    const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return fd.IsOpen() && PutBack(JournalOf(file, fd.Get()), fd.Get(), progress);
}

bool DiscardJournal(const std::filesystem::path& file) {
    // The caller has read the journal through already: here only its maker is looked at, and
    // somebody else's stays where it is.
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::filesystem::path journal = JournalOf(file, fd.Get());
    struct stat info {};
    if (::lstat(journal.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!OfOurMaking(info))
        return false;
    if (!Remove(journal))
        return false;
    if (const std::optional<FileId> id = IdOf(fd.Get()))
        ForgetJournal(KeyOf(*id));
    return true;
}

} // namespace bytegrid
