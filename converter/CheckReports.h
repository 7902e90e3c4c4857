#pragma once

// The reports of `orvalo --check`, all from the same file reports: a human one (a summary line
// per file, its first problems and its dates, a summary over all files), one JSON document for
// scripts, and one self-contained HTML page to open and print.

#include "FileCheck.h"

#include <iosfwd>
#include <vector>

namespace orvalo {

// Problem lines shown per file in the human report.
inline constexpr std::size_t HumanProblemLines = 20;

void WriteHumanReport(std::ostream& out, const std::vector<FileReport>& files);
void WriteJsonReport(std::ostream& out, const std::vector<FileReport>& files);
void WriteHtmlReport(std::ostream& out, const std::vector<FileReport>& files);

// 0 when every file is sound, 1 when any has a problem or could not be read.
[[nodiscard]] int CheckExitStatus(const std::vector<FileReport>& files);

} // namespace orvalo
