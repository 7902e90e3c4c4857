#pragma once

// Block and record layout of exchange call-record files, the two translation tables and the
// conversion modes. Plain C++: no window system involved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace orvalo {

inline constexpr std::size_t BlockSize = 2048;
inline constexpr std::size_t BlockHeaderSize = 8;
inline constexpr std::size_t RecordSize = 60;
inline constexpr std::size_t RecordsPerBlock = 34;
static_assert(BlockHeaderSize + RecordsPerBlock * RecordSize == BlockSize);

// Field 13: four binary bytes that no translation touches.
inline constexpr std::size_t BinaryFieldOffset = 55;
inline constexpr std::size_t BinaryFieldSize = 4;
inline constexpr int BinaryField = 13;

// Where a field lies in its record.
struct RecordField {
    std::size_t offset;
    std::size_t length;
};

inline constexpr std::size_t FieldCount = 14;
// Fields 1 to 14 of a record, at index 0 to 13.
inline constexpr RecordField RecordFields[FieldCount] = {
    {0, 1},  {1, 3},  {4, 8},  {12, 15}, {27, 4}, {31, 6}, {37, 6},
    {43, 6}, {49, 2}, {51, 2}, {53, 1},  {54, 1}, {55, 4}, {59, 1}};

// One 60-byte call record, viewed in place.
struct CallRecord {
    std::span<const std::uint8_t, RecordSize> bytes;
};

// One 2048-byte block: an 8-byte header and 34 records.
struct CallRecordBlock {
    std::span<std::uint8_t, BlockSize> bytes;

    [[nodiscard]] std::span<std::uint8_t, BlockHeaderSize> Header() const {
        return bytes.first<BlockHeaderSize>();
    }
    [[nodiscard]] CallRecord Record(std::size_t index) const {
        return CallRecord{std::span<const std::uint8_t, RecordSize>(
            bytes.data() + BlockHeaderSize + index * RecordSize, RecordSize)};
    }
};

// Input type × 10 + output type. Only 0, 1, 10 and 11 convert.
using ConversionMode = std::int32_t;

enum InputType : std::int32_t {
    AlcatelEbcdic = 0,
    AlcatelAscii = 1,
    ItaltelUt20 = 2,
    ItaltelGsm = 3
};
enum OutputType : std::int32_t { TextOutput = 0, BinaryOutput = 1 };

[[nodiscard]] constexpr ConversionMode MakeMode(std::int32_t inputType, std::int32_t outputType) {
    return inputType * 10 + outputType;
}
[[nodiscard]] constexpr bool IsConvertingMode(ConversionMode mode) {
    return mode == 0 || mode == 1 || mode == 10 || mode == 11;
}
[[nodiscard]] constexpr bool IsTextMode(ConversionMode mode) {
    return mode == 0 || mode == 10;
}

using TranslationTable = std::array<std::uint8_t, 256>;

// Process-wide tables: all zero until loaded, read-only once a run can start.
extern TranslationTable EbcdicToAscii;
extern TranslationTable AsciiToEbcdic;

inline constexpr const char* EbcdicToAsciiFileName = "ebcdic-ascii";
inline constexpr const char* AsciiToEbcdicFileName = "ascii-ebcdic";

// A file the converter could not open or examine; the message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads EbcdicToAscii, then AsciiToEbcdic, from their files in `folder` (empty: the current
// working directory). A short file fills only its leading entries. Throws FileError naming the
// first file that cannot be opened or is not a regular file; tables not reached keep their
// entries.
void LoadTranslationTables(const std::filesystem::path& folder = {});

// The table in the file `name` of `folder`, read as LoadTranslationTables reads it into a table
// of zeros, without touching the process-wide tables. Throws FileError.
[[nodiscard]] TranslationTable ReadTranslationTable(const std::filesystem::path& folder,
                                                    const char* name);

// Size, block count and record count of an input file, in 64-bit arithmetic so that files past
// 2 GiB show their true figures.
struct FileFacts {
    std::int64_t size = 0;
    std::int64_t blockCount = 0;
    std::int64_t recordCount = 0;

    [[nodiscard]] static constexpr FileFacts FromSize(std::int64_t size) {
        const std::int64_t blocks = size / static_cast<std::int64_t>(BlockSize);
        return {size, blocks, blocks * static_cast<std::int64_t>(RecordsPerBlock)};
    }
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// Throws FileError when the file cannot be opened or is not a regular file.
[[nodiscard]] FileFacts ReadFileFacts(const std::filesystem::path& path);

// The table a mode translates with; null for mode 10 and every non-converting mode.
[[nodiscard]] const TranslationTable* TableForMode(ConversionMode mode);

// Translates the header and every record byte except field 13, in place.
void TranslateBlock(CallRecordBlock block, ConversionMode mode);

// The same for one record: every byte but field 13 through `table`.
void TranslateRecord(std::span<std::uint8_t, RecordSize> record, const TranslationTable& table);

} // namespace orvalo
