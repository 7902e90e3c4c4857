// The converter program: the command-line mode.

#include "BatchMode.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Under a file-size limit a write must fail with an error the run reports, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return orvalo::BatchMain(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
