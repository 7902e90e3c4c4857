/*
 * Encrypts numerals by a ten-round Feistel network: a string is split into two numbers, and each
 * round changes one half by a number that AES makes from the other, then swaps them. ShapeOf works
 * out the split, the powers and the first cipher block for a length. Run takes one string through
 * the rounds in either direction, with RoundNumber as its round function; EncryptEach carries many
 * strings through each round together. Calls on one object share its cipher context and stored
 * shapes, so two threads must not use it at once.
 */
#include "Ff1.h"

#include <bit>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace orvalo {

namespace {

// radix^count, or 0 when it does not fit 64 bits.
std::uint64_t Power(unsigned radix, std::size_t count) {
    // Tested after each step, the product stays below 2^64 * 65536 = 2^80 and cannot overflow 128
    // bits. In radix 10, 10^19 still fits and 10^20 gives 0.
    unsigned __int128 power = 1;
    for (std::size_t i = 0; i < count; ++i) {
        power *= radix;
        if (power > UINT64_MAX)
            return 0;
    }
    return static_cast<std::uint64_t>(power);
}

// The most significant numeral comes first: 1, 2, 3 in radix 10 give 123. Overflow is not tested
// here, because ShapeOf has already refused halves that do not fit 64 bits.
std::uint64_t Number(std::span<const std::uint16_t> numerals, unsigned radix) {
    std::uint64_t number = 0;
    for (const std::uint16_t numeral : numerals)
        number = number * radix + numeral;
    return number;
}

// Filled from the last place back, so leading zeros are kept: 7 into three places gives 0, 0, 7.
void Numerals(std::uint64_t number, unsigned radix, std::span<std::uint16_t> into) {
    for (std::size_t i = into.size(); i-- > 0;) {
        into[i] = static_cast<std::uint16_t>(number % radix);
        number /= radix;
    }
}

// The first `count` bytes of `bytes` as a big-endian number, modulo `modulus`.
std::uint64_t NumberModulo(const std::uint8_t* bytes, std::size_t count, std::uint64_t modulus) {
    if (count <= 8) { // every number of up to 16 digits: a division of 64 bits
        std::uint64_t number = 0;
        for (std::size_t i = 0; i < count; ++i)
            number = number << 8 | bytes[i];
        return number % modulus;
    }
    unsigned __int128 number = 0;
    std::size_t i = 0;
    for (; i < count && i < 16; ++i)
        number = number << 8 | bytes[i];
    auto rest = static_cast<std::uint64_t>(number % modulus);
    for (; i < count; ++i)
        rest = static_cast<std::uint64_t>((static_cast<unsigned __int128>(rest) << 8 | bytes[i]) %
                                          modulus);
    return rest;
}

// (a + y) mod modulus, both below it.
std::uint64_t AddModulo(std::uint64_t a, std::uint64_t y, std::uint64_t modulus) {
    // Two values below 10^19 can add up to more than 2^64, hence the 128-bit sum. As both are
    // below the modulus, one subtraction is enough: 7 + 8 modulo 10 is 15 - 10 = 5.
    const unsigned __int128 sum = static_cast<unsigned __int128>(a) + y;
    return static_cast<std::uint64_t>(sum >= modulus ? sum - modulus : sum);
}

} // namespace

Ff1::Ff1(std::span<const std::uint8_t> key, unsigned radix)
    : context_(EVP_CIPHER_CTX_new())
    , radix_(radix) {
    if (radix < 2 || radix > 65536)
        throw std::invalid_argument("FF1 takes a radix from 2 to 65536");
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                               : key.size() == 32 ? EVP_aes_256_ecb()
                                                  : nullptr;
    if (cipher == nullptr)
        throw std::invalid_argument("FF1 takes an AES key of 16, 24 or 32 bytes");
    // ECB ciphers each block by itself, so Cipher can send one block and EncryptEach many through
    // the same context; RoundNumber does the chaining between blocks.
    if (context_ == nullptr ||
        EVP_EncryptInit_ex(context_, cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context_, 0) != 1) {
        EVP_CIPHER_CTX_free(context_);
        throw std::runtime_error("AES is not available from libcrypto");
    }
}

Ff1::~Ff1() {
    EVP_CIPHER_CTX_free(context_);
}

void Ff1::Encrypt(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak) {
    Run(numerals, tweak, true);
}

void Ff1::Decrypt(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak) {
    Run(numerals, tweak, false);
}

Ff1::Block Ff1::Cipher(const Block& in) {
    Block out;
    int written = 0;
    if (EVP_EncryptUpdate(context_, out.data(), &written, in.data(), static_cast<int>(in.size())) !=
            1 ||
        written != static_cast<int>(out.size()))
        throw std::runtime_error("AES failed in libcrypto");
    return out;
}

// The zeros make Q a multiple of 16 bytes, as the loop over its blocks needs. With no tweak and a
// half of 4 bytes, 11 zeros, the round and the half make 16; with a tweak of 12 bytes, 15 zeros
// bring it to 32.
std::uint64_t Ff1::RoundNumber(const Block& cipheredP, std::span<const std::uint8_t> tweak,
                               std::size_t bytes, std::size_t digits, int round, std::uint64_t half,
                               std::uint64_t modulus) {
    // Q = T || 0^((-t-b-1) mod 16) || [i] || [NUM(B)]^b, and R = PRF(P || Q): CBC-MAC, its
    // first block's cipher, of P, the same in every round.
    const std::size_t length =
        tweak.size() + (16 - (tweak.size() + bytes + 1) % 16) % 16 + 1 + bytes;
    std::array<std::uint8_t, 64> held{};
    std::vector<std::uint8_t> longer;
    std::uint8_t* q = held.data();
    if (length > held.size()) {
        longer.assign(length, 0);
        q = longer.data();
    }
    std::copy(tweak.begin(), tweak.end(), q);
    std::fill(q + tweak.size(), q + length - bytes - 1, 0);
    q[length - bytes - 1] = static_cast<std::uint8_t>(round);
    // The half goes in big-endian from the last byte back; the test against 8 keeps the shift
    // below 64.
    for (std::size_t i = 0; i < bytes; ++i)
        q[length - 1 - i] = i < 8 ? static_cast<std::uint8_t>(half >> (8 * i)) : 0;
    Block r = cipheredP;
    for (std::size_t at = 0; at < length; at += 16) {
        for (std::size_t i = 0; i < 16; ++i)
            r[i] ^= q[at + i];
        r = Cipher(r);
    }
    // S: the first `digits` bytes of R || CIPH(R ^ [1]^16) || CIPH(R ^ [2]^16) || ...
    if (digits <= r.size())
        return NumberModulo(r.data(), digits, modulus);
    std::vector<std::uint8_t> bytesOfS(r.begin(), r.end());
    for (std::size_t j = 1; bytesOfS.size() < digits; ++j) {
        Block counter = r;
        for (std::size_t k = 0; k < 8; ++k)
            counter[15 - k] ^= static_cast<std::uint8_t>(j >> (8 * k));
        const Block more = Cipher(counter);
        bytesOfS.insert(bytesOfS.end(), more.begin(), more.end());
    }
    return NumberModulo(bytesOfS.data(), digits, modulus);
}

// The shape for the empty tweak is made once per length and stays at its place in shapes_, so
// EncryptEach can hold pointers to several. Another tweak overwrites tweaked_, so that reference
// lasts until the next call with a tweak.
const Ff1::Shape& Ff1::ShapeOf(std::size_t n, std::span<const std::uint8_t> tweak) {
    if (n < 2 || n > MostNumerals)
        throw std::invalid_argument("FF1 takes from 2 to " + std::to_string(MostNumerals) +
                                    " numerals");
    Shape& shape = tweak.empty() ? shapes_[n] : tweaked_;
    if (tweak.empty() && shape.u != 0)
        return shape;
    shape.u = n / 2;
    shape.v = n - shape.u;
    shape.powerU = Power(radix_, shape.u);
    shape.powerV = Power(radix_, shape.v);
    // v is never smaller than u, so its power is the one to test. A nonzero u marks a stored shape
    // as made; left set here, it would let the next call with this length take a shape whose power
    // is 0.
    if (shape.powerV == 0) {
        shape.u = 0;
        throw std::invalid_argument("FF1 takes halves below 2^64");
    }
    // b = ceil(ceil(v * log2(radix)) / 8): the bytes of the largest number of v numerals.
    shape.bytes = (static_cast<std::size_t>(std::bit_width(shape.powerV - 1)) + 7) / 8;
    // The bytes of S to read, at least 4 more than the half has. Five decimal numerals go up to
    // 99999, 17 bits, so bytes is 3 and digits 8; ten numerals take 34 bits, which gives 5 and 12.
    shape.digits = 4 * ((shape.bytes + 3) / 4) + 4;
    // P holds the tweak's length but neither the tweak itself nor the round, so ciphering it once
    // serves all ten rounds.
    const Block p = {1,
                     2,
                     1,
                     static_cast<std::uint8_t>(radix_ >> 16),
                     static_cast<std::uint8_t>(radix_ >> 8),
                     static_cast<std::uint8_t>(radix_),
                     10,
                     static_cast<std::uint8_t>(shape.u),
                     static_cast<std::uint8_t>(n >> 24),
                     static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(n),
                     static_cast<std::uint8_t>(tweak.size() >> 24),
                     static_cast<std::uint8_t>(tweak.size() >> 16),
                     static_cast<std::uint8_t>(tweak.size() >> 8),
                     static_cast<std::uint8_t>(tweak.size())};
    shape.cipheredP = Cipher(p);
    return shape;
}

// The length and the numerals are checked before the rounds and the result is written after them,
// so a refused string is left as it was.
void Ff1::Run(std::span<std::uint16_t> numerals, std::span<const std::uint8_t> tweak,
              bool encrypt) {
    const Shape& shape = ShapeOf(numerals.size(), tweak);
    for (const std::uint16_t numeral : numerals) {
        if (numeral >= radix_)
            throw std::invalid_argument("a numeral beyond the radix");
    }
    std::uint64_t a = Number(numerals.first(shape.u), radix_);
    std::uint64_t b = Number(numerals.subspan(shape.u), radix_);
    // A has u numerals and B v at the start of encryption and at the end of decryption; each
    // round's new half has m numerals, u for even rounds and v for odd ones.
    for (int step = 0; step < 10; ++step) {
        // Decryption takes the rounds from 9 down to 0. A round of encryption moves b unchanged
        // into a, so decryption finds the round function's input in a.
        const int round = encrypt ? step : 9 - step;
        const std::uint64_t modulus = round % 2 == 0 ? shape.powerU : shape.powerV;
        const std::uint64_t y = RoundNumber(shape.cipheredP, tweak, shape.bytes, shape.digits,
                                            round, encrypt ? b : a, modulus);
        if (encrypt) {
            // For 12345 in radix 10, a is 12, b is 345 and the powers are 100 and 1000. If round 0
            // gives y = 90, the new half is (12 + 90) mod 100 = 2, so a becomes 345 and b becomes
            // 2.
            const auto c =
                static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) + y) % modulus);
            a = b;
            b = c;
        } else {
            const std::uint64_t c = (b % modulus + modulus - y) % modulus;
            b = a;
            a = c;
        }
    }
    // Ten rounds swap the halves an even number of times, so a has u numerals again and b has v.
    Numerals(a, radix_, numerals.first(shape.u));
    Numerals(b, radix_, numerals.subspan(shape.u));
}

// Every string is checked before the first round and none is written before the last, so one
// refused string leaves them all unchanged.
void Ff1::EncryptEach(std::span<const std::span<std::uint16_t>> strings) {
    struct Lane {
        const Shape* shape;
        std::uint64_t a, b;
    };
    std::vector<Lane> lanes;
    lanes.reserve(strings.size());
    for (const std::span<std::uint16_t> numerals : strings) {
        const Shape& shape = ShapeOf(numerals.size(), {});
        for (const std::uint16_t numeral : numerals) {
            if (numeral >= radix_)
                throw std::invalid_argument("a numeral beyond the radix");
        }
        // Q is one block and S within R for these shapes (b up to 11 bytes); Run takes others.
        if (shape.bytes > 11)
            throw std::invalid_argument("FF1 side by side takes halves of up to 11 bytes");
        lanes.push_back({&shape, Number(numerals.first(shape.u), radix_),
                         Number(numerals.subspan(shape.u), radix_)});
    }
    std::vector<std::uint8_t> blocks(lanes.size() * 16);
    std::vector<std::uint8_t> ciphered(blocks.size());
    for (int round = 0; round < 10; ++round) {
        // R = CIPH(CIPH(P) ^ Q), Q = 0^(15-b) || [i] || [NUM(B)]^b, for every lane at once.
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            const Shape& shape = *lanes[l].shape;
            std::uint8_t* block = blocks.data() + l * 16;
            std::fill_n(block, 16, 0);
            // With a half of 4 bytes the round goes to byte 11 and the half to bytes 12 to 15, the
            // layout RoundNumber uses for an empty tweak.
            block[15 - shape.bytes] = static_cast<std::uint8_t>(round);
            for (std::size_t i = 0; i < shape.bytes && i < 8; ++i)
                block[15 - i] = static_cast<std::uint8_t>(lanes[l].b >> (8 * i));
            for (std::size_t i = 0; i < 16; ++i)
                block[i] ^= shape.cipheredP[i];
        }
        int written = 0;
        if (!blocks.empty() &&
            (EVP_EncryptUpdate(context_, ciphered.data(), &written, blocks.data(),
                               static_cast<int>(blocks.size())) != 1 ||
             written != static_cast<int>(blocks.size())))
            throw std::runtime_error("AES failed in libcrypto");
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            Lane& lane = lanes[l];
            const Shape& shape = *lane.shape;
            const std::uint64_t modulus = round % 2 == 0 ? shape.powerU : shape.powerV;
            const std::uint64_t y = NumberModulo(ciphered.data() + l * 16, shape.digits, modulus);
            // AddModulo needs lane.a below the modulus: it has u numerals before even rounds and v
            // before odd ones, which matches the power chosen.
            const std::uint64_t c = AddModulo(lane.a, y, modulus);
            lane.a = lane.b;
            lane.b = c;
        }
    }
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        Numerals(lanes[l].a, radix_, strings[l].first(lanes[l].shape->u));
        Numerals(lanes[l].b, radix_, strings[l].subspan(lanes[l].shape->u));
    }
}

} // namespace orvalo
