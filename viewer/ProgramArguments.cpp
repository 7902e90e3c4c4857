/*
 * Turns the argument list into one request, judged by its first element alone; after "--" the
 * second element is the file, whatever it looks like, and a lone "--" names none.
 */
#include "ProgramArguments.h"

ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
    ProgramArguments parsed;
    if (arguments.empty())
        return parsed;
    const std::string& first = arguments.front();
    if (first == "--help")
        parsed.request = ProgramArguments::Request::Help;
    else if (first == "--version")
        parsed.request = ProgramArguments::Request::Version;
    else if (first != "--")
        parsed.file = first;
    else if (arguments.size() > 1)
        parsed.file = arguments[1];
    return parsed;
}
