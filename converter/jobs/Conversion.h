#pragma once

// One conversion run: an input file of call-record blocks into one output file, block by block,
// with hooks for progress, stopping and pausing. Plain C++, run by the worker thread or the
// batch mode alike.

#include "CallRecords.h"
#include "NumberPrivacy.h"
#include "PauseGate.h"
#include "RecordRows.h"
#include "StagedFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orvalo {

struct ConversionSettings {
    std::string inputPath;
    std::string outputPath;
    ConversionMode mode = 0;
    // Text modes: a TAB, or the separator text as typed (possibly empty). Binary modes: empty.
    std::string separator;
    bool formatted = false;
    // The input's block count when it was chosen; used for the percentage only.
    std::int64_t blockCount = 0;
    // Open streams to use instead of the paths (standard input and output in a pipe); the run
    // neither opens nor closes them. The paths then only name them in messages.
    int inputFd = -1;
    int outputFd = -1;
    // The output file is written under a temporary name (or none) and takes its name only once
    // the run has succeeded, so a failed run leaves whatever was there before. An output that
    // is not a regular file (a device, a FIFO) is written directly.
    bool stageOutput = false;
    // A staged output never replaces a file that has its name meanwhile: the run fails instead.
    bool replaceOutput = true;
    // A staged output is left complete but unnamed, in ConversionResult::staged, for the
    // caller to name (outputPath then only tells its folder).
    bool keepStagedOutput = false;
    // Writes run on a thread of their own, overlapping the formatting of what follows. Off
    // where the caller keeps to a number of threads of its own.
    bool overlapWrites = true;
    // Text modes: lines as above, or rows of CSV or JSON Lines (formatted fields; the
    // separator is not used).
    RecordFormat format = RecordFormat::Lines;
    // Text modes: the numbers of fields 3 and 4 as they stand, masked or as tokens.
    NumberPrivacy privacy;
};

// The text modes' part of `settings`: the format, the separator and layout of lines, and how
// the numbers are shown. Nothing changes for a binary mode, which copies blocks as they are.
void SetTextOutput(ConversionSettings& settings, RecordFormat format, const std::string& separator,
                   bool formatted, const NumberPrivacy& privacy);

struct ConversionHooks {
    // Called with 0 first, then with each new percentage after a block; never above 100.
    std::function<void(int percent)> progress;
    // Looked at after each block; null never stops.
    const std::atomic<bool>* running = nullptr;
    // Passed before each record; null never pauses.
    PauseGate* pauseGate = nullptr;
    // Called with the input bytes converted since the last call, after each read.
    std::function<void(std::int64_t bytes)> advanced;
};

struct ConversionResult {
    bool succeeded = false;
    // Why the run failed, with the system's reason; empty on success.
    std::string failure;
    // Records written: the formatted lines (records marked "F" are left out), the rows of CSV
    // and JSON Lines; plain lines and binary modes count every slot.
    std::int64_t records = 0;
    // With ConversionSettings::keepStagedOutput: the output, written and closed to nothing
    // more, not yet named.
    platform::StagedFile staged{};
};

// count × 100 / blockCount in 64-bit arithmetic, clamped to 0…100; 100 once blocks are read
// against a block count of 0.
[[nodiscard]] int ProgressPercent(std::int64_t converted, std::int64_t blockCount);

[[nodiscard]] ConversionResult RunConversion(const ConversionSettings& settings,
                                             const ConversionHooks& hooks = {});

} // namespace orvalo
