#pragma once

// The rules of the main window's commands that need no window: how typed numbers are read,
// how the find dialog's input becomes the bytes to look for, and how bytes cross the
// clipboard. Tested on their own.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A number typed into the go-to or step box: optional leading blanks, then an optional sign and
// decimal digits within the signed 32-bit range, or "$" and one to eight hexadecimal digits
// taken as a 32-bit pattern ($FFFFFFFF is −1). A leading "0x" or "0X" counts as "$". Nothing
// may follow the digits. Nothing for any other text.
[[nodiscard]] std::optional<std::int32_t> ReadNumber(const QString& text);
// An offset typed into the go-to box: as ReadNumber, within the signed 64-bit range, with up to
// sixteen hexadecimal digits.
[[nodiscard]] std::optional<std::int64_t> ReadOffset(const QString& text);

// The search text with its mode marker: "t" (case-sensitive) or "T" (ignoring case) in front
// of a text; a code input as it stands.
[[nodiscard]] QString MarkSearchText(const QString& input, bool code, bool caseSensitive);

struct SearchRequest {
    Bytes bytes;
    bool ignoreCase = false;
    bool text = false; // a text search: its bytes go through the OEM translation
    // Of a code with "??": true where any byte matches (its place in `bytes` holds 0). Empty
    // when every byte is given.
    std::vector<bool> any;

    // The pattern as a masked search takes it: nothing where any byte matches.
    [[nodiscard]] std::vector<std::optional<std::uint8_t>> Pattern() const;
};

// What to look for: after "t" or "T" the rest of the text in code page 1251; otherwise
// hexadecimal code, read from the digits alone (lower-cased, everything else dropped, an odd
// count led by "0"). In a code, "??" stands for any byte; a "?" that does not pair with another
// to fill a whole byte makes the code invalid. Nothing when there are no bytes or the code is
// invalid.
[[nodiscard]] std::optional<SearchRequest> ParseSearchText(const QString& searchText);

// A fill pattern: hexadecimal code (pairs of digits, blanks between bytes allowed, nothing
// else), or a text in code page 1251. Nothing when it is empty or not such a code.
[[nodiscard]] std::optional<Bytes> ParseFillPattern(const QString& input, bool code);

// Code page 1251 both ways; characters outside the page become "?".
[[nodiscard]] Bytes ToCp1251(const QString& text);
[[nodiscard]] QString FromCp1251(std::span<const std::uint8_t> bytes);

// The clipboard's own format for bytes copied in the viewer: every byte, zero bytes included.
inline constexpr const char* BytesMimeType = "application/x-bytevis-bytes";

// The plain text other programs see for copied bytes: the bytes read in code page 1251, up to
// the first zero byte.
[[nodiscard]] QString ClipboardText(std::span<const std::uint8_t> bytes);
// The bytes a paste takes from a plain text: up to its first zero character, in code page 1251.
[[nodiscard]] Bytes BytesOfClipboardText(const QString& text);

// Why a file cannot be opened as a document, in the user's words: "Нет такого файла", "Это не
// обычный файл", "Нет прав на чтение", or the system's message; nothing when it can (of any
// size). Looks without opening, so a FIFO never blocks.
[[nodiscard]] std::optional<QString> OpenProblem(const std::filesystem::path& file);

// Why a file could not be written, for the second line of the box that says so: our own words
// for the common causes, the system's message for any other; empty for 0 (no reason known).
[[nodiscard]] QString WriteFailureReason(int error);
