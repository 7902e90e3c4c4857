// How many files are worked on at once, and a file that ran out of memory beside others.

#include "JobBasics.h"
#include "ProcessResources.h"
#include "Workers.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvalo {
namespace {

// What `child` returns, run in a process of its own (its limits and affinity stay there).
int InChild(int (*child)()) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JobCountTest, FitsTheAddressSpaceLimitAndTheProcessorsGiven) {
    // Under a limit of 250 MiB more than mapped now, a job of 1 MiB fits two or three times
    // (each thread also takes its stack and an arena of the allocator).
    const int underLimit = InChild([] {
        if (platform::AddressSpaceLeft() != static_cast<std::size_t>(-1))
            return 100; // limited already
        std::size_t pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%zu", &pages) != 1)
            return 101;
        std::fclose(statm);
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (250 << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 102;
        return static_cast<int>(JobCount(0, 1000, 1, 1 << 20));
    });
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory does not fit a limit
    if (underLimit != 100) {
        EXPECT_GE(underLimit, 1);
        EXPECT_LE(underLimit, 3);
    }
#endif

    // A process pinned to one processor works on one file at a time by default.
    const int pinned = InChild([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0)
            return 100;
        return static_cast<int>(platform::UsableProcessors() * 10 + JobCount(0, 1000, 1));
    });
    EXPECT_EQ(pinned, 11);
    EXPECT_EQ(JobCount(3, 1000, 1), 3u) << "as asked, with room for it";
    EXPECT_EQ(JobCount(8, 2, 1), 2u) << "no more than the files";
}

TEST(JobCountTest, AJobOutOfMemoryIsTriedAgainAlone) {
    RetryAloneWhenOutOfMemory gate;
    std::atomic<int> running{0};
    std::atomic<int> aloneBeside{-1};
    std::atomic<int> tries{0};
    RunOnThreads(4, [&] {
        for (int i = 0; i < 50; ++i) {
            const int got = gate.Run([&] {
                const int beside = ++running;
                const bool first = i == 25 && tries++ == 0;
                if (!first && i == 25 && aloneBeside < 0)
                    aloneBeside = beside - 1;
                --running;
                if (first)
                    throw std::bad_alloc();
                return i;
            });
            EXPECT_EQ(got, i);
        }
    });
    EXPECT_EQ(aloneBeside.load(), 0) << "the retry ran with no other job beside it";
    // A second failure alone is the caller's.
    EXPECT_THROW(gate.Run([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
}

} // namespace
} // namespace orvalo
