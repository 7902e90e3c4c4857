#pragma once

// Byte translation through a 256-entry table, whole runs at a time: with AVX-512 VBMI byte
// permutes, AVX2 or SSSE3 byte shuffles where the processor has them (chosen at run time), with
// the plain loop otherwise.
// The plain loop is the reference every vector path must match byte for byte.

#include "CallRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvalo {

enum class TranslatePath { Plain, Ssse3, Avx2, Avx512Vbmi };

// The paths this processor can run, the plain loop first.
[[nodiscard]] std::vector<TranslatePath> AvailableTranslatePaths();
// The fastest of them; the plain loop when ORVALO_TRANSLATE=plain is set in the environment.
[[nodiscard]] TranslatePath BestTranslatePath();

// Replaces each of `count` bytes b by table[b], in place.
void TranslateBytes(std::uint8_t* data, std::size_t count, const TranslationTable& table,
                    TranslatePath path);
void TranslateBytes(std::uint8_t* data, std::size_t count, const TranslationTable& table);

// TranslateBlock over `count` whole blocks at once: the headers and every record byte but
// field 13, which stays as read.
void TranslateBlocks(std::uint8_t* blocks, std::size_t count, ConversionMode mode);

} // namespace orvalo
