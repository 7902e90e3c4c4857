#include "PlainTranslation.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<TextTranslator> installed{nullptr};

} // namespace

void SetTextTranslator(TextTranslator translator) {
    installed.store(translator, std::memory_order_release);
}

std::string Tr(const char* context, const char* source) {
    const TextTranslator translator = installed.load(std::memory_order_acquire);
    return translator != nullptr ? translator(context, source) : std::string(source);
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    text.reserve(pattern.size() + 16 * arguments.size());
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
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
