// The network-backup service switch, with stand-in service scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/backup.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

using tarvtest::WriteFile;

// Replaces the three service scripts with ones that append their name and arguments to a shared
// file, so the order across scripts can be checked.
class NetBkp : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        tarvtest::RemoveAll("/tmp/calls");
        for (const char *s : {"S84rsyncd.sh", "S85tarvnetbkpd.sh", "S95sshd.sh"})
            tarvtest::InstallStandIn(std::string("/usr/tarv/etc/rc.d/") + s)
                .Script(std::string("echo \"") + s + " $*\" >> /tmp/calls");
    }
    static std::string Calls() { return tarvtest::Exists("/tmp/calls") ? tarvtest::ReadFile("/tmp/calls") : ""; }
};

// A missing switch counts as off, not as an error.
TEST_F(NetBkp, EnabledIsTheSwitchInAnyCase)
{
    struct Case {
        const char *conf;
        int result;
    } cases[] = {{"runnetbkp=\"YES\"\n", 1}, {"runnetbkp=\"no\"\n", 0}, {"other=\"yes\"\n", 0}};
    for (const Case &c : cases) {
        WriteFile("/etc/tarvinfo.conf", c.conf);
        EXPECT_EQ(TARVNetBkpIsEnabled(), c.result) << c.conf;
    }
}

// Action 1 stops and 2 starts the two backup services; SSH is restarted on a stop, not stopped.
// Unlike the service switch, "supportssh" is matched with its case, so "YES" leaves SSH alone.
// Without that key the call fails, but only after both backup scripts have run, while action 3 is
// refused before any script.
TEST_F(NetBkp, SshFollowsTheServiceWhenSupported)
{
    struct Case {
        const char *defaults;
        int action;
        int result;
        const char *calls;
    } cases[] = {
        {"supportssh=\"yes\"\n", 1, 0, "S84rsyncd.sh stop\nS85tarvnetbkpd.sh stop\nS95sshd.sh restart\n"},
        {"supportssh=\"yes\"\n", 2, 0, "S84rsyncd.sh start\nS85tarvnetbkpd.sh start\nS95sshd.sh start\n"},
        {"supportssh=\"YES\"\n", 1, 0, "S84rsyncd.sh stop\nS85tarvnetbkpd.sh stop\n"},
        {"other=\"1\"\n", 2, -1, "S84rsyncd.sh start\nS85tarvnetbkpd.sh start\n"},
        {"supportssh=\"yes\"\n", 3, -1, ""},
    };
    for (const Case &c : cases) {
        tarvtest::RemoveAll("/tmp/calls");
        WriteFile("/etc.defaults/tarvinfo.conf", c.defaults);
        // Cleared for each case, so that the code checked after a failure is not left from an
        // earlier one.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVNetBkpService(c.action), c.result) << c.defaults << c.action;
        EXPECT_EQ(Calls(), c.calls) << c.defaults << c.action;
        if (c.result < 0) {
            EXPECT_EQ(TLIBCErrGet(), c.action == 3 ? TLIB_ERR_BAD_PARAMETER : TLIB_ERR_READ);
        }
    }

    // A script that cannot be run fails the call; the other still follows the switch.
    WriteFile("/etc.defaults/tarvinfo.conf", "supportssh=\"yes\"\n");
    tarvtest::RemoveAll("/usr/tarv/etc/rc.d/S84rsyncd.sh");
    tarvtest::RemoveAll("/tmp/calls");
    EXPECT_EQ(TARVNetBkpService(1), -1);
    // The missing first script does not keep the second from stopping, but SSH is not restarted
    // after the failure.
    EXPECT_EQ(Calls(), "S85tarvnetbkpd.sh stop\n");
}

}  // namespace
