// The runner for outside tools: input, the two outputs apart, a named output file, the
// bound, and no secrets in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

using tarv::proc::RunTool;
using tarv::proc::ToolOut;
using tarv::proc::ToolSpec;

TEST(ToolRunner, FeedsInputAndKeepsErrorOutputApart)
{
    auto kinit = tarvtest::InstallStandIn("/usr/tarv/sbin/kinit", "", 1, true);
    kinit.Script("echo 'kinit: Password incorrect' >&2; echo ticket");
    // The spec holds only a pointer to the input, so the string has to outlive the run.
    const std::string input = "secret\n";
    ToolSpec spec;
    spec.argv = {"/usr/tarv/sbin/kinit", "alice@EXAMPLE.COM"};
    spec.input = &input;
    spec.out = ToolOut::kCapture;
    spec.captureErr = true;
    auto r = RunTool(spec);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ticket\n");
    EXPECT_EQ(r.err, "kinit: Password incorrect\n");
    auto calls = kinit.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/tarv/sbin/kinit", "alice@EXAMPLE.COM"}));
    EXPECT_EQ(calls[0].input, "secret\n");
}

TEST(ToolRunner, WritesOutputToTheNamedFileNeverThroughALink)
{
    tarvtest::InstallStandIn("/usr/tarv/bin/net", "Joined 'NAS' to domain 'EXAMPLE'\n");
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/net", "ads", "join"};
    spec.out = ToolOut::kFile;
    spec.outPath = "/tmp/net.out";
    EXPECT_EQ(RunTool(spec).status, 0);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/net.out"), "Joined 'NAS' to domain 'EXAMPLE'\n");
    // The output may hold private details, so the new file must be open to its owner alone.
    struct stat st {};
    ASSERT_EQ(stat("/tmp/net.out", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A name in /tmp that exists already, or is a link planted there, is not written.
    EXPECT_EQ(RunTool(spec).status, -1);
    tarvtest::WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/net.link"), 0);
    spec.outPath = "/tmp/net.link";
    EXPECT_EQ(RunTool(spec).status, -1);
    // A kernel can itself refuse to follow links in a sticky directory such as /tmp. The same link
    // under /var shows that the refusal does not depend on that.
    spec.outPath = "/var/net.link";
    ASSERT_EQ(symlink("/etc/victim", "/var/net.link"), 0);
    EXPECT_EQ(RunTool(spec).status, -1);
    EXPECT_EQ(tarvtest::ReadFile("/etc/victim"), "keep\n");
}

TEST(ToolRunner, LogsNeitherArgumentsNorInput)
{
    // The tool kills itself, which gives -1 and not the installed 255, so this run takes the
    // failure path, where a log line is most likely to quote the command.
    tarvtest::InstallStandIn("/usr/tarv/bin/net", "", 255).Script("kill -KILL $$");
    tarvtest::SyslogClear();
    const std::string input = "Zq7pass\n";
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/net", "ads", "join", "-U", "admin%Zq7pass"};
    spec.input = &input;
    EXPECT_EQ(RunTool(spec).status, -1);
    spec.argv[0] = "/usr/tarv/bin/nosuchtool";
    EXPECT_EQ(RunTool(spec).status, -1);
    // Without this check an empty log would pass the loop below.
    EXPECT_TRUE(tarvtest::SyslogContains("/usr/tarv/bin/net"));
    for (const auto &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("Zq7pass"), std::string::npos) << line;
}

TEST(ToolRunner, StopsAToolPastItsLimit)
{
    // The sleep is a hundred times the 300 ms bound, so a run that ends early was stopped by the
    // runner.
    tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo").Script("sleep 30");
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/wbinfo", "-e"};
    spec.timeoutMs = 300;
    TLIBCErrSetCode(0);
    auto r = RunTool(spec);
    EXPECT_EQ(r.status, -1);
    // Status -1 also stands for a killed or missing tool; the end reason and the error code tell a
    // timeout from those.
    EXPECT_EQ(r.end, tarv::proc::RunEnd::kTimedOut);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
}

TEST(ToolRunner, KeepsAToolInTheCallersGroupWhenAsked)
{
    // The stand-in prints its own process group and session.
    tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo").Script("ps -o pgid= -o sid= -p $$ | tr -s ' ' ' '; exit 0");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        ToolSpec spec;
        spec.argv = {"/usr/tarv/bin/wbinfo"};
        spec.out = ToolOut::kCapture;
        spec.keepGroup = keep;
        auto r = RunTool(spec);
        ASSERT_EQ(r.status, 0);
        // ps pads the numbers to its column width, which a long pid fills.
        long pgid = 0, sid = 0;
        ASSERT_EQ(sscanf(r.out.c_str(), "%ld %ld", &pgid, &sid), 2) << r.out;
        // With keepGroup both numbers must match the caller's. Without it, one that differs is
        // enough.
        EXPECT_EQ(pgid == getpgrp() && sid == getsid(0), keep) << r.out;
    }
    // A tool past its bound is still stopped.
    tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo").Script("exec sleep 30");
    // The exec makes the sleep the tool's own process. In the caller's group a signal to the whole
    // group would reach this test too, so a sleep left as the shell's child could outlive the
    // stop.
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/wbinfo"};
    spec.keepGroup = true;
    spec.timeoutMs = 300;
    EXPECT_EQ(RunTool(spec).end, tarv::proc::RunEnd::kTimedOut);
}

}  // namespace
