/*
 * Masks or tokenizes the digits of two fields of a translated record in place, and reads, creates
 * and derives the keys that tokens need. ReadKeyFile returns a file's bytes as a PrivacyKey, from
 * which NumberHider gets the key of its Ff1 through TokenCipherKey. Apply hides one record at a
 * time by HideField and Token, while ApplyToBlocks gathers the numbers of many blocks for
 * Ff1::EncryptEach and arrives at the same tokens.
 */
#include "NumberPrivacy.h"

#include "UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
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

// What the tokens' key is derived for: another use of the same secret gets another key.
constexpr char TokenKeyInfo[] = "orvalo subscriber number tokens, FF1-AES-256";

} // namespace

PrivacyKey::PrivacyKey(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)) {}

PrivacyKey::~PrivacyKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

// O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the test for
// a regular file then refuses.
std::shared_ptr<const PrivacyKey> ReadKeyFile(const std::string& path) {
    // The file is examined through the descriptor it is read by, so it cannot be swapped
    // between the look and the read.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
        // Copied at once, because building the message can change errno.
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
    // One byte more than the limit tells a file that is too large from one of exactly 4096 bytes:
    // 4097 bytes read means refusal.
    std::vector<std::uint8_t> bytes(MostKeyBytes + 1);
    const long long got = platform::ReadFully(fd.Get(), bytes.data(), bytes.size());
    if (got < 0) {
        const int error = errno;
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw KeyFileError("cannot read key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    }
    const auto size = static_cast<std::size_t>(got);
    // The key is made before its size is judged, so the read buffer is wiped in one place; if the
    // size is refused, PrivacyKey's destructor wipes this copy as the exception leaves.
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
    // Wipes the key on each way out from here, the throws included.
    struct Wipe {
        std::array<std::uint8_t, PrivacyKeySize>& bytes;
        ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } wipe{key};
    // O_EXCL makes the test for an existing file and the creation one step, and a symbolic link at
    // the path counts as existing. The mode given here keeps the file private from the moment it
    // appears.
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
    // Does not return: it removes the unfinished file, which would make a second try fail with
    // EEXIST, and throws. The error is passed in by value, so unlink cannot change what is
    // reported.
    const auto fail = [&path](int error) {
        ::unlink(path.c_str());
        throw KeyFileError("cannot write key file " + Quoted(path) + ": " + std::strerror(error),
                           error);
    };
    // The mode as asked for, whatever the umask left of it.
    if (::fchmod(fd.Get(), 0600) != 0)
        fail(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked or be interrupted, so the loop goes on from where it
    // got to. A result of 0 sets no errno, hence EIO.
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

// The same secret gives the same key in each run, so tokens from different runs can be compared;
// another digest or another text in TokenKeyInfo would change them. The text goes in without its
// closing zero byte, and no salt is given.
std::array<std::uint8_t, 32> TokenCipherKey(const PrivacyKey& key) {
    std::array<std::uint8_t, 32> derived{};
    EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* const context = hkdf != nullptr ? EVP_KDF_CTX_new(hkdf) : nullptr;
    EVP_KDF_free(hkdf); // the context holds its own reference
    char digest[] = "SHA256";
    const auto secret = key.Bytes();
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                          const_cast<std::uint8_t*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(TokenKeyInfo),
                                          sizeof TokenKeyInfo - 1),
        OSSL_PARAM_construct_end()};
    const bool derivedWell =
        context != nullptr && EVP_KDF_derive(context, derived.data(), derived.size(), params) == 1;
    EVP_KDF_CTX_free(context);
    if (!derivedWell)
        throw std::runtime_error("HKDF-SHA-256 is not available from libcrypto");
    return derived;
}

// ff1_ stays null unless the mode is Tokens. The derived key can be wiped once Ff1 is built,
// because the cipher context holds its own key schedule.
NumberHider::NumberHider(NumberPrivacy privacy)
    : privacy_(std::move(privacy)) {
    if (privacy_.mode != NumberPrivacy::Mode::Tokens)
        return;
    if (privacy_.key == nullptr)
        throw std::invalid_argument("tokens need a key");
    std::array<std::uint8_t, 32> key = TokenCipherKey(*privacy_.key);
    ff1_ = std::make_unique<Ff1>(key, 10);
    OPENSSL_cleanse(key.data(), key.size());
}

NumberHider::~NumberHider() = default;

// Needs the Tokens mode, in which ff1_ exists. A character that is not a digit becomes a numeral
// of 10 or more, '/' for example 65535, and Ff1 refuses it.
std::string NumberHider::Token(std::string_view digits) {
    std::array<std::uint16_t, Ff1::MostNumerals> numerals{};
    if (digits.empty() || digits.size() > numerals.size())
        throw std::invalid_argument("a number of 1 to " + std::to_string(numerals.size()) +
                                    " digits");
    for (std::size_t i = 0; i < digits.size(); ++i)
        numerals[i] = static_cast<std::uint16_t>(digits[i] - '0');
    if (digits.size() == 1) {
        // "0d" walked through FF1's cycle of two digits until it is below ten again.
        std::array<std::uint16_t, 2> pair{0, numerals[0]};
        // This ends because FF1 permutes the 100 pairs: followed from 07, the cycle is back at 07
        // at the latest, and that starts with 0. If 07 goes to 42 and 42 to 03, the token of 7 is
        // 3.
        do
            ff1_->Encrypt(pair);
        while (pair[0] != 0);
        numerals[0] = pair[1];
    } else {
        ff1_->Encrypt(std::span(numerals).first(digits.size()));
    }
    std::string token(digits.size(), '0');
    for (std::size_t i = 0; i < digits.size(); ++i)
        token[i] = static_cast<char>('0' + numerals[i]);
    OPENSSL_cleanse(numerals.data(), sizeof numerals);
    return token;
}

void NumberHider::HideField(std::uint8_t* field, std::size_t length) {
    // Only digits count towards those kept: with three kept, 12345F becomes 123XXF; with none
    // kept, each digit becomes X.
    if (privacy_.mode == NumberPrivacy::Mode::Masked) {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (IsDigit(field[i]) && ++seen > privacy_.keptDigits)
                field[i] = 'X';
        }
        return;
    }
    // Digits are taken from wherever they stand and the token's digits go back to the same places,
    // so other bytes neither move nor affect the token.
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
    if (privacy_.mode != NumberPrivacy::Mode::Tokens) {
        // Active() in the condition ends the loop at once when the numbers are to stay as they
        // stand.
        for (std::size_t b = 0; b < count && Active(); ++b) {
            for (std::size_t r = 0; r < RecordsPerBlock; ++r)
                Apply(std::span<std::uint8_t, RecordSize>(
                    blocks + b * BlockSize + BlockHeaderSize + r * RecordSize, RecordSize));
        }
        return;
    }
    // Every number of the blocks encrypted side by side: one call into libcrypto a round for
    // all of them costs far less than one a round for each.
    struct Number {
        std::uint8_t* field;
        std::size_t length;
        std::size_t first; // of its digits in `digits`
    };
    std::vector<Number> numbers;
    std::vector<std::uint16_t> digits;
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
            std::uint8_t* const record = blocks + b * BlockSize + BlockHeaderSize + r * RecordSize;
            for (const RecordField& field : PrivateFields) {
                std::uint8_t* const bytes = record + field.offset;
                const std::size_t first = digits.size();
                for (std::size_t i = 0; i < field.length; ++i) {
                    if (IsDigit(bytes[i]))
                        digits.push_back(static_cast<std::uint16_t>(bytes[i] - '0'));
                }
                // A lone digit is taken out again so that the listed numbers lie back to back in
                // digits; each one's end is found from the start of the next.
                if (digits.size() - first == 1) {
                    digits.pop_back(); // too few for FF1: by itself
                    HideField(bytes, field.length);
                } else if (digits.size() > first) {
                    numbers.push_back({bytes, field.length, first});
                }
            }
        }
    }
    // The spans are made once digits has its final size, since growing it could move the numerals;
    // until then a number is known by its index. Numbers of 9 and 11 digits start at 0 and 9, and
    // the second ends at the size, 20.
    std::vector<std::span<std::uint16_t>> strings;
    strings.reserve(numbers.size());
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        const std::size_t end = n + 1 < numbers.size() ? numbers[n + 1].first : digits.size();
        strings.emplace_back(digits.data() + numbers[n].first, end - numbers[n].first);
    }
    ff1_->EncryptEach(strings);
    // The tokens now stand in digits, written through the spans. The fields still hold the digits
    // they were gathered from, so the same test finds the same places in the same order.
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < numbers[n].length; ++i) {
            if (IsDigit(numbers[n].field[i]))
                numbers[n].field[i] = static_cast<std::uint8_t>('0' + strings[n][next++]);
        }
    }
    OPENSSL_cleanse(digits.data(), digits.size() * sizeof(std::uint16_t));
}

} // namespace orvalo
