/*
 * Computes the chosen checksums of a byte stream in one pass, CRC-32 through zlib and the digests
 * through OpenSSL. The constructor starts a context for each chosen digest, Add feeds the same
 * bytes to all of them, and Finish returns the results as hex text, leaving the entries not chosen
 * untouched. ChecksumsOf drives this sequence over a range supplied by a reader callback. A
 * failing OpenSSL call ends in an exception, and the contexts are freed by their owners.
 */
#include "Checksums.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace bytegrid {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, and always two digits per byte: 0x0A gives "0a".
        text.push_back(Digits[bytes[i] >> 4]);
        text.push_back(Digits[bytes[i] & 15]);
    }
    return text;
}

} // namespace

struct Checksums::Digests {
    std::array<Context, ChecksumKindCount> contexts; // none for CRC-32
};

Checksums::Checksums(ChecksumChoice wanted)
    : wanted_(wanted)
    , crc_(static_cast<std::uint32_t>(crc32(0, nullptr, 0)))
    , digests_(std::make_unique<Digests>()) {
    // The position is the ChecksumKind value, so this order must match the enumeration; slot 0 is
    // empty because CRC-32 has no context.
    const EVP_MD* kinds[ChecksumKindCount] = {nullptr, EVP_md5(), EVP_sha1(), EVP_sha256()};
    for (std::size_t kind = 1; kind < ChecksumKindCount; ++kind) {
        if (!wanted_.test(kind))
            continue;
        Context context(EVP_MD_CTX_new());
        if (!context || EVP_DigestInit_ex(context.get(), kinds[kind], nullptr) != 1)
            throw std::runtime_error("the checksum cannot be started");
        digests_->contexts[kind] = std::move(context);
    }
}

// Defined here, where Digests is complete, as its unique_ptr needs the full type to delete it.
Checksums::~Checksums() = default;

void Checksums::Add(std::span<const std::uint8_t> bytes) {
    if (wanted_.test(static_cast<std::size_t>(ChecksumKind::Crc32)))
        crc_ = static_cast<std::uint32_t>(crc32_z(crc_, bytes.data(), bytes.size()));
    // Slots without a context, such as those not chosen, are passed over.
    for (const Context& context : digests_->contexts) {
        if (context && EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
            throw std::runtime_error("the checksum cannot take the bytes");
    }
}

ChecksumValues Checksums::Finish() {
    ChecksumValues values;
    if (wanted_.test(static_cast<std::size_t>(ChecksumKind::Crc32))) {
        // Most significant byte first, whatever the machine's byte order, so 0x2A becomes
        // "0000002a".
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(crc_ >> 24), static_cast<unsigned char>(crc_ >> 16),
            static_cast<unsigned char>(crc_ >> 8), static_cast<unsigned char>(crc_)};
        values[static_cast<std::size_t>(ChecksumKind::Crc32)] = Hex(bytes, 4);
    }
    for (std::size_t kind = 1; kind < ChecksumKindCount; ++kind) {
        Context& context = digests_->contexts[kind];
        if (!context)
            continue;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
            throw std::runtime_error("the checksum cannot be finished");
        values[kind] = Hex(digest, length);
        // A finalised context takes no more data without a new start. With it gone, a later Add or
        // Finish passes over this digest.
        context.reset();
    }
    return values;
}

ChecksumValues ChecksumsOf(const ChecksumReader& read, std::int64_t start, std::int64_t count,
                           ChecksumChoice wanted) {
    constexpr std::int64_t Chunk = std::int64_t{1} << 20;
    Checksums sums(wanted);
    // No larger than the range, and empty for a count of zero or less; the loop then does not run
    // and the result is that of empty input.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min(Chunk, std::max<std::int64_t>(count, 0))));
    for (std::int64_t done = 0; done < count;) {
        // The last part may be shorter: 2.5 MiB is read as 1, 1 and 0.5 MiB.
        const auto part = static_cast<std::size_t>(std::min(Chunk, count - done));
        read(start + done, {buffer.data(), part});
        sums.Add({buffer.data(), part});
        done += static_cast<std::int64_t>(part);
    }
    return sums.Finish();
}

} // namespace bytegrid
