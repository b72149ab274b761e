/*
 * Runs small shell scripts through RunForOutput, which takes the argument vector, the number of
 * output bytes to keep and a time limit in milliseconds. The tests check the kind of end, the exit
 * status and the kept output, and that no wait outlasts its limit by much.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "proc/run.h"
#include "tarv_test.h"

namespace {

using tarv::proc::RunEnd;
using tarv::proc::RunForOutput;
using tarv::proc::RunResult;

std::chrono::milliseconds Elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
}

TEST(RunForOutput, GivesStatusAndTheFirstBytesOfTheOutput)
{
    // "err" goes to standard error and is absent from the output expected below.
    RunResult r = RunForOutput({"/bin/sh", "-c", "printf 'one\\ntwo\\n'; echo err >&2; exit 3"}, 100, 5000);
    EXPECT_EQ(r.end, RunEnd::kExited);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "one\ntwo\n");

    // A program that prints far more than is kept still runs to its end.
    r = RunForOutput({"/bin/sh", "-c", "head -c 4000000 /dev/zero; exit 0"}, 10, 20000);
    EXPECT_EQ(r.end, RunEnd::kExited);
    EXPECT_EQ(r.status, 0);
    // Only 10 of the 4000000 bytes are kept, yet status 0 shows that head was not cut off.
    EXPECT_EQ(r.out, std::string(10, '\0'));
}

TEST(RunForOutput, MissingOrKilledProgramsHaveFailed)
{
    RunResult r = RunForOutput({"/no/such/program"}, 100, 5000);
    EXPECT_EQ(r.end, RunEnd::kNotStarted);
    EXPECT_EQ(r.status, -1);
    EXPECT_FALSE(r.Succeeded());
    r = RunForOutput({"/bin/sh", "-c", "echo hi; kill -KILL $$"}, 100, 5000);
    EXPECT_EQ(r.end, RunEnd::kSignaled);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.StatusOrFail(), -1);
}

TEST(RunForOutput, EveryWaitIsBounded)
{
    struct Case {
        const char *name;
        const char *script;
        RunEnd end;
    } cases[] = {
        {"silent and never ending", "sleep 30", RunEnd::kTimedOut},
        {"closes its output and goes on", "echo part; exec >&-; sleep 30", RunEnd::kTimedOut},
        // A child left behind keeps the pipe open after the program itself has ended.
        {"leaves a child holding the output", "sleep 30 & echo done", RunEnd::kExited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto t0 = std::chrono::steady_clock::now();
        // The second script shows that the end of the output is not taken for the end of the
        // program.
        EXPECT_EQ(RunForOutput({"/bin/sh", "-c", c.script}, 100, 500).end, c.end);
        // Far above the 500 ms limit but below the 30 seconds of the sleeps.
        EXPECT_LT(Elapsed(t0).count(), 10000);
    }
}

}  // namespace
