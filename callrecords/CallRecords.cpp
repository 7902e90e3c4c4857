/*
 * Loads the two translation tables, works out a file's block and record counts, and picks and
 * applies the table for a mode. The tables are process-wide and start as zeros, so
 * LoadTranslationTables has to run before a translation that uses them.
 */
#include "CallRecords.h"

#include "Translate.h"
#include "UniqueFd.h"

#include <cerrno>
#include <sys/stat.h>

namespace orvalo {

TranslationTable EbcdicToAscii{};
TranslationTable AsciiToEbcdic{};

namespace {

// Reads straight into `table`: a 100-byte file replaces entries 0 to 99 and leaves 100 to 255
// alone.
void LoadTable(TranslationTable& table, const std::filesystem::path& folder, const char* name) {
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
    std::string failure;
    const platform::UniqueFd file = platform::OpenRegularFile(path.string(), failure);
    if (!file.IsOpen())
        throw FileError(failure);
    // A short file fills only its leading entries; what it lacks stays as it was.
    if (platform::ReadFully(file.Get(), table.data(), table.size()) < 0)
        throw FileError("Cannot read file \"" + path.string() + "\".");
}

} // namespace

TranslationTable ReadTranslationTable(const std::filesystem::path& folder, const char* name) {
    TranslationTable table{};
    LoadTable(table, folder, name);
    return table;
}

void LoadTranslationTables(const std::filesystem::path& folder) {
    LoadTable(EbcdicToAscii, folder, EbcdicToAsciiFileName);
    LoadTable(AsciiToEbcdic, folder, AsciiToEbcdicFileName);
}

FileFacts ReadFileFacts(const std::filesystem::path& path) {
    std::string failure;
    const platform::UniqueFd file = platform::OpenRegularFile(path.string(), failure);
    if (!file.IsOpen())
        throw FileError(failure);
    struct stat info {};
    // Asks the open descriptor, not the path, so the size is that of the very file that was
    // opened.
    if (::fstat(file.Get(), &info) != 0)
        throw FileError("Cannot read file \"" + path.string() + "\".");
    // Only whole blocks count: 5000 bytes make 2 blocks and 68 records, and the last 904 bytes add
    // none.
    return FileFacts::FromSize(static_cast<std::int64_t>(info.st_size));
}

const TranslationTable* TableForMode(ConversionMode mode) {
    switch (mode) {
    case 0:
    case 1:
        return &EbcdicToAscii;
    // 11 is input type 1 with output type 1, from 1 × 10 + 1.
    case 11:
        return &AsciiToEbcdic;
    default:
        return nullptr;
    }
}

void TranslateBlock(CallRecordBlock block, ConversionMode mode) {
    TranslateBlocks(block.bytes.data(), 1, mode);
}

void TranslateRecord(std::span<std::uint8_t, RecordSize> record, const TranslationTable& table) {
    // Covers bytes 0 to 54; bytes 55 to 58 are skipped because a table would change their binary
    // value, and byte 59 follows on its own.
    for (std::size_t i = 0; i < BinaryFieldOffset; ++i)
        record[i] = table[record[i]];
    record[RecordSize - 1] = table[record[RecordSize - 1]];
}

} // namespace orvalo
