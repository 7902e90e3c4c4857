#pragma once

// What the intake knows a file's content by: its SHA-256, computed by libcrypto.

#include <functional>
#include <string>

namespace orvalo {

// The SHA-256 of everything `fd` holds, read from its start, in lower-case hexadecimal; empty,
// with `failure` set, when it cannot be read.
[[nodiscard]] std::string Sha256OfFile(int fd, std::string& failure,
                                       const std::function<void()>& progress = {});

} // namespace orvalo
