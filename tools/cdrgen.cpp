// cdrgen: writes a synthetic call-record file.

#include "CallRecordGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes to stderr; main returns 2 after it, and 1 for file errors.
void Usage() {
    std::fputs("Usage: cdrgen [--ascii] [--blocks N] [--seed S] [--empty N] [--tail BYTES]\n"
               "              [--callers N] [--called N] OUTPUT\n"
               "Writes N blocks (default 4) of 2048 bytes of synthetic call records, EBCDIC\n"
               "unless --ascii; the last N slots (default 5) of the last block are empty \"F\"\n"
               "slots; --tail adds a trailing part shorter than a block; --callers and\n"
               "--called draw the calling and called numbers from that many subscribers.\n",
               stderr);
}

// Accepts the text only if all of it is a non-negative decimal number: "12x", "-1" and an empty
// string are refused. value is overwritten even then, so use it only after a true result.
bool ReadNumber(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    cdrgen::GeneratorOptions options;
    const char* output = nullptr;
    // The ++i inside a condition consumes the option's value. argument is a copy of the option's
    // name, so a refused value matches no later branch and, as the name starts with '-', ends in
    // Usage. A missing value and a second output name end there too.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        long long value = 0;
        const bool hasValue = i + 1 < argc;
        if (argument == "--ascii") {
            options.ebcdic = false;
        } else if (argument == "--blocks" && hasValue && ReadNumber(argv[++i], value)) {
            options.blocks = value;
        } else if (argument == "--seed" && hasValue && ReadNumber(argv[++i], value)) {
            options.seed = static_cast<std::uint64_t>(value);
        } else if (argument == "--empty" && hasValue && ReadNumber(argv[++i], value)) {
            options.emptySlots = static_cast<int>(value);
        } else if (argument == "--tail" && hasValue && ReadNumber(argv[++i], value) &&
                   value < 2048) {
            options.tailBytes = static_cast<int>(value);
        } else if (argument == "--callers" && hasValue && ReadNumber(argv[++i], value)) {
            options.callers = static_cast<std::uint32_t>(value);
        } else if (argument == "--called" && hasValue && ReadNumber(argv[++i], value)) {
            options.called = static_cast<std::uint32_t>(value);
        } else if (argument[0] != '-' && output == nullptr) {
            output = argv[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (output == nullptr) {
        Usage();
        return 2;
    }
    // Opened only once the whole command line is accepted, since "wb" empties an existing file.
    // Binary mode keeps bytes equal to a newline from being translated.
    std::FILE* file = std::fopen(output, "wb");
    if (file == nullptr) {
        std::perror(output);
        return 1;
    }
    cdrgen::CallRecordGenerator generator(options);
    bool ok = true;
    // Stops at the first short write; ok then also keeps the tail from being written.
    for (long long b = 0; b < options.blocks && ok; ++b) {
        const auto block = generator.NextBlock();
        ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    }
    const auto tail = generator.Tail();
    // An empty tail has no buffer to hand to fwrite.
    ok = ok && (tail.empty() || std::fwrite(tail.data(), 1, tail.size(), file) == tail.size());
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered bytes may reach the disk only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        std::perror(output);
        return 1;
    }
    return 0;
}
