#pragma once

// A call-record file read for comparing records: a run of whole blocks at a time, and single
// records through a small cache of blocks, so that records asked for in about the order of the
// file cost one read for a few blocks. Plain C++.

#include "CallRecords.h"
#include "UniqueFd.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalo {

// A file that could not be read, the message naming it and why.
struct RecordFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RecordFile {
public:
    // Opens the regular file at `path`. Throws RecordFileError. The cache of single records
    // holds `cachedBlocks` blocks.
    explicit RecordFile(const std::string& path, std::size_t cachedBlocks = 4096);

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::int64_t Size() const { return size_; }
    [[nodiscard]] std::int64_t Blocks() const {
        return size_ / static_cast<std::int64_t>(BlockSize);
    }

    // Blocks `first` to `first + count` (inside the file), valid until the next call; at most
    // RunBlocks at a time. Throws RecordFileError.
    const std::uint8_t* Read(std::int64_t first, std::int64_t count);
    static constexpr std::int64_t RunBlocks = 256;

    // Blocks `first` to `first + count` (inside the file) into `into`. Throws RecordFileError.
    void ReadBlocks(std::int64_t first, std::int64_t count, std::uint8_t* into);

    // The record at `slot` (inside the file), valid until the next call. Throws
    // RecordFileError.
    const std::uint8_t* RecordAt(std::int64_t slot);

private:
    static constexpr std::int64_t LineBlocks = 4;

    std::string path_;
    platform::UniqueFd fd_;
    std::int64_t size_ = 0;
    std::size_t lineCount_;
    std::unique_ptr<std::uint8_t[]> run_;
    std::unique_ptr<std::uint8_t[]> lines_;
    std::vector<std::int64_t> tags_; // the line each holds, -1 for none
};

} // namespace orvalo
