/*
 * Turns events into single log lines. Write holds one mutex from prefix to flush, so lines from
 * several threads do not mix. Quoted is for callers that put a name into a line; its result holds
 * no control bytes, so the escaping in Write leaves it as it is.
 */
#include "IntakeLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace orvalo {

void IntakeLog::Write(LogPriority priority, const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (journal_) {
        stream_ << '<' << static_cast<int>(priority) << '>';
    } else {
        // The journal keeps its own times; elsewhere each line carries its own.
        stream_ << UtcTimeText() << " orvalo: ";
    }
    stream_ << ControlsEscaped(line) << std::endl;
}

std::string UtcTimeText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The part of a second that time_t cannot hold: 1234007 ms gives 7, printed as ".007Z".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::string ControlsEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned: where char is signed, the bytes of UTF-8 letters would be negative
        // and count as below 0x20.
        if (byte < 0x20 || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string Quoted(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a name holding the four characters \x0a differs from
        // one holding a newline.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

} // namespace orvalo
