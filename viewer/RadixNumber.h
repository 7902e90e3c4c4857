#pragma once

// The number logic of the radix edit, on plain strings: reading and writing a non-negative whole
// number in base 16, 10, 8 or 2 with 32-bit wrapping, the range check, and whether a keystroke or
// clipboard operation leaves a valid text. No Qt.

#include <cstdint>
#include <optional>
#include <string>

enum TEditBase { ebHex, ebDec, ebOct, ebBin };

namespace radix {

[[nodiscard]] int Radix(TEditBase base);

// Digits "0"–"9", "A"–"F" read left to right in wrapping signed 32-bit arithmetic; "" is 0.
[[nodiscard]] std::int32_t TextToValue(const std::string& text, TEditBase base);
// Digits of a value of 0 or above, upper case, no leading zeros.
[[nodiscard]] std::string ValueToText(std::int32_t value, TEditBase base);

// The text, caret and selection an operation is judged on.
struct EditState {
    std::string text;
    int selStart = 0;  // characters before the selection
    int selLength = 0; // 0: nothing selected, the caret at selStart
};

struct RadixRules {
    TEditBase base = ebHex;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 0;
    bool validate = false;

    [[nodiscard]] std::int32_t ClampValue(std::int32_t value) const;
    [[nodiscard]] bool IsValidText(const std::string& text) const;
    // The character (8 for Backspace) would leave a valid text.
    [[nodiscard]] bool IsValidChar(char key, const EditState& state) const;
    [[nodiscard]] bool CanCut(const EditState& state) const;
    [[nodiscard]] bool CanDelete(const EditState& state) const;
    // `clipboard`: the clipboard's text, none when it holds no text.
    [[nodiscard]] bool CanPaste(const EditState& state,
                                const std::optional<std::string>& clipboard) const;
    [[nodiscard]] static bool CanCopy() { return true; }
};

// The text before the selection and after it (at most 255 characters).
[[nodiscard]] std::string Before(const EditState& state);
[[nodiscard]] std::string After(const EditState& state);

} // namespace radix
