#pragma once

// Subscriber numbers kept private in what leaves the converter: fields 3 and 4 of a translated
// record either masked after their first digits or replaced by keyed tokens that cannot be
// turned back without the key: the digits encrypted by FF1 over AES-256 (through libcrypto), its
// key derived from the secret key by HKDF-SHA-256, so that different numbers of one length never
// share a token. Both keep the fields' length and the "F" padding. Plain C++.

#include "CallRecords.h"
#include "Ff1.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

inline constexpr std::size_t PrivacyKeySize = 32;

// A secret key's bytes, wiped when the last holder lets go of them.
class PrivacyKey {
public:
    explicit PrivacyKey(std::vector<std::uint8_t> bytes);
    ~PrivacyKey();
    PrivacyKey(const PrivacyKey&) = delete;
    PrivacyKey& operator=(const PrivacyKey&) = delete;

    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// How the numbers of fields 3 and 4 are written: as they stand, masked, or as tokens.
struct NumberPrivacy {
    enum class Mode { AsTheyStand, Masked, Tokens };
    Mode mode = Mode::AsTheyStand;
    std::size_t keptDigits = 0;            // Masked: digits kept before the "X"s
    std::shared_ptr<const PrivacyKey> key; // Tokens

    [[nodiscard]] static NumberPrivacy Mask(std::size_t keptDigits) {
        return {Mode::Masked, keptDigits, nullptr};
    }
    [[nodiscard]] static NumberPrivacy Tokenize(std::shared_ptr<const PrivacyKey> key) {
        return {Mode::Tokens, 0, std::move(key)};
    }
    [[nodiscard]] bool Active() const { return mode != Mode::AsTheyStand; }
};

// A key file that cannot be used; `error` is the system's errno where one applies, else 0.
class KeyFileError : public std::runtime_error {
public:
    KeyFileError(const std::string& what, int error)
        : std::runtime_error(what)
        , error_(error) {}
    [[nodiscard]] int Error() const { return error_; }

private:
    int error_;
};

// Reads the key in `path`: a regular file that neither group nor others can read, of at least
// PrivacyKeySize bytes (all of its bytes are the key). Throws KeyFileError saying why not.
[[nodiscard]] std::shared_ptr<const PrivacyKey> ReadKeyFile(const std::string& path);

// Writes PrivacyKeySize random bytes to a new file `path`, mode 0600, flushed to the disk.
// Never replaces a file. Throws KeyFileError saying why it could not.
void WriteNewKeyFile(const std::string& path);

// Applies a NumberPrivacy to records. Holds what a run of tokens needs (a cipher context), so
// each thread has one of its own.
class NumberHider {
public:
    explicit NumberHider(NumberPrivacy privacy);
    ~NumberHider();
    NumberHider(const NumberHider&) = delete;
    NumberHider& operator=(const NumberHider&) = delete;

    [[nodiscard]] bool Active() const { return privacy_.Active(); }

    // Fields 3 and 4 of a translated record, in place.
    void Apply(std::span<std::uint8_t, RecordSize> record);
    // Every record of `count` translated blocks; the headers are left alone.
    void ApplyToBlocks(std::uint8_t* blocks, std::size_t count);

    // The token of a number's digits (1 to Ff1::MostNumerals of them): as many decimal
    // digits, the same for the same digits under the same key, different for different digits
    // of the same length. A single digit, too few for FF1, is encrypted as two digits until the
    // result is one again (cycle walking), which keeps the ten one to one.
    [[nodiscard]] std::string Token(std::string_view digits);

private:
    void HideField(std::uint8_t* field, std::size_t length);

    NumberPrivacy privacy_;
    std::unique_ptr<Ff1> ff1_;
};

// The AES-256 key of the tokens: HKDF-SHA-256 of the secret key, through libcrypto.
[[nodiscard]] std::array<std::uint8_t, 32> TokenCipherKey(const PrivacyKey& key);

} // namespace orvalo
