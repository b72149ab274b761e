// Service scripts run through the one script runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "proc/service_script.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

using tarv::proc::RunServiceScript;

class ServiceScript : public ::testing::Test {
protected:
    // Runs after each test, even one that ended at a failed ASSERT, so the 300 ms bound set by the
    // hang test does not carry over to the next one.
    void TearDown() override { tarv::proc::SetToolTimeoutDefaultMsForTests(0); }
};

TEST_F(ServiceScript, PassesWordsIntactInACleanChild)
{
    auto s = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S01iptables.sh");
    // What the script has on 0 to 2.
    s.Script("r=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"; "
             "echo \"$r\" > /tmp/fds");
    // Set in the test's own environment, so its absence in the child shows that the environment is
    // not simply inherited.
    setenv("TARV_SECRET_VAR", "leak", 1);
    // The last word holds a space and a semicolon; if a shell parsed the words, it would arrive
    // split instead of as one argv entry.
    EXPECT_EQ(RunServiceScript("S01iptables.sh", {"force-reload", "1", "/etc/firewall", "a b;c"}), 0);
    unsetenv("TARV_SECRET_VAR");
    auto calls = s.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/tarv/etc/rc.d/S01iptables.sh", "force-reload", "1",
                                                       "/etc/firewall", "a b;c"}));
    EXPECT_EQ(calls[0].cwd, "/");
    EXPECT_TRUE(calls[0].Env("PATH").has_value());
    EXPECT_FALSE(calls[0].Env("TARV_SECRET_VAR").has_value());
    EXPECT_FALSE(calls[0].Env("HOME").has_value());
    EXPECT_EQ(tarvtest::ReadFile("/tmp/fds"), "/dev/null /dev/null /dev/null\n");
}

TEST_F(ServiceScript, ResultIsTheExitStatusOrMinusOneWithItsCode)
{
    tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S10three.sh", "", 3);
    tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S10max.sh", "", 255);
    // Mode 0644 has no execute bit: the file exists but cannot be started, which must give a
    // different code from a missing one.
    tarvtest::WriteFile("/usr/tarv/etc/rc.d/S10noexec.sh", "#!/bin/sh\nexit 0\n", 0644);
    // $$ is the script's own shell, so it dies by a signal and leaves no exit status to return.
    tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S10killed.sh").Script("kill -KILL $$");
    struct Case {
        const char *script;
        int result;
        int code;
    } cases[] = {
        {"S10three.sh", 3, 0},
        {"S10max.sh", 255, 0},
        {"S10missing.sh", -1, TLIB_ERR_NO_SUCH_FILE},
        {"S10noexec.sh", -1, TLIB_ERR_EXEC},
        {"S10killed.sh", -1, TLIB_ERR_EXEC},
    };
    for (const Case &c : cases) {
        // Cleared for each case so that a code left by the one before cannot satisfy the check.
        TLIBCErrSetCode(0);
        EXPECT_EQ(RunServiceScript(c.script, {"start"}), c.result) << c.script;
        if (c.code != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code) << c.script;
        }
    }
}

TEST_F(ServiceScript, AHungScriptIsStoppedAtTheBound)
{
    // Far below the script's 30 seconds, so only the bound can end this run early.
    tarv::proc::SetToolTimeoutDefaultMsForTests(300);
    tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S20hang.sh").Script("sleep 30");
    TLIBCErrSetCode(0);
    EXPECT_EQ(RunServiceScript("S20hang.sh", {"stop"}), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
}

}  // namespace
