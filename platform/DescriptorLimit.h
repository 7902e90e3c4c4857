#pragma once

// How many files the process may still open. Plain C++.

#include <cstddef>

namespace platform {

// Raises the soft limit of open files to the hard limit, then counts how many more descriptors
// the process may open: the limit less those open now.
[[nodiscard]] std::size_t FreeDescriptors();

} // namespace platform
