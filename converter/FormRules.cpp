/*
 * Derives an output file's name from its input path and mode, and builds the two Russian texts
 * that state a file's size, records and blocks.
 */
#include "FormRules.h"

namespace orvalo {

std::optional<std::string> DeriveOutputName(std::string_view inputPath, ConversionMode mode) {
    const char* extension = nullptr;
    switch (mode) {
    case 0:
    case 10:
        extension = ".txt";
        break;
    case 1:
        extension = ".asc";
        break;
    case 11:
        extension = ".ebs";
        break;
    default:
        return std::nullopt;
    }
    // The cut falls at the first dot: "day.01.cdr" in mode 1 gives "day.asc". A path without a dot
    // is kept whole.
    const std::string_view base = inputPath.substr(0, inputPath.find('.'));
    return std::string(base) + extension;
}

std::string FileSizeText(const FileFacts& facts) {
    return "Размер: " + std::to_string(facts.size) + " байт";
}

std::string RecordInfoText(const FileFacts& facts) {
    return "Записей: " + std::to_string(facts.recordCount) +
           " Блоков: " + std::to_string(facts.blockCount);
}

} // namespace orvalo
