#pragma once

// The store of the bytes a user typed, pasted or inserted into a document, in the temporary
// folder: the document itself is pieces over the opened file and over this store, which only
// ever grows by appending while a document is open.
//
// The file is created exclusively, owner-only and never through a link, the first time a byte
// is kept, and stays open until the object goes: between documents it is emptied, never
// reopened by name. While open it is held under an advisory lock, so stores left behind by a
// viewer that was killed can be told from live ones and removed. Errors of file access are
// thrown as std::system_error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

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
    // The file has been made (a byte was kept).
    [[nodiscard]] bool Exists() const { return fd_ >= 0; }
    // The bytes kept.
    [[nodiscard]] std::int64_t Size() const { return size_; }
    // The file's descriptor, for reading kept bytes; -1 before it exists.
    [[nodiscard]] int Descriptor() const { return fd_; }

    // Keeps `bytes` after those kept before; where they start. Makes the file the first time.
    // All or nothing: when the disk is full the store is as it was, and the error is thrown.
    std::int64_t Append(std::span<const std::uint8_t> bytes);
    // Kept bytes from `position`; what lies past the kept ones reads as zeros.
    void Read(std::int64_t position, std::span<std::uint8_t> out) const;
    // Forgets every kept byte (nothing refers to them any more); the file stays, emptied.
    void Empty();

private:
    void PickName(bool atRandom);
    [[nodiscard]] std::string FreshName(bool atRandom) const;
    void CreateFile();

    std::filesystem::path folder_;
    TickCounter tick_;
    std::string fileName_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// Removes the working copies in `folder` that belong to this user and that no process holds
// locked: those of a viewer that ended without removing them.
void RemoveAbandonedCopies(const std::filesystem::path& folder);

} // namespace bytegrid
