#pragma once

// The private copy of a document in the temporary folder. Every read and change goes here; the
// user's file is touched only by loading (read) and saving (replaced as a whole).
//
// The file is created exclusively, owner-only and never through a link, the first time it is
// needed, and stays open until the object goes: between documents it is emptied, never
// reopened by name. Errors of file access are thrown as std::system_error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace bytegrid {

class WorkingCopy {
public:
    using TickCounter = std::function<std::uint32_t()>;

    // Picks the name: 8 upper-case hexadecimal digits of the tick counter and ".KVHT" in
    // `folder`, skipping names that exist. The file is not created yet.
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
    // Writes the whole copy to `target` through a new file beside it that replaces the target
    // only when complete, keeping the target's permissions. False, with the target as it was,
    // on any failure.
    [[nodiscard]] bool SaveTo(const std::filesystem::path& target) const;

    void SetSize(std::int64_t size);
    void Read(std::int64_t position, std::span<std::uint8_t> out) const;
    void Write(std::int64_t position, std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint8_t ReadByte(std::int64_t position) const;
    void WriteByte(std::int64_t position, std::uint8_t value);
    // Moves `count` bytes from `from` to `to` in fixed-size chunks, in the direction that is
    // safe for overlapping runs; memory does not grow with the count.
    void MoveBlock(std::int64_t from, std::int64_t to, std::int64_t count);

    static constexpr std::size_t MoveChunk = std::size_t{1} << 20;

private:
    void PickName();
    void CreateFile();

    std::filesystem::path folder_;
    TickCounter tick_;
    std::string fileName_;
    int fd_ = -1;
    bool open_ = false;
    std::int64_t size_ = 0;
};

// Copies the file `source` to `target` through a new file beside the target, replacing it only
// when complete (as WorkingCopy::SaveTo does). False on any failure, the target unchanged.
[[nodiscard]] bool CopyFileSafely(const std::filesystem::path& source,
                                  const std::filesystem::path& target);

} // namespace bytegrid
