#pragma once

// The intake's log: one line per event on standard error, each beginning with its priority
// ("<3>", "<6>") when the journal reads the stream, so that it files them as such.

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace orvalo {

enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

class IntakeLog {
public:
    IntakeLog(std::ostream& stream, bool journal)
        : stream_(stream)
        , journal_(journal) {}

    // Writes one line; safe from any thread.
    void Write(LogPriority priority, const std::string& line);

private:
    std::mutex mutex_;
    std::ostream& stream_;
    const bool journal_;
};

// A file name in quotes, its control bytes, quotes and backslashes escaped, so that a name can
// neither break the line nor pass for another.
[[nodiscard]] std::string Quoted(std::string_view name);

// `text` with its control bytes escaped ("\x0a"), so that no text from outside (a reason
// naming a file, the system's words) can break a line or reach a terminal as a command. Every
// line of the log is written so.
[[nodiscard]] std::string ControlsEscaped(std::string_view text);

// Now in UTC to the millisecond: "2026-12-16T13:05:07.250Z".
[[nodiscard]] std::string UtcTimeText();

} // namespace orvalo
