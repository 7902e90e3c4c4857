#pragma once

// Rules of the converter window that do not need a window: output naming and the texts it
// shows. Shared with the batch mode, so both name and report things the same way.

#include "CallRecords.h"
#include "PlainTranslation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

// Everything before the first "." of the whole path (or the whole path when it has none),
// then ".txt" for the text modes, ".asc" for mode 1, ".ebs" for mode 11; nothing for a mode
// that does not convert.
[[nodiscard]] std::optional<std::string> DeriveOutputName(std::string_view inputPath,
                                                          ConversionMode mode);

// The same for the command line, where nobody sees the name before the run: the part before the
// first "." of the file's own name, in the input's folder (a "." in a folder name never cuts).
[[nodiscard]] std::optional<std::string> DeriveBatchOutputName(std::string_view inputPath,
                                                               ConversionMode mode);

// "Размер: 5000 байт"
[[nodiscard]] std::string FileSizeText(const FileFacts& facts);
// "Записей: 68 Блоков: 2"
[[nodiscard]] std::string RecordInfoText(const FileFacts& facts);
// The facts of RecordInfoText one by one: "Записей: 68", "Блоков: 2".
[[nodiscard]] std::vector<std::string> RecordInfoFacts(const FileFacts& facts);

inline constexpr const char* ApplicationTitle = "Orvalo v.1.0.1";
inline constexpr const char* ApplicationVersion = "1.0.1";
// The program's name as users know it: the caption of its boxes and its window class (the
// desktop entry's StartupWMClass).
inline constexpr const char* ApplicationName = "Orvalo";

// Source texts: shown through platform::Tr("FormRules", …).
inline constexpr const char* EndOfRunHeading =
    QT_TRANSLATE_NOOP("FormRules", "Завершение преобразования !");
inline constexpr const char* RunFailedText =
    QT_TRANSLATE_NOOP("FormRules", "Возникла ошибка или отказ от преобразования !");
inline constexpr const char* RunSucceededText =
    QT_TRANSLATE_NOOP("FormRules", "Ошибок при преобразовании не обнаружено !");

} // namespace orvalo
