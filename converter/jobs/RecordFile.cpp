/*
 * Serves a file's blocks from two separate buffers, both allocated on first use: one for runs of
 * blocks, one a cache of four-block lines for single records. Both are filled through ReadBlocks,
 * which treats a short read as an error, since the size was taken once at opening.
 */
#include "RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orvalo {

namespace {

constexpr auto Block = static_cast<std::int64_t>(BlockSize);

} // namespace

RecordFile::RecordFile(const std::string& path, std::size_t cachedBlocks)
    : path_(path)
    , lineCount_(std::max<std::size_t>(cachedBlocks / LineBlocks, 1)) {
    std::string failure;
    fd_ = platform::OpenRegularFile(path_, failure);
    if (!fd_.IsOpen())
        throw RecordFileError(failure);
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0)
        throw RecordFileError("cannot read \"" + path_ + "\": " + std::strerror(errno));
    size_ = info.st_size;
}

const std::uint8_t* RecordFile::Read(std::int64_t first, std::int64_t count) {
    if (run_ == nullptr)
        run_ = std::make_unique_for_overwrite<std::uint8_t[]>(RunBlocks * BlockSize);
    ReadBlocks(first, count, run_.get());
    return run_.get();
}

const std::uint8_t* RecordFile::RecordAt(std::int64_t slot) {
    const auto slots = static_cast<std::int64_t>(RecordsPerBlock);
    const std::int64_t block = slot / slots;
    const std::int64_t line = block / LineBlocks;
    if (lines_ == nullptr) {
        lines_ =
            std::make_unique_for_overwrite<std::uint8_t[]>(lineCount_ * LineBlocks * BlockSize);
        tags_.assign(lineCount_, -1);
    }
    const auto index = static_cast<std::size_t>(line) % lineCount_;
    std::uint8_t* const bytes = lines_.get() + index * LineBlocks * BlockSize;
    if (tags_[index] != line) {
        tags_[index] = -1; // a failed read leaves no line behind
        const std::int64_t first = line * LineBlocks;
        ReadBlocks(first, std::min(LineBlocks, Blocks() - first), bytes);
        tags_[index] = line;
    }
    // Steps to the block within its line, past that block's header, then to the record within the
    // block.
    return bytes + (block - line * LineBlocks) * Block + BlockHeaderSize +
           static_cast<std::size_t>(slot % slots) * RecordSize;
}

void RecordFile::ReadBlocks(std::int64_t first, std::int64_t count, std::uint8_t* into) {
    const auto bytes = static_cast<std::size_t>(count * Block);
    const long long got = platform::ReadFullyAt(fd_.Get(), into, bytes, first * Block);
    if (got != static_cast<long long>(bytes))
        throw RecordFileError(
            "cannot read \"" + path_ +
            "\": " + (got >= 0 ? std::string("the file got shorter") : std::strerror(errno)));
}

} // namespace orvalo
