/*
 * Turns text typed into dialogs into numbers, search patterns and fill bytes, and file errors into
 * words for the user. The functions keep no state, and input that yields no usable value comes
 * back as an empty optional. Search text travels in two steps: MarkSearchText() puts a letter
 * before plain text, and ParseSearchText() reads that letter to tell text from hexadecimal code.
 * Text becomes bytes through ToCp1251() in the search, fill and clipboard paths alike.
 */
#include "CommandRules.h"

#include "CodePages.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

namespace {

// A number of `digits` hexadecimal digits at most, "$" or "0x" before them, taken as the bit
// pattern of a signed number that wide; else a decimal number that fits it.
std::optional<std::int64_t> ReadSigned(const QString& typed, int hexDigits, std::int64_t max) {
    QString text = typed;
    // Both prefixes become "$" so that one branch reads them. "0x" counts only at the very start,
    // while "$" may follow spaces.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.replace(0, 2, QLatin1Char('$'));
    qsizetype at = 0;
    while (at < text.size() && text[at] == QLatin1Char(' '))
        ++at;
    if (at < text.size() && text[at] == QLatin1Char('$')) {
        const qsizetype digits = text.size() - at - 1;
        // The limit on digits also keeps the pattern from overflowing its 64 bits. Leading zeros
        // count as digits.
        if (digits < 1 || digits > hexDigits)
            return std::nullopt;
        std::uint64_t pattern = 0;
        for (++at; at < text.size(); ++at) {
            const int digit = HexDigit(text[at].unicode());
            if (digit < 0)
                return std::nullopt;
            pattern = pattern * 16 + static_cast<std::uint64_t>(digit);
        }
        // The narrowing to 32 bits brings out the sign: "$FFFFFFFF" gives -1 and "$7FFFFFFF" gives
        // 2147483647. Without it the first would be 4294967295.
        if (hexDigits == 8)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
        return static_cast<std::int64_t>(pattern);
    }
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto limit = static_cast<std::uint64_t>(max) + 1; // the magnitude of the minimum
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const std::uint64_t digit = c - u'0';
        // Tested before multiplying, so value cannot overflow. For 32 bits limit is 2147483648:
        // after 214748364 a digit 8 still passes, as (limit - 8) / 10 is 214748364, but a 9 gives
        // 214748363 and is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // The magnitude one above the maximum is valid only with a minus sign.
    if (!negative && value == limit)
        return std::nullopt;
    // Negated while unsigned, because the minimum's magnitude has no positive signed counterpart.
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

} // namespace

std::optional<std::int32_t> ReadNumber(const QString& typed) {
    const std::optional<std::int64_t> value =
        ReadSigned(typed, 8, std::numeric_limits<std::int32_t>::max());
    if (!value)
        return std::nullopt;
    // Loses nothing, as both branches of ReadSigned() stay within 32 bits when called with 8
    // digits.
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> ReadOffset(const QString& typed) {
    return ReadSigned(typed, 16, std::numeric_limits<std::int64_t>::max());
}

QString MarkSearchText(const QString& input, bool code, bool caseSensitive) {
    if (code)
        return input;
    // Without the letter, text such as "abc" would be read back as hexadecimal digits. The
    // letter's case carries the choice about case.
    return (caseSensitive ? QStringLiteral("t") : QStringLiteral("T")) + input;
}

std::optional<SearchRequest> ParseSearchText(const QString& searchText) {
    if (searchText.isEmpty())
        return std::nullopt;
    SearchRequest request;
    const QChar marker = searchText[0];
    if (marker == QLatin1Char('t') || marker == QLatin1Char('T')) {
        request.bytes = ToCp1251(searchText.mid(1));
        request.ignoreCase = marker == QLatin1Char('T');
        request.text = true;
    } else {
        std::string digits;
        for (const std::uint8_t b : ToCp1251(searchText)) {
            const auto c = static_cast<char>(platform::AnsiLower(b));
            // Other characters are skipped, not refused, so "4D 5A" and "4D-5A" both give 4d5a.
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '?')
                digits += c;
        }
        // An odd count is filled up at the front: "abc" becomes the bytes 0A BC.
        if (digits.size() % 2 != 0)
            digits.insert(digits.begin(), '0');
        const auto value = [](char c) {
            return c <= '9' ? c - '0' : c - 'a' + 10;
        };
        const bool wild = digits.find('?') != std::string::npos;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const bool any = digits[i] == '?';
            if (any != (digits[i + 1] == '?'))
                return std::nullopt; // half a byte cannot be left open
            // The 0 of an open byte only holds its place; the matching entry in any marks it as
            // open.
            request.bytes.push_back(
                any ? 0 : static_cast<std::uint8_t>(value(digits[i]) * 16 + value(digits[i + 1])));
            if (wild)
                request.any.push_back(any);
        }
    }
    if (request.bytes.empty())
        return std::nullopt;
    return request;
}

std::vector<std::optional<std::uint8_t>> SearchRequest::Pattern() const {
    std::vector<std::optional<std::uint8_t>> pattern(bytes.begin(), bytes.end());
    // any is either empty, which leaves every byte fixed, or as long as bytes, so the index fits
    // both.
    for (std::size_t i = 0; i < any.size(); ++i) {
        if (any[i])
            pattern[i].reset();
    }
    return pattern;
}

std::optional<Bytes> ParseFillPattern(const QString& input, bool code) {
    if (!code) {
        Bytes bytes = ToCp1251(input);
        return bytes.empty() ? std::nullopt : std::optional(std::move(bytes));
    }
    Bytes bytes;
    // Unlike in search text, a half byte is refused here and not filled up: spaces may separate
    // bytes but not split one, so "4D 5A" passes and "4 D" or "4D5" does not.
    int high = -1; // the first digit of a byte begun
    for (const QChar c : input) {
        if (c == QLatin1Char(' ')) {
            if (high >= 0)
                return std::nullopt;
            continue;
        }
        // isDigit() also accepts digits of other scripts, whose codes minus '0' would not be their
        // values, hence the ASCII test.
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                          : c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0 || bytes.empty())
        return std::nullopt;
    return bytes;
}

Bytes ToCp1251(const QString& text) {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // Each UTF-16 unit gives exactly one byte, with '?' for one the code page lacks, so positions
    // in text and bytes agree.
    for (const QChar c : text)
        bytes.push_back(platform::UnicodeToCp1251(c.unicode()).value_or('?'));
    return bytes;
}

QString FromCp1251(std::span<const std::uint8_t> bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const std::uint8_t b : bytes)
        text += QChar(platform::Cp1251ToUnicode(b));
    return text;
}

QString ClipboardText(std::span<const std::uint8_t> bytes) {
    // Text ends at the first zero byte: 41 00 42 gives "A". Without a zero, find() returns the end
    // and all bytes are used.
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return FromCp1251({bytes.begin(), zero});
}

Bytes BytesOfClipboardText(const QString& text) {
    const qsizetype zero = text.indexOf(QChar(0));
    return ToCp1251(zero < 0 ? text : text.left(zero));
}

std::optional<QString> OpenProblem(const std::filesystem::path& file) {
    struct stat info {};
    // stat() follows links, so a link to a regular file is accepted.
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QCoreApplication::translate("CommandRules", "Нет такого файла");
        if (errno == EACCES)
            return QCoreApplication::translate("CommandRules", "Нет прав на чтение");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // Refused before any attempt to open it, since opening a pipe, for one, can wait for a writer.
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("CommandRules", "Это не обычный файл");
    if (::access(file.c_str(), R_OK) != 0)
        return errno == EACCES ? QCoreApplication::translate("CommandRules", "Нет прав на чтение")
                               : QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

QString WriteFailureReason(int error) {
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
        return QCoreApplication::translate("CommandRules", "Нет места на устройстве");
    case EROFS:
        return QCoreApplication::translate("CommandRules", "Файловая система только для чтения");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("CommandRules", "Нет прав на запись");
    case EDQUOT:
        return QCoreApplication::translate("CommandRules", "Превышена квота");
    case EIO:
        return QCoreApplication::translate("CommandRules", "Ошибка ввода-вывода");
    case EEXIST:
        return QCoreApplication::translate("CommandRules", "Файл с таким именем уже есть");
    case ELOOP:
        return QCoreApplication::translate("CommandRules", "На месте файла стоит ссылка");
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("CommandRules", "Нет такого файла или папки");
    case EISDIR:
        return QCoreApplication::translate("CommandRules", "Это папка");
    case ENAMETOOLONG:
        return QCoreApplication::translate("CommandRules", "Слишком длинное имя");
    case EFBIG:
        return QCoreApplication::translate("CommandRules", "Файл слишком велик");
    case ETXTBSY:
    case EBUSY:
        return QCoreApplication::translate("CommandRules", "Файл занят");
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate("CommandRules", "Открыто слишком много файлов");
    case ENOMEM:
        return QCoreApplication::translate("CommandRules", "Не хватает памяти");
    default:
        // The system's own message is in the locale's encoding, not necessarily UTF-8.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
