#pragma once

// The private copy of a document in the temporary folder. Every read and change goes here; the
// user's file is touched only by loading (read) and saving (replaced as a whole).
//
// The file is created exclusively, owner-only and never through a link, the first time it is
// needed, and stays open until the object goes: between documents it is emptied, never
// reopened by name. While open it is held under an advisory lock, so copies left behind by a
// viewer that was killed can be told from live ones and removed. Errors of file access are
// thrown as std::system_error.

#include "FileSaving.h"
#include "LongWork.h"
#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace bytegrid {

class WorkingCopy {
public:
    using TickCounter = std::function<std::uint32_t()>;

    // Picks the name: 8 upper-case hexadecimal digits and ".KVHT" in `folder`, the digits from
    // the tick counter and, after a few names that exist, at random. The file is not created
    // yet. First removes the user's own working copies in `folder` that nobody holds locked.
    explicit WorkingCopy(std::filesystem::path folder = DefaultFolder(),
                         TickCounter tick = MillisecondTicks);
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    ~WorkingCopy(); // removes the file

    [[nodiscard]] static std::filesystem::path DefaultFolder();
    [[nodiscard]] static std::uint32_t MillisecondTicks();

    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    // A document's copy is open (a file was loaded, or bytes were added to a new document).
    [[nodiscard]] bool IsOpen() const { return open_; }
    // 0 when none is open.
    [[nodiscard]] std::int64_t Size() const { return open_ ? size_ : 0; }

    // Empties the copy and marks it closed.
    void Close();
    // Opens an empty copy when none is open (EnsureWorkingCopy).
    void Ensure();
    // Replaces the copy's contents with the file open at `source`, then opens it.
    void LoadFrom(int source);

    // A file loaded beside the copy, not in use yet; removed when dropped.
    class Loaded {
    public:
        Loaded(Loaded&&) noexcept = default;
        Loaded& operator=(Loaded&&) noexcept = default;
        ~Loaded();

    private:
        friend class WorkingCopy;
        Loaded() = default;
        platform::UniqueFd fd_;
        std::string name_;
        std::int64_t size_ = 0;
    };
    // Copies the file open at `source` into a new file beside the copy, telling `control` its
    // progress. Touches nothing of this object, so it may run on another thread while the copy
    // is read; throws std::system_error on failure and WorkCancelled when stopped.
    [[nodiscard]] Loaded LoadBeside(int source, WorkControl& control) const;
    // Makes `loaded` this copy, under this copy's name; the old contents go.
    void Adopt(Loaded loaded);

    // Writes the whole copy to `target` (see WriteWholeFile). False on any failure.
    [[nodiscard]] bool SaveTo(const std::filesystem::path& target) const;
    // The same, prepared to be committed with PendingWrite::Commit; `progress` is told the
    // bytes written. Only reads the copy, so it may run on another thread while the copy is
    // read.
    [[nodiscard]] PendingWrite PrepareSave(const std::filesystem::path& target,
                                           const platform::CopyProgress& progress) const;

    // Space taken on disk for a change that grows the copy, so that the change cannot run out
    // of room half-way. While it lives, shrinking the copy keeps the space; when it goes, the
    // file is cut back to the copy's size.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept
            : copy_(std::exchange(other.copy_, nullptr)) {}
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation() {
            if (copy_ != nullptr)
                copy_->Release();
        }

    private:
        friend class WorkingCopy;
        explicit Reservation(WorkingCopy* copy)
            : copy_(copy) {}
        WorkingCopy* copy_;
    };
    // Room for the copy to grow to `size` bytes; the copy must be open. Throws, with nothing
    // changed, when the space cannot be had.
    [[nodiscard]] Reservation Reserve(std::int64_t size);

    // Growing beyond reserved space allocates it first: on failure the copy is as it was.
    void SetSize(std::int64_t size);
    void Read(std::int64_t position, std::span<std::uint8_t> out) const;
    void Write(std::int64_t position, std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint8_t ReadByte(std::int64_t position) const;
    void WriteByte(std::int64_t position, std::uint8_t value);
    // Moves `count` bytes from `from` to `to` in fixed-size chunks, in the direction that is
    // safe for overlapping runs; memory does not grow with the count.
    void MoveBlock(std::int64_t from, std::int64_t to, std::int64_t count);

    // Replaces the `removed` bytes at `position` with `inserted`, moving what follows, with
    // `control` asked between chunks whether to stop. Only the file's bytes change: Size() stays
    // until the caller sets the new size, so the work may run on another thread while nothing
    // else touches the copy. Growing needs a reservation of the new size first. When stopped,
    // every byte is put back from `removedBytes` (the bytes that were at `position`) and the
    // moved run, and WorkCancelled is thrown; without `removedBytes` the splice cannot be
    // stopped and runs to its end.
    void Splice(std::int64_t position, std::int64_t removed, std::span<const std::uint8_t> inserted,
                std::span<const std::uint8_t> removedBytes, WorkControl& control);

    static constexpr std::size_t MoveChunk = std::size_t{1} << 20;

private:
    void PickName(bool atRandom);
    [[nodiscard]] std::string FreshName(bool atRandom) const;
    // Reads and writes the file's bytes with no regard to Size(), and no change to it.
    void ReadAt(std::int64_t position, std::span<std::uint8_t> out) const;
    void WriteAt(std::int64_t position, std::span<const std::uint8_t> bytes);
    // Moves as MoveBlock does, asking `proceed` after each chunk whether to go on; returns the
    // bytes moved, which lie at the run's end when moving up and at its start when moving down.
    std::int64_t MoveRun(std::int64_t from, std::int64_t to, std::int64_t count,
                         const std::function<bool(std::int64_t moved)>& proceed);
    void CreateFile();
    void Allocate(std::int64_t size);
    void Release();

    std::filesystem::path folder_;
    TickCounter tick_;
    std::string fileName_;
    int fd_ = -1;
    bool open_ = false;
    std::int64_t size_ = 0;
    std::int64_t fileLength_ = 0; // of the file on disk: the size, or more while space is held
    int reservations_ = 0;
};

// Removes the working copies in `folder` that belong to this user and that no process holds
// locked: those of a viewer that ended without removing them.
void RemoveAbandonedCopies(const std::filesystem::path& folder);

} // namespace bytegrid
