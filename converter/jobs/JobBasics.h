#pragma once

// What every job of the converter shares, whichever front runs it (the window, the command line,
// the intake, the Python module): the exit statuses, the name of the standard streams, and how
// many files are worked on at once.

#include <cstddef>
#include <string>

namespace orvalo {

// The exit statuses of the jobs, as the command line returns them.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// "-" as the input or the output: standard input or output.
inline constexpr const char* StandardStream = "-";

// Files a job may hold open at once: a conversion its input, its output, and what naming the
// output takes; a check or a database input its input.
inline constexpr std::size_t ConversionDescriptors = 4;
inline constexpr std::size_t ReadingDescriptors = 2;

// The most memory a conversion takes, whatever its file: its reads, the lines it formats and
// the writes it has in hand.
inline constexpr std::size_t ConversionMemory = std::size_t{8} << 20;

// As many jobs as asked for (`asked`; 0: one per processor the process may use), no more than
// there are files, and no more than the files the process may open, its address space and the
// memory free allow, so that no file fails for want of them: each job needs `descriptorsPerJob`
// descriptors and, at worst, `bytesPerJob` bytes besides its thread's own.
[[nodiscard]] unsigned JobCount(unsigned asked, std::size_t files, std::size_t descriptorsPerJob,
                                std::size_t bytesPerJob = 0);

// The reason of a file that failed for want of memory, in the language of the reports.
[[nodiscard]] std::string OutOfMemoryText();

} // namespace orvalo
