#pragma once

// Small files of the user's state folder ($XDG_STATE_HOME/bytevis, else ~/.local/state/bytevis):
// read whole, and rewritten whole under a lock of their own, a new file renamed over the old one
// so that none is ever seen half written. The folder is the user's alone. Plain C++.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bytegrid {

// A path as the state files write it: its bytes in hexadecimal, for a path may hold any byte but
// NUL; and back (nothing for text that is no such hexadecimal).
[[nodiscard]] std::string HexOfPath(const std::filesystem::path& path);
[[nodiscard]] std::optional<std::filesystem::path> PathOfHex(std::string_view hex);

// The state file `name`; empty when no state folder can be named.
[[nodiscard]] std::filesystem::path StateFilePath(std::string_view name);

// The most a state file may hold: a larger one is no state file of ours.
inline constexpr long long MostStateBytes = 16LL << 20;

// The whole text of `file`; nothing when it cannot be read (a link is not followed), is not a
// regular file or holds more than MostStateBytes.
[[nodiscard]] std::optional<std::string> ReadStateFile(const std::filesystem::path& file);
// The same for a file the user chose (an import): a link at its name is followed.
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::filesystem::path& file,
                                                       bool followLinks);

// Lets `change` turn the file's text (empty when there is none) into its new text, under the
// file's lock, and writes that back. False when it could not be written; the file is as it was.
bool UpdateStateFile(const std::filesystem::path& file,
                     const std::function<std::string(std::string)>& change);

// Keeps `text` (a state file's that cannot be read as such) beside `file` as "NAME.damaged",
// "NAME.damaged.1"..., never over another; where it went, or nothing when it cannot be kept.
[[nodiscard]] std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file,
                                                            std::string_view text);

} // namespace bytegrid
