#pragma once

// The built converter run through the shell, as a user runs it.

#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace program_run {

// Runs a shell command line; its exit status, or -1 when it did not exit.
inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The program with the repository's tables.
inline std::string Orvalo() {
    return Quoted(ORVALO_EXE) + " --tables " + Quoted(DATA_DIR);
}

// The program as a user without privileges runs it. Under root that is "nobody", running a
// copy of the program and its tables in a folder of its own: the build may sit where nobody
// cannot enter (a home folder of mode 0700). Otherwise it is the tests' own user.
class UnprivilegedOrvalo {
public:
    UnprivilegedOrvalo() {
        if (::geteuid() != 0) {
            command_ = Orvalo();
            return;
        }
        if (Shell("command -v setpriv >/dev/null") != 0) {
            why_ = "needs setpriv to run as nobody";
            return;
        }
        namespace fs = std::filesystem;
        ::chmod(copy_.Path().c_str(), 0755);
        fs::copy_file(ORVALO_EXE, copy_ / "orvalo");
        for (const char* table : {"ebcdic-ascii", "ascii-ebcdic"})
            fs::copy_file(fs::path(DATA_DIR) / table, copy_ / table);
        command_ = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                   Quoted(copy_ / "orvalo") + " --tables " + Quoted(copy_.Path().string());
        if (Shell(command_ + " --version >/dev/null 2>&1") != 0) {
            why_ = "nobody cannot run a copy of the program in " + copy_.Path().string();
            command_.clear();
        }
    }

    // The command, with its tables; empty when it cannot be had (Why says why).
    [[nodiscard]] const std::string& Command() const { return command_; }
    [[nodiscard]] const std::string& Why() const { return why_; }

    // Lets that user make and replace files in `folder`.
    static void OpenToTheUser(const std::filesystem::path& folder) {
        ::chmod(folder.c_str(), 0777);
    }

private:
    testing_support::TempDir copy_;
    std::string command_;
    std::string why_;
};

} // namespace program_run
