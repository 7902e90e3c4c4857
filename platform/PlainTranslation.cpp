#include "PlainTranslation.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<TextTranslator> installed{nullptr};

void Replace(std::string& text, const std::string& marker, const std::string& value) {
    if (const std::size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), value);
}

} // namespace

void SetTextTranslator(TextTranslator translator) {
    installed.store(translator, std::memory_order_release);
}

std::string Tr(const char* context, const char* source) {
    const TextTranslator translator = installed.load(std::memory_order_acquire);
    return translator != nullptr ? translator(context, source) : std::string(source);
}

std::string Arg(std::string text, const std::string& first) {
    Replace(text, "%1", first);
    return text;
}

std::string Arg(std::string text, const std::string& first, const std::string& second) {
    Replace(text, "%1", first);
    Replace(text, "%2", second);
    return text;
}

} // namespace platform
