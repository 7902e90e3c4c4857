#pragma once

// The single-byte code pages the viewer shows and types bytes through: 1251 (the Windows
// Cyrillic "ANSI" page) and 866 (the Cyrillic "OEM" page). Plain C++, no Qt.

#include <cstdint>
#include <optional>

namespace platform {

[[nodiscard]] char16_t Cp1251ToUnicode(std::uint8_t byte);
[[nodiscard]] char16_t Cp866ToUnicode(std::uint8_t byte);
// The 1251 byte of a character, when the page has it.
[[nodiscard]] std::optional<std::uint8_t> UnicodeToCp1251(char16_t character);

// One byte in, one byte out, as the platform's OEM/ANSI conversion does.
[[nodiscard]] std::uint8_t OemToAnsi(std::uint8_t byte);
[[nodiscard]] std::uint8_t AnsiToOem(std::uint8_t byte);
// Lower case in code page 1251.
[[nodiscard]] std::uint8_t AnsiLower(std::uint8_t byte);

} // namespace platform
