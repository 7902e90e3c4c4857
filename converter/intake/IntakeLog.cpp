#include "IntakeLog.h"

#include <cstdio>
#include <ostream>

namespace orvalo {

void IntakeLog::Write(LogPriority priority, const std::string& line) {
    const std::lock_guard lock(mutex_);
    if (journal_)
        stream_ << '<' << static_cast<int>(priority) << '>';
    else
        stream_ << "orvalo: ";
    stream_ << ControlsEscaped(line) << std::endl;
}

std::string ControlsEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
