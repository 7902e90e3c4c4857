/*
 * Lists the folders that may hold a table file, starting from the running program's own path, and
 * picks the first that has it.
 */
#include "DataFiles.h"

#include <system_error>

namespace orvalo {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

std::vector<std::filesystem::path> DataFolders(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> folders{std::filesystem::path()};
    if (!programFolder.empty()) {
        // Both "/opt/x/bin" and "/opt/x/bin/" become "/opt/x/bin", so the shared folder is
        // "/opt/x/share/orvalo".
        const std::filesystem::path bin = (programFolder / "").parent_path(); // no trailing "/"
        folders.push_back(bin.parent_path() / "share" / "orvalo");
        folders.push_back(bin);
    }
    return folders;
}

std::filesystem::path FindDataFolder(const std::vector<std::filesystem::path>& folders,
                                     const char* name) {
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // With an error code passed in, a folder that cannot be examined counts as not holding the
        // file.
        if (std::filesystem::is_regular_file(folder.empty() ? name : folder / name, error))
            return folder;
    }
    return {};
}

} // namespace orvalo
