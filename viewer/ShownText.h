#pragma once

// Text of a record as the record views show it: code page 1251, a control byte as ".".

#include "CodePages.h"

#include <QString>
#include <cstdint>
#include <string_view>

inline QString ShownText(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        text += b < 0x20 ? QChar('.') : QChar(platform::Cp1251ToUnicode(b));
    }
    return text;
}

inline QString ShownText(const std::uint8_t* bytes, std::size_t count) {
    return ShownText(std::string_view(reinterpret_cast<const char*>(bytes), count));
}
