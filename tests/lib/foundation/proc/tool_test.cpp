// The runner for outside tools: input, the two outputs apart, a named output file, the
// bound, and no secrets in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
    const std::string input = "secret\n";
    ToolSpec spec;
    spec.argv = {"/usr/tarv/sbin/kinit", "alice@EXAMPLE.COM"};
    // The spec holds a pointer to the string, so the string has to outlive the RunTool call.
    spec.input = &input;
    spec.out = ToolOut::kCapture;
    spec.captureErr = true;
    auto r = RunTool(spec);
    // A non-zero exit is an ordinary result: the status is passed on and both outputs are still
    // filled in.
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
    struct stat st {};
    ASSERT_EQ(stat("/tmp/net.out", &st), 0);
    // Owner only, because a tool's output may be private.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A name in /tmp that exists already, or is a link planted there, is not written.
    EXPECT_EQ(RunTool(spec).status, -1);
    tarvtest::WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/net.link"), 0);
    spec.outPath = "/tmp/net.link";
    EXPECT_EQ(RunTool(spec).status, -1);
    // The same link outside /tmp, to show that the refusal does not depend on the directory.
    spec.outPath = "/var/net.link";
    ASSERT_EQ(symlink("/etc/victim", "/var/net.link"), 0);
    EXPECT_EQ(RunTool(spec).status, -1);
    // Checked after both link runs: a write through either link would have changed this file.
    EXPECT_EQ(tarvtest::ReadFile("/etc/victim"), "keep\n");
}

TEST(ToolRunner, GivenEnvironmentEntriesReachTheToolAndOverrideTheCallers)
{
    const tarvtest::StandIn net = tarvtest::InstallStandIn("/usr/tarv/bin/net");
    setenv("PASSWD", "callers", 1);
    setenv("TARV_TOOL_TEST", "kept", 1);
    // An empty passwd or other means that the tool must not see that variable at all.
    struct Case {
        bool pathOnly;
        std::vector<std::string> env;
        std::optional<std::string> passwd, other;
    };
    // With pathOnly the caller's two variables vanish and only given entries are added; without it
    // they are inherited, and a given PASSWD replaces the caller's. The value "a b=c" shows that
    // an entry is divided at its first equals sign only.
    const Case cases[] = {
        {true, {}, std::nullopt, std::nullopt},
        {true, {"PASSWD=a b=c"}, "a b=c", std::nullopt},
        {false, {}, "callers", "kept"},
        {false, {"PASSWD=given"}, "given", "kept"},
    };
    size_t runs = 0;
    for (const Case &c : cases) {
        ToolSpec spec;
        spec.argv = {"/usr/tarv/bin/net", "setauthuser", "-U", "u"};
        spec.pathOnly = c.pathOnly;
        spec.env = c.env;
        EXPECT_EQ(RunTool(spec).status, 0);
        const std::vector<tarvtest::StandInCall> calls = net.Calls();
        ASSERT_EQ(calls.size(), ++runs);
        const tarvtest::StandInCall &call = calls.back();
        EXPECT_EQ(call.Env("PASSWD"), c.passwd);
        EXPECT_EQ(call.Env("TARV_TOOL_TEST"), c.other);
        EXPECT_TRUE(call.Env("PATH").has_value());
        // Counts the raw entries, since a lookup by name could hide a second PASSWD left beside
        // the first.
        EXPECT_EQ(std::count_if(call.env.begin(), call.env.end(),
                                [](const std::string &e) { return e.rfind("PASSWD=", 0) == 0; }),
                  c.passwd ? 1 : 0);
    }
    unsetenv("PASSWD");
    unsetenv("TARV_TOOL_TEST");
}

TEST(ToolRunner, LogsNeitherArgumentsNorInput)
{
    // The tool dies by a signal, so the run fails and gives the runner a reason to log.
    tarvtest::InstallStandIn("/usr/tarv/bin/net", "", 255).Script("kill -KILL $$");
    tarvtest::SyslogClear();
    const std::string input = "Zq7pass\n";
    ToolSpec spec;
    // The marker Zq7pass is in both an argument and the input, so one search of the log covers the
    // two.
    spec.argv = {"/usr/tarv/bin/net", "ads", "join", "-U", "admin%Zq7pass"};
    spec.input = &input;
    EXPECT_EQ(RunTool(spec).status, -1);
    // Second way to fail: the program does not exist, with the same secret argument still in the
    // spec.
    spec.argv[0] = "/usr/tarv/bin/nosuchtool";
    EXPECT_EQ(RunTool(spec).status, -1);
    // Without this, an empty log would let the loop below pass while proving nothing.
    EXPECT_TRUE(tarvtest::SyslogContains("/usr/tarv/bin/net"));
    for (const auto &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("Zq7pass"), std::string::npos) << line;
}

TEST(ToolRunner, StopsAToolPastItsLimit)
{
    tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo").Script("sleep 30");
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/wbinfo", "-e"};
    spec.timeoutMs = 300;
    TLIBCErrSetCode(0);
    auto r = RunTool(spec);
    EXPECT_EQ(r.status, -1);
    // A status of -1 also stands for other failures; the end value tells the time limit apart from
    // them.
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
        // The %ld conversion skips leading blanks, so the padding does no harm.
        ASSERT_EQ(sscanf(r.out.c_str(), "%ld %ld", &pgid, &sid), 2) << r.out;
        // With keep set, both ids must equal the test's own; without it, a difference in either
        // one is enough.
        EXPECT_EQ(pgid == getpgrp() && sid == getsid(0), keep) << r.out;
    }
    // A tool past its bound is still stopped.
    tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo").Script("exec sleep 30");
    ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/wbinfo"};
    // The script's exec puts sleep in the shell's place, so there is a single process to stop. In
    // the shared group a signal to the whole group would hit the test as well.
    spec.keepGroup = true;
    spec.timeoutMs = 300;
    EXPECT_EQ(RunTool(spec).end, tarv::proc::RunEnd::kTimedOut);
}

}  // namespace
