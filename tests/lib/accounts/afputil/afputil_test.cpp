// The Apple file service's transports and running state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tarv/afputil.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

using tarvtest::WriteFile;

// The result adds 1 for TCP and 2 for DDP, so both give 3. A line that names neither -ddp nor
// -noddp gives -1, and options are matched with their case: "-TCP -ddp" gives 2.
TEST(AfpUtil, TransportsComeFromTheFirstLine)
{
    tarvtest::MakeDirs("/tmp/lock");
    struct Case {
        const char *conf;
        int result;
    } cases[] = {
        {"- -tcp -ddp\n", 3},
        {"- -tcp\n", -1},
        {"- -tcp -noddp -nozeroconf\n", 1},
        {"-\t-notcp  -ddp\n-tcp -tcp -ddp\n", 2},
        {"- -TCP -ddp\n", 2},
        {"", -1},
    };
    for (const Case &c : cases) {
        WriteFile(TARV_AFPD_CONF, c.conf);
        EXPECT_EQ(TARVAFPUtilQueryNetwork(), c.result) << c.conf;
    }
    tarvtest::RemoveAll(TARV_AFPD_CONF);
    // Clearing the code first shows that the open error comes from this call on the missing file.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVAFPUtilQueryNetwork(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

TEST(AfpUtil, RunningNeedsTheSwitchAndALiveDaemon)
{
    // The test's own process id stands for a live daemon, so the switch alone decides the cases
    // below.
    WriteFile("/var/run/afpd.pid", std::to_string(getpid()) + "\n");
    struct Case {
        const char *conf;
        int result;
    } cases[] = {
        {"runafp=\"yes\"\n", 1},
        {"runafp=\"NO\"\n", 0},
        {"other=\"1\"\n", 0},
    };
    for (const Case &c : cases) {
        WriteFile("/etc/tarvinfo.conf", c.conf);
        EXPECT_EQ(TARVAFPUtilIsRunning(), c.result) << c.conf;
    }
    WriteFile("/etc/tarvinfo.conf", "runafp=\"yes\"\n");
    // With the switch on, a process id that is not expected to be alive must turn the answer to 0.
    WriteFile("/var/run/afpd.pid", "999999\n");
    EXPECT_EQ(TARVAFPUtilIsRunning(), 0);
}

}  // namespace
