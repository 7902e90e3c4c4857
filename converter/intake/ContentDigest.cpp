/*
 * Computes the SHA-256 of an open file as lowercase hex, reading from offset 0 in blocks so that
 * memory use stays the same for a file of any size.
 */
#include "ContentDigest.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>

namespace orvalo {

namespace {

struct DigestContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

// An empty result means failure, with the reason in `failure`, which is left untouched on success.
std::string Sha256OfFile(int fd, std::string& failure, const std::function<void()>& progress) {
    const std::unique_ptr<EVP_MD_CTX, DigestContext> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        failure = "cannot compute SHA-256";
        return {};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr std::size_t Chunk = 1 << 20;
    // The buffer starts uninitialised, so only the first `got` bytes may be hashed.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Chunk);
    for (std::int64_t offset = 0;;) {
        const long long got = platform::ReadFullyAt(fd, buffer.get(), Chunk, offset);
        if (got < 0) {
            failure = std::string("cannot read: ") + std::strerror(errno);
            return {};
        }
        EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got));
        if (progress)
            progress();
        offset += got;
        // A short block ends the file: 2.5 MiB takes three reads, exactly 1 MiB takes a second one
        // of 0 bytes.
        if (static_cast<std::size_t>(got) < Chunk)
            break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating null; the zero padding turns byte 10 into "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace orvalo
