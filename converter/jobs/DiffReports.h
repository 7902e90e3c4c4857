#pragma once

// The reports of `orvalo --diff`, all from one comparison: a human one (a summary line, then the
// differences by position and by content), one JSON document for scripts, and one
// self-contained HTML page with a chart of the changed records per block.

#include "CheckReports.h"
#include "FileDiff.h"

#include <iosfwd>

namespace orvalo {

// The summary line: "A: N записей, B: M записей, совпадают по месту K, изменены C, только в A X,
// только в B Y".
[[nodiscard]] std::string DiffSummary(const DiffReport& report);

void WriteDiffReport(ReportFormat format, std::ostream& out, const DiffReport& report);

} // namespace orvalo
