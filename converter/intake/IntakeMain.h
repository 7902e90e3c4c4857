#pragma once

// The intake's front: `orvalo --watch ...` and `orvalo --watch-status ...`.

#include <iosfwd>
#include <string>
#include <vector>

namespace orvalo {

// Parses and runs; the exit status. SIGTERM, SIGINT and SIGHUP stop the intake cleanly.
int IntakeMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace orvalo
