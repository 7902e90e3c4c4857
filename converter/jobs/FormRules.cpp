/*
 * Turns an input path and a mode into an output name, and a file's facts into translated texts.
 * Both naming functions go through CutAndExtend and differ just in where the search for the first
 * dot begins.
 */
#include "FormRules.h"

#include "PlainTranslation.h"

namespace orvalo {

namespace {

const char* OutputExtension(ConversionMode mode) {
    switch (mode) {
    case 0:
    case 10:
        return ".txt";
    case 1:
        return ".asc";
    case 11:
        return ".ebs";
    default:
        return nullptr;
    }
}

// `inputPath` cut at its first "." from `from` on, then the mode's extension.
std::optional<std::string> CutAndExtend(std::string_view inputPath, std::size_t from,
                                        ConversionMode mode) {
    const char* extension = OutputExtension(mode);
    // A null extension marks a mode without an output name and must not reach the string
    // concatenation below.
    if (extension == nullptr)
        return std::nullopt;
    return std::string(inputPath.substr(0, inputPath.find('.', from))) + extension;
}

} // namespace

std::optional<std::string> DeriveOutputName(std::string_view inputPath, ConversionMode mode) {
    return CutAndExtend(inputPath, 0, mode);
}

std::optional<std::string> DeriveBatchOutputName(std::string_view inputPath, ConversionMode mode) {
    const std::size_t slash = inputPath.rfind('/');
    // For "in.d/day.1.tt" and mode 1 the slash is at 4, so the search starts at 5, finds the dot
    // at 8 and gives "in.d/day.asc"; DeriveOutputName would cut at 2 and give "in.asc".
    return CutAndExtend(inputPath, slash == std::string_view::npos ? 0 : slash + 1, mode);
}

std::string FileSizeText(const FileFacts& facts) {
    return platform::Tr("FormRules", "Размер: %n байт", nullptr, facts.size);
}

std::string RecordInfoText(const FileFacts& facts) {
    const std::vector<std::string> parts = RecordInfoFacts(facts);
    // Relies on RecordInfoFacts returning two parts, records first.
    return parts[0] + " " + parts[1];
}

std::vector<std::string> RecordInfoFacts(const FileFacts& facts) {
    return {platform::Format(platform::Tr("FormRules", "Записей: %1"),
                             {std::to_string(facts.recordCount)}),
            platform::Format(platform::Tr("FormRules", "Блоков: %1"),
                             {std::to_string(facts.blockCount)})};
}

} // namespace orvalo
