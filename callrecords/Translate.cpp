/*
 * Replaces bytes in place through a 256-entry table, with a plain loop and three vector versions.
 * Each vector version takes the whole vectors that fit and hands the rest to the next narrower
 * one, down to the plain loop. Calls that name no path use one choice made at the first such call.
 * The block entry point saves field 13 of the records around the translation, because that field
 * must keep its bytes.
 */
#include "Translate.h"

#include <cstdlib>
#include <cstring>
#include <immintrin.h>

namespace orvalo {

namespace {

void TranslatePlain(std::uint8_t* data, std::size_t count, const TranslationTable& table) {
    const std::uint8_t* map = table.data();
    for (std::size_t i = 0; i < count; ++i)
        data[i] = map[data[i]];
}

// The table as sixteen rows of sixteen bytes. A byte x takes row x >> 4 at column x & 15:
// XOR with the row's number times 16 leaves x & 15 exactly where the row is x's; adding 0x70
// with saturation keeps those below 0x80 (a shuffle index) and sends every other to 0x80 and
// above, where the shuffle gives 0. The sixteen results are ORed.

__attribute__((target("ssse3"))) void TranslateSsse3(std::uint8_t* data, std::size_t count,
                                                     const TranslationTable& table) {
    __m128i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * r));
    // The sum must saturate: for x = 0x95 and row 0, 0x95 + 0x70 would wrap to 0x05 and pick a
    // wrong entry, while 0xFF gives 0.
    const __m128i bias = _mm_set1_epi8(0x70);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i result = _mm_setzero_si128();
        for (int r = 0; r < 16; ++r) {
            // For x = 0x41, row 4 gives 0x01 + 0x70 = 0x71, whose low four bits pick column 1; row
            // 5 gives 0x11 + 0x70 = 0x81 and adds nothing.
            const __m128i index =
                _mm_adds_epu8(_mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(r << 4))), bias);
            result = _mm_or_si128(result, _mm_shuffle_epi8(rows[r], index));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), result);
    }
    TranslatePlain(data + i, count - i, table);
}

__attribute__((target("avx2"))) void TranslateAvx2(std::uint8_t* data, std::size_t count,
                                                   const TranslationTable& table) {
    __m256i rows[16];
    // The 256-bit shuffle looks up within each 128-bit half on its own, so both halves need a copy
    // of the row.
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * r)));
    const __m256i bias = _mm256_set1_epi8(0x70);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i result = _mm256_setzero_si256();
        for (int r = 0; r < 16; ++r) {
            const __m256i index = _mm256_adds_epu8(
                _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(r << 4))), bias);
            result = _mm256_or_si256(result, _mm256_shuffle_epi8(rows[r], index));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), result);
    }
    TranslateSsse3(data + i, count - i, table);
}

// Two permutes of 128-entry halves, chosen by each byte's top bit: three instructions for 64
// bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
TranslateAvx512(std::uint8_t* data, std::size_t count, const TranslationTable& table) {
    const __m512i t0 = _mm512_loadu_si512(table.data());
    const __m512i t1 = _mm512_loadu_si512(table.data() + 64);
    const __m512i t2 = _mm512_loadu_si512(table.data() + 128);
    const __m512i t3 = _mm512_loadu_si512(table.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_loadu_si512(data + i);
        // The permute uses only the low seven bits of an index: x = 0xC5 yields entry 0x45 in low
        // and entry 0xC5 in high, and its top bit then selects high.
        const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_storeu_si512(data + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
    }
    // Of 100 bytes, 64 are done above, 32 in the AVX2 loop and the last 4 in the plain loop.
    TranslateAvx2(data + i, count - i, table);
}

} // namespace

// The order is by growing vector width, because BestTranslatePath takes the last entry; the plain
// loop keeps the list from being empty.
std::vector<TranslatePath> AvailableTranslatePaths() {
    std::vector<TranslatePath> paths{TranslatePath::Plain};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        paths.push_back(TranslatePath::Ssse3);
    if (__builtin_cpu_supports("avx2"))
        paths.push_back(TranslatePath::Avx2);
    // AVX2 is asked for as well because TranslateAvx512 hands its tail to TranslateAvx2.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        paths.push_back(TranslatePath::Avx512Vbmi);
    return paths;
}

TranslatePath BestTranslatePath() {
    // Settled at the first call and kept, so a later change of the environment has no effect;
    // values other than "plain" are ignored.
    static const TranslatePath best = [] {
        const char* forced = std::getenv("ORVALO_TRANSLATE");
        if (forced != nullptr && std::strcmp(forced, "plain") == 0)
            return TranslatePath::Plain;
        return AvailableTranslatePaths().back();
    }();
    return best;
}

// The caller must pass a path that AvailableTranslatePaths lists; another could stop the program
// on an unknown instruction.
void TranslateBytes(std::uint8_t* data, std::size_t count, const TranslationTable& table,
                    TranslatePath path) {
    switch (path) {
    case TranslatePath::Avx512Vbmi:
        TranslateAvx512(data, count, table);
        return;
    case TranslatePath::Avx2:
        TranslateAvx2(data, count, table);
        return;
    case TranslatePath::Ssse3:
        TranslateSsse3(data, count, table);
        return;
    case TranslatePath::Plain:
        TranslatePlain(data, count, table);
        return;
    }
}

void TranslateBytes(std::uint8_t* data, std::size_t count, const TranslationTable& table) {
    TranslateBytes(data, count, table, BestTranslatePath());
}

void TranslateBlocks(std::uint8_t* blocks, std::size_t count, ConversionMode mode) {
    const TranslationTable* table = TableForMode(mode);
    // A mode without a table leaves the blocks as they are.
    if (table == nullptr || count == 0)
        return;
    // Field 13 of every record is put aside, the whole run translated, and field 13 put back.
    constexpr std::size_t Kept = RecordsPerBlock * BinaryFieldSize;
    // Holds field 13 for one block and is reused for the next, so its size does not depend on
    // count.
    std::uint8_t binary[Kept];
    for (std::size_t b = 0; b < count; ++b) {
        std::uint8_t* block = blocks + b * BlockSize;
        for (std::size_t r = 0; r < RecordsPerBlock; ++r)
            std::memcpy(binary + r * BinaryFieldSize,
                        block + BlockHeaderSize + r * RecordSize + BinaryFieldOffset,
                        BinaryFieldSize);
        TranslateBytes(block, BlockSize, *table);
        for (std::size_t r = 0; r < RecordsPerBlock; ++r)
            std::memcpy(block + BlockHeaderSize + r * RecordSize + BinaryFieldOffset,
                        binary + r * BinaryFieldSize, BinaryFieldSize);
    }
}

} // namespace orvalo
