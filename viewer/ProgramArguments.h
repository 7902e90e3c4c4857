#pragma once

// The viewer's command line: "--help" or "--version" alone, or the file to open. Only those two
// are options; "--" ends the options, and everything else is a file name, taken byte for byte.

#include <optional>
#include <string>
#include <vector>

struct ProgramArguments {
    enum class Request { Open, Help, Version };
    Request request = Request::Open;
    std::optional<std::string> file;
};

[[nodiscard]] ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);
