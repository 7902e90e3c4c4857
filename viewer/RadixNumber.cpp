/*
 * Converts between digit strings and 32-bit values and judges edits before they happen. Each
 * Can... check and IsValidChar builds the text the operation would leave, from the parts around
 * the selection, and passes it to IsValidText, which tests the digits and, if asked, the range.
 */
#include "RadixNumber.h"

#include <algorithm>

namespace radix {

namespace {

constexpr std::size_t MaxText = 255;

// Does not check its input: 'A' is 65, less 55 gives 10.
int DigitValue(char c) {
    const int code = static_cast<unsigned char>(c);
    return code - 48 >= 0 && code - 48 <= 10 ? code - 48 : code - 55;
}

bool IsDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

int Radix(TEditBase base) {
    switch (base) {
    case ebHex:
        return 16;
    case ebDec:
        return 10;
    case ebOct:
        return 8;
    case ebBin:
        return 2;
    }
    return 16;
}

// For "1F" in base 16: 1, then 1 * 16 + 15 = 31.
std::int32_t TextToValue(const std::string& text, TEditBase base) {
    // Unsigned arithmetic wraps as the signed 32-bit reading does, without undefined behaviour.
    std::uint32_t result = 0;
    const auto radix = static_cast<std::uint32_t>(Radix(base));
    for (const char c : text)
        result = result * radix + static_cast<std::uint32_t>(DigitValue(c));
    return static_cast<std::int32_t>(result);
}

// Builds the text from the last digit: 31 in base 16 leaves 15, and '0' + 15 is 63, moved by 7 to
// 'F'; then 1 gives "1F". The loop runs at least once, so 0 becomes "0".
std::string ValueToText(std::int32_t value, TEditBase base) {
    const int radix = Radix(base);
    std::string text;
    do {
        const int r = value % radix;
        char digit = static_cast<char>('0' + r);
        if (digit > '9')
            digit = static_cast<char>(digit + 7);
        text.insert(text.begin(), digit);
        value /= radix;
    } while (value != 0);
    return text;
}

// The clamp keeps a caret outside the text within its ends.
std::string Before(const EditState& state) {
    return state.text.substr(0, static_cast<std::size_t>(std::clamp(
                                    state.selStart, 0, static_cast<int>(state.text.size()))));
}

// A start past the end gives "", where substr would throw.
std::string After(const EditState& state) {
    const auto from = static_cast<std::size_t>(std::max(state.selStart + state.selLength, 0));
    return from >= state.text.size() ? std::string() : state.text.substr(from, MaxText);
}

// Negative values become 0 even without validation.
std::int32_t RadixRules::ClampValue(std::int32_t value) const {
    if (value < 0)
        value = 0;
    if (validate) {
        if (value < minValue)
            return minValue;
        if (value > maxValue)
            return maxValue;
    }
    return value;
}

// Empty text passes the digit test and counts as 0, so with validation it fails if minValue is 1.
bool RadixRules::IsValidText(const std::string& text) const {
    const int radix = Radix(base);
    for (const char c : text) {
        if (!IsDigit(c) || DigitValue(c) >= radix)
            return false;
    }
    if (validate) {
        const std::int32_t value = TextToValue(text, base);
        return value >= minValue && value <= maxValue;
    }
    return true;
}

// Backspace without a selection drops the character before the caret: "12F" with the caret at 2 is
// judged as "1F". At the start nothing is removed, and the text is judged as it stands.
bool RadixRules::IsValidChar(char key, const EditState& state) const {
    if (key == 8) {
        if (state.selLength == 0) {
            if (state.selStart <= 0)
                return IsValidText(state.text);
            const auto start = static_cast<std::size_t>(
                std::min<int>(state.selStart, static_cast<int>(state.text.size())));
            return IsValidText(state.text.substr(0, start - 1) + state.text.substr(start));
        }
        return IsValidText(Before(state) + After(state));
    }
    if (!IsDigit(key))
        return false;
    return IsValidText(Before(state) + key + After(state));
}

bool RadixRules::CanCut(const EditState& state) const {
    return IsValidText(Before(state) + After(state));
}

// Without a selection the character after the caret goes; at the end of the text nothing does.
bool RadixRules::CanDelete(const EditState& state) const {
    if (state.selLength == 0) {
        const auto start = static_cast<std::size_t>(
            std::clamp(state.selStart, 0, static_cast<int>(state.text.size())));
        const std::string rest =
            start + 1 <= state.text.size() ? state.text.substr(start + 1) : std::string();
        return IsValidText(state.text.substr(0, start) + rest);
    }
    return IsValidText(Before(state) + After(state));
}

bool RadixRules::CanPaste(const EditState& state,
                          const std::optional<std::string>& clipboard) const {
    if (!clipboard)
        return true; // nothing to paste: the text stays as it is
    return IsValidText(Before(state) + *clipboard + After(state));
}

} // namespace radix
