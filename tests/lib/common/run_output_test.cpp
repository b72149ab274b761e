/*
 * Checks how RunForOutput ends, which status it gives and how much output it keeps, with small
 * shell scripts as the programs. The arguments after the output string are the bytes to keep and
 * the time limit in milliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/run_output.h"
#include "tarv_test.h"

namespace {

using tarv::RunEnd;
using tarv::RunForOutput;

std::chrono::milliseconds Elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
}

TEST(RunForOutput, GivesStatusAndTheFirstBytesOfTheOutput)
{
    std::string out;
    int status = -1;
    EXPECT_EQ(RunForOutput({"/bin/sh", "-c", "printf 'one\\ntwo\\n'; echo err >&2; exit 3"}, out, 100, 5000, status),
              RunEnd::kExited);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "one\ntwo\n");

    // A program that prints far more than is kept still runs to its end.
    EXPECT_EQ(RunForOutput({"/bin/sh", "-c", "head -c 4000000 /dev/zero; exit 0"}, out, 10, 20000, status),
              RunEnd::kExited);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string(10, '\0'));
}

TEST(RunForOutput, MissingOrKilledProgramsHaveFailed)
{
    std::string out;
    int status = 0;
    EXPECT_EQ(RunForOutput({"/no/such/program"}, out, 100, 5000, status), RunEnd::kFailed);
    EXPECT_EQ(RunForOutput({"/bin/sh", "-c", "echo hi; kill -KILL $$"}, out, 100, 5000, status), RunEnd::kFailed);
    // Started at 0, so -1 shows that a killed program does not leave an earlier status standing.
    EXPECT_EQ(status, -1);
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
        std::string out;
        int status = -1;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(RunForOutput({"/bin/sh", "-c", c.script}, out, 100, 500, status), c.end);
        // The limit given is 500 ms and the sleeps last 30 seconds. Ten seconds leave room for a
        // slow machine and still prove that no sleep was waited out.
        EXPECT_LT(Elapsed(t0).count(), 10000);
    }
}

}  // namespace
