#pragma once

// Format-preserving encryption FF1 (NIST SP 800-38G) with AES from libcrypto as its cipher: a
// string of numerals of a radix is encrypted to another string of the same length and radix,
// one to one for each length. Only FF1's own rounds are here. Plain C++.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct evp_cipher_ctx_st;

namespace orvalo {

class Ff1 {
public:
    // Longest string a half of which still fits 64 bits in radix 10; longer ones are refused.
    static constexpr std::size_t MostNumerals = 38;

    // `key` of 16, 24 or 32 bytes (AES-128, -192 or -256); `radix` from 2 to 65536. Throws
    // std::invalid_argument for others, std::runtime_error when libcrypto fails.
    Ff1(std::span<const std::uint8_t> key, unsigned radix);
    ~Ff1();
    Ff1(const Ff1&) = delete;
    Ff1& operator=(const Ff1&) = delete;

    // `numerals` (each below the radix; at least 2 of them, and radix^(n/2 rounded up) below
    // 2^64) encrypted, or decrypted, in place under `tweak`. Throws std::invalid_argument for
    // numerals it cannot take.
    void Encrypt(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak = {});
    void Decrypt(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak = {});

    // Each of `strings` encrypted in place under the empty tweak, as Encrypt does: the strings'
    // rounds side by side, each round's cipher blocks handed to libcrypto together.
    void EncryptEach(std::span<const std::span<std::uint16_t>> strings);

private:
    using Block = std::array<std::uint8_t, 16>;

    // What a string of `n` numerals needs for its rounds under the empty tweak.
    struct Shape {
        std::size_t u = 0, v = 0;
        std::uint64_t powerU = 0, powerV = 0;
        std::size_t bytes = 0, digits = 0;
        Block cipheredP{};
    };

    [[nodiscard]] const Shape& ShapeOf(std::size_t n, std::span<const std::uint8_t> tweak);
    void Run(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak, bool encrypt);
    [[nodiscard]] Block Cipher(const Block& in);
    // The round function's number y, modulo `modulus`, for round `round` of the half `half`;
    // `cipheredP` is the cipher of the block P.
    [[nodiscard]] std::uint64_t RoundNumber(const Block& cipheredP,
                                            std::span<const std::uint8_t> tweak, std::size_t bytes,
                                            std::size_t digits, int round, std::uint64_t half,
                                            std::uint64_t modulus);

    evp_cipher_ctx_st* context_;
    unsigned radix_;
    std::array<Shape, MostNumerals + 1> shapes_{}; // under the empty tweak, by length; made once
    Shape tweaked_;                                // under another tweak
};

} // namespace orvalo
