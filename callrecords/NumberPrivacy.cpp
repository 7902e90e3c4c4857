#include "NumberPrivacy.h"

#include "UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

constexpr RecordField PrivateFields[] = {RecordFields[2], RecordFields[3]}; // fields 3 and 4

// A key file larger than this is no key file.
constexpr std::size_t MostKeyBytes = 4096;

bool IsDigit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

void FreeMac(evp_mac_ctx_st* context) {
    EVP_MAC_CTX_free(context);
}

} // namespace

PrivacyKey::PrivacyKey(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)) {}

PrivacyKey::~PrivacyKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::shared_ptr<const PrivacyKey> ReadKeyFile(const std::string& path) {
    // The file is examined through the descriptor it is read by, so it cannot be swapped
    // between the look and the read.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
        const int error = errno;
        throw KeyFileError("cannot open key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw KeyFileError("key file " + Quoted(path) + " is not a regular file", 0);
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        throw KeyFileError("key file " + Quoted(path) + " can be read by group or others (mode " +
                               mode + "); make it private: chmod 600 " + Quoted(path),
                           0);
    }
    std::vector<std::uint8_t> bytes(MostKeyBytes + 1);
    const long long got = platform::ReadFully(fd.Get(), bytes.data(), bytes.size());
    if (got < 0) {
        const int error = errno;
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw KeyFileError("cannot read key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    }
    const auto size = static_cast<std::size_t>(got);
    auto key = std::make_shared<const PrivacyKey>(std::vector<std::uint8_t>(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, MostKeyBytes))));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (size < PrivacyKeySize)
        throw KeyFileError("key file " + Quoted(path) + " holds " + std::to_string(size) +
                               " bytes; a key needs at least " + std::to_string(PrivacyKeySize),
                           0);
    if (size > MostKeyBytes)
        throw KeyFileError("key file " + Quoted(path) + " is larger than " +
                               std::to_string(MostKeyBytes) + " bytes: not a key file",
                           0);
    return key;
}

void WriteNewKeyFile(const std::string& path) {
    std::array<std::uint8_t, PrivacyKeySize> key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw KeyFileError("cannot make a random key for " + Quoted(path), 0);
    struct Wipe {
        std::array<std::uint8_t, PrivacyKeySize>& bytes;
        ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } wipe{key};
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) {
        const int error = errno;
        if (error == EEXIST)
            throw KeyFileError(
                "key file " + Quoted(path) + " exists; a new key never replaces a file", error);
        throw KeyFileError("cannot create key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    }
    const auto fail = [&path](int error) {
        ::unlink(path.c_str());
        throw KeyFileError("cannot write key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    };
    // The mode as asked for, whatever the umask left of it.
    if (::fchmod(fd.Get(), 0600) != 0)
        fail(errno);
    std::size_t written = 0;
    while (written < key.size()) {
        const ssize_t n = ::write(fd.Get(), key.data() + written, key.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.Get()) != 0)
        fail(errno);
}

NumberHider::NumberHider(NumberPrivacy privacy)
    : privacy_(std::move(privacy))
    , mac_(nullptr, &FreeMac) {
    if (privacy_.mode != NumberPrivacy::Mode::Tokens)
        return;
    if (privacy_.key == nullptr)
        throw std::invalid_argument("tokens need a key");
    EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac != nullptr) {
        mac_.reset(EVP_MAC_CTX_new(hmac));
        EVP_MAC_free(hmac); // the context holds its own reference
    }
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    const auto key = privacy_.key->Bytes();
    if (mac_ == nullptr || EVP_MAC_init(mac_.get(), key.data(), key.size(), params) != 1)
        throw std::runtime_error("HMAC-SHA-256 is not available from libcrypto");
}

NumberHider::~NumberHider() = default;

std::string NumberHider::Token(std::string_view digits) {
    // HMAC-SHA-256 of the digits, its bytes taken as decimal digits: a byte below 250 gives
    // its value modulo 10 (the bytes above are passed over, so every digit is equally likely);
    // should a MAC run out, the next is the MAC of the last.
    std::array<unsigned char, EVP_MAX_MD_SIZE> block{};
    std::size_t blockSize = 0;
    const auto mac = [&](const unsigned char* data, std::size_t size) {
        // A null key starts again under the key already set.
        if (EVP_MAC_init(mac_.get(), nullptr, 0, nullptr) != 1 ||
            EVP_MAC_update(mac_.get(), data, size) != 1 ||
            EVP_MAC_final(mac_.get(), block.data(), &blockSize, block.size()) != 1)
            throw std::runtime_error("HMAC-SHA-256 failed in libcrypto");
    };
    mac(reinterpret_cast<const unsigned char*>(digits.data()), digits.size());
    std::string token;
    token.reserve(digits.size());
    std::size_t at = 0;
    while (token.size() < digits.size()) {
        if (at == blockSize) {
            const std::array<unsigned char, EVP_MAX_MD_SIZE> last = block;
            mac(last.data(), blockSize);
            at = 0;
        }
        const unsigned char byte = block[at++];
        if (byte < 250)
            token.push_back(static_cast<char>('0' + byte % 10));
    }
    OPENSSL_cleanse(block.data(), block.size());
    return token;
}

void NumberHider::HideField(std::uint8_t* field, std::size_t length) {
    if (privacy_.mode == NumberPrivacy::Mode::Masked) {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (IsDigit(field[i]) && ++seen > privacy_.keptDigits)
                field[i] = 'X';
        }
        return;
    }
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) {
        if (IsDigit(field[i]))
            digits.push_back(static_cast<char>(field[i]));
    }
    if (digits.empty())
        return;
    const std::string token = Token(digits);
    std::size_t next = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (IsDigit(field[i]))
            field[i] = static_cast<std::uint8_t>(token[next++]);
    }
}

void NumberHider::Apply(std::span<std::uint8_t, RecordSize> record) {
    if (!Active())
        return;
    for (const RecordField& field : PrivateFields)
        HideField(record.data() + field.offset, field.length);
}

void NumberHider::ApplyToBlocks(std::uint8_t* blocks, std::size_t count) {
    if (!Active())
        return;
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t r = 0; r < RecordsPerBlock; ++r)
            Apply(std::span<std::uint8_t, RecordSize>(
                blocks + b * BlockSize + BlockHeaderSize + r * RecordSize, RecordSize));
    }
}

} // namespace orvalo
