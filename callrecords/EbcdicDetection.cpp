/*
 * Counts the character bytes of the first block that fall in the EBCDIC and in the ASCII set, and
 * decides from the two counts.
 */
#include "EbcdicDetection.h"

namespace orvalo {

namespace {

// EBCDIC capitals lie in three runs, A to I, J to R and S to Z, with other codes between them, so
// one range would take too much.
bool IsEbcdicDigitCapitalOrSpace(std::uint8_t b) {
    return (b >= 0xF0 && b <= 0xF9) || (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) ||
           (b >= 0xE2 && b <= 0xE9) || b == 0x40;
}

bool IsAsciiDigitCapitalOrSpace(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == ' ';
}

} // namespace

bool LooksLikeEbcdicRecords(std::span<const std::uint8_t, BlockSize> firstBlock) {
    std::size_t total = 0;
    std::size_t ebcdic = 0;
    std::size_t ascii = 0;
    const auto count = [&](std::uint8_t b) {
        ++total;
        ebcdic += IsEbcdicDigitCapitalOrSpace(b);
        ascii += IsAsciiDigitCapitalOrSpace(b);
    };
    for (std::size_t i = 0; i < BlockHeaderSize; ++i)
        count(firstBlock[i]);
    for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
        const std::uint8_t* record = firstBlock.data() + BlockHeaderSize + r * RecordSize;
        for (std::size_t i = 0; i < RecordSize; ++i) {
            if (i < BinaryFieldOffset || i >= BinaryFieldOffset + BinaryFieldSize)
                count(record[i]);
        }
    }
    // Multiplied out to stay in whole numbers: of 1000 bytes counted, 900 pass and 899 do not.
    return ebcdic * 10 >= total * 9 && ebcdic > ascii;
}

} // namespace orvalo
