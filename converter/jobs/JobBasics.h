#pragma once

// What every job of the converter shares, whichever front runs it (the window, the command line,
// the intake, the Python module): the exit statuses, the name of the standard streams, and how
// many files are worked on at once.

#include <cstddef>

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

// As many jobs as asked for (`asked`; 0: one per processor), no more than there are files, and no
// more than the files the process may open allow, so that no file fails for want of one.
[[nodiscard]] unsigned JobCount(unsigned asked, std::size_t files, std::size_t descriptorsPerJob);

} // namespace orvalo
