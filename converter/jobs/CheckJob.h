#pragma once

// The check of call-record files as a job: a report of each file and of the records repeated
// within or across them, on one stream, in the format asked for. Plain C++.

#include "CallRecords.h"
#include "CheckReports.h"
#include "FileCheck.h"
#include "NumberPrivacy.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace orvalo {

struct CheckJob {
    std::vector<std::string> inputs;
    std::int32_t inputType = AlcatelEbcdic;
    ReportFormat report = ReportFormat::Human;
    bool repeats = true;   // records repeated within or across the inputs are looked for
    NumberPrivacy privacy; // of the numbers the report lists
    unsigned jobs = 0;     // files checked at once; 0: the number of processors
    // The names the report gives the inputs, where they are read through other paths (a file
    // held open, read as /proc/self/fd/N); empty: the inputs' own.
    std::vector<std::string> shownNames{};
};

// Checks `job.inputs` and writes the report on `out`, a failure's reason on `err`. Returns 0
// when every file is sound, else 1. `control` gives the table, what "-" names and what stops it.
int RunCheckJob(const CheckJob& job, std::ostream& out, std::ostream& err,
                const CheckControl& control);

} // namespace orvalo
