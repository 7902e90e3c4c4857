#pragma once

// A save in place killed part-way, in a child process, as a crash or a power cut would leave it.

#include "InPlaceSave.h"
#include "TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

struct RangeChange {
    std::int64_t offset;
    Bytes bytes;
};

enum class KilledAt {
    Journal, // while the journal is written: none of it flushed
    Data,    // between the journal and the data: `changes` before `changesWritten` are written
};

// Saves `changes` into `file` in place in a child process that kills itself with SIGKILL at
// `at`; expects it to have died so.
inline void KillInPlaceSave(const std::filesystem::path& file,
                            const std::vector<RangeChange>& changes, KilledAt at,
                            std::size_t changesWritten = 0) {
    std::vector<bytegrid::ByteRange> ranges;
    for (const RangeChange& change : changes)
        ranges.push_back({change.offset, static_cast<std::int64_t>(change.bytes.size())});
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Plain system calls only from here: the child never returns into the test.
        bytegrid::InPlaceSave save(file, platform::UniqueFd(::open(file.c_str(), O_RDWR)), ranges);
        if (!save.WriteJournal([&](std::int64_t) {
                if (at == KilledAt::Journal)
                    ::raise(SIGKILL);
            }))
            ::_exit(2);
        (void)save.WriteChanges([&](std::int64_t offset, std::span<std::uint8_t> out) {
            for (std::size_t i = 0; i < changes.size(); ++i) {
                if (changes[i].offset != offset)
                    continue;
                if (i == changesWritten)
                    ::raise(SIGKILL);
                std::copy(changes[i].bytes.begin(), changes[i].bytes.end(), out.begin());
            }
        });
        ::_exit(3); // not killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

} // namespace testing_support
