#pragma once

// Checksums of a run of bytes fed a part at a time: CRC-32 (zlib's) and MD5, SHA-1 and SHA-256
// (libcrypto's), only those asked for. Plain C++.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace bytegrid {

enum class ChecksumKind { Crc32, Md5, Sha1, Sha256 };
inline constexpr std::size_t ChecksumKindCount = 4;
using ChecksumChoice = std::bitset<ChecksumKindCount>;
// Each checksum in lower-case hexadecimal; empty for those not asked for.
using ChecksumValues = std::array<std::string, ChecksumKindCount>;

class Checksums {
public:
    explicit Checksums(ChecksumChoice wanted);
    ~Checksums();
    Checksums(const Checksums&) = delete;
    Checksums& operator=(const Checksums&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    [[nodiscard]] ChecksumValues Finish();

private:
    struct Digests;
    ChecksumChoice wanted_;
    std::uint32_t crc_ = 0;
    std::unique_ptr<Digests> digests_;
};

// Reads `count` bytes from `start` through `read` a mebibyte at a time (`read` may throw to
// stop) and gives their checksums.
using ChecksumReader = std::function<void(std::int64_t position, std::span<std::uint8_t> out)>;
[[nodiscard]] ChecksumValues ChecksumsOf(const ChecksumReader& read, std::int64_t start,
                                         std::int64_t count, ChecksumChoice wanted);

} // namespace bytegrid
