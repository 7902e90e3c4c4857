#pragma once

// An exclusive lock on an open file or folder, held while the descriptor stays open, and who
// holds one when it cannot be had. Plain C++, Linux.

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

// Takes the lock of the file `fd` is open on without waiting (flock, so that it neither meets
// nor loses the database's own record locks); false with errno set (EWOULDBLOCK: another holds
// it).
bool LockExclusively(int fd);

// The process that holds a lock on the file `fd` is open on, as /proc/locks tells, and its
// command line ("1234 (orvalo --watch ...)"); nothing when it cannot be told.
[[nodiscard]] std::optional<std::string> LockHolder(int fd);

} // namespace platform
