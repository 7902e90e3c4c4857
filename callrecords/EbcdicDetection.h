#pragma once

// Whether a file reads as EBCDIC call records, judged by its first block.

#include "CallRecords.h"

#include <cstdint>
#include <span>

namespace orvalo {

// True when `firstBlock` (the file's first 2048 bytes) reads as EBCDIC call records: of its
// character bytes (the header and every field but 13), at least 90 % are EBCDIC digits,
// capitals or spaces, and more of them are than are ASCII digits, capitals or spaces.
[[nodiscard]] bool LooksLikeEbcdicRecords(std::span<const std::uint8_t, BlockSize> firstBlock);

} // namespace orvalo
