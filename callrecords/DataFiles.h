#pragma once

// Where the converter finds its table files and notes: the current directory first, then the
// installed share/orvalo beside the program's bin folder, then the program's own folder, so
// that a converter started from the desktop menu finds them too.

#include <filesystem>
#include <vector>

namespace orvalo {

// The folder of the running program.
[[nodiscard]] std::filesystem::path ProgramFolder();

// The folders looked in, in order, for a program in `programFolder`.
[[nodiscard]] std::vector<std::filesystem::path>
DataFolders(const std::filesystem::path& programFolder);

// The first of `folders` that holds a file `name`; the current directory (an empty path) when
// none does, so that a failure names the file where it was first looked for.
[[nodiscard]] std::filesystem::path
FindDataFolder(const std::vector<std::filesystem::path>& folders, const char* name);

} // namespace orvalo
