#pragma once

// Bytes as the views beside the grid show them: as text in code page 1251, a control byte as
// ".", or as hexadecimal pairs.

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

// "4D 5A 00": each byte as two upper-case digits, a blank between them.
inline QString HexText(const std::uint8_t* bytes, std::size_t count) {
    QString text;
    text.reserve(static_cast<qsizetype>(count * 3));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// An offset in the lists beside the grid, in the grid's notation: "0x00000010" as the grid writes
// hexadecimal (so that it never reads as ten), or "16".
inline QString OffsetText(std::int64_t offset, bool hexadecimal) {
    return hexadecimal ? QStringLiteral("0x") +
                             QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper()
                       : QString::number(offset);
}
