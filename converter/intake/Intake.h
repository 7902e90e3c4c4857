#pragma once

// The intake: every complete file that comes into a folder is taken exactly once, converted,
// and moved out of the way, until the intake is stopped. What was taken is kept in SQLite
// (IntakeState), so that a restart, even after SIGKILL, neither loses nor repeats a file.
//
// The contract for the programs that deliver files: write a file in place and close it, or
// write it elsewhere (or under a name beginning with "." or ending in ".part", ".tmp" or "~")
// and rename it in once closed. A file still held open for writing by any process is left
// waiting, whatever its events; a file that comes without an event (a hard link, one there
// before the start) is taken once nobody holds it open for writing and it has been quiet for a
// moment.

#include "IntakeLog.h"
#include "IntakeOptions.h"

#include <iosfwd>

namespace platform {
class ServiceNotifier;
}

namespace orvalo {

// Runs the intake until `stopFd` is readable (the caller's signalfd): the files in hand are
// finished, those not begun are left in the inbox. Returns ExitSuccess once stopped, ExitFailure
// when it cannot go on (the inbox, the output or the state unusable), ExitUsage for settings
// that cannot work.
int RunIntake(const IntakeOptions& options, IntakeLog& log,
              const platform::ServiceNotifier& notifier, int stopFd);

// `--watch-status`: the counts of the state and its last failures, on `out`.
int ShowIntakeStatus(const std::filesystem::path& state, std::ostream& out, std::ostream& err);

} // namespace orvalo
