/*
 * Keeps one translator function in an atomic pointer and sends text lookups through it, falling
 * back to the source text while the pointer is null. Counted texts also get their number filled
 * in. Format fills numbered places and uses no translator.
 */
#include "PlainTranslation.h"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<TextTranslator> installed{nullptr};

} // namespace

void SetTextTranslator(TextTranslator translator) {
    installed.store(translator, std::memory_order_release);
}

std::string Tr(const char* context, const char* source) {
    const TextTranslator translator = installed.load(std::memory_order_acquire);
    return translator != nullptr ? translator(context, source, -1) : std::string(source);
}

// A form of -1 would mean no count, so n = -1 goes to the translator as 1000001; 2000005 goes as
// 1000005, ending in the same digits. The text still shows the full n.
std::string Tr(const char* context, const char* source, const char*, long long n) {
    // The form depends on the last digits (Russian) or on the count being one (English): a
    // count past an int keeps its last six digits and stays past one.
    const int form = n >= 0 && n <= 1000000 ? static_cast<int>(n)
                                            : static_cast<int>(std::llabs(n) % 1000000 + 1000000);
    const TextTranslator translator = installed.load(std::memory_order_acquire);
    std::string text = translator != nullptr ? translator(context, source, form) : source;
    const std::string number = std::to_string(n);
    for (std::size_t at; (at = text.find("%n")) != std::string::npos;)
        text.replace(at, 2, number);
    return text;
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    text.reserve(pattern.size() + 16 * arguments.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        // One digit is read: "%12" is argument 1 followed by "2". A place without an argument, and
        // "%0", stay in the text as written.
        if (c == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
            pattern[at + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[at + 1] - '1');
            if (index < arguments.size()) {
                text += *(arguments.begin() + index);
                ++at;
                continue;
            }
        }
        text += c;
    }
    return text;
}

} // namespace platform
