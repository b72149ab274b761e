// The Time Machine share following renames and deletions, with Bonjour's service script
// as a stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarv/afputil.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv_test.h"

namespace {

constexpr char kInfo[] = "/etc/tarvinfo.conf";

class TimeMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        tarvtest::WriteFile(kInfo, "runafp=\"yes\"\ntime_machine_share=\"docs\"\ntime_machine_share_map=\"docs\"\n");
        avahi_ = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S99avahi.sh");
    }
    // Gives an empty string for a missing key as well as for an empty value, so a test that must
    // tell them apart reads the file's text.
    static std::string Key(const char *key)
    {
        char value[64] = "";
        return TLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) > 0 ? value : "";
    }
    // Counts the restarts recorded so far, and fails the test if the script was called with
    // anything else. The count grows within a test, so callers compare it with an earlier one.
    size_t Restarts() const
    {
        size_t n = 0;
        for (const std::string &line : avahi_.CommandLines())
            n += line == "restart" ? 1 : 0;
        EXPECT_EQ(n, avahi_.CommandLines().size()) << "only restarts are asked for";
        return n;
    }
    tarvtest::StandIn avahi_{""};
};

TEST_F(TimeMachine, RenameMovesBothKeysOnlyForTheTimeMachineShare)
{
    struct Case {
        const char *oldName;
        const char *newName;
        const char *share;
        const char *map;
        size_t restarts;
    } cases[] = {
        {"Docs", "Docs2", "Docs2", "Docs2", 1},  // the old name matches ignoring case
        {"Other", "X", "docs", "docs", 0},
        {nullptr, "X", "X", "X", 1},             // no old name: set whatever it was
    };
    for (const Case &c : cases) {
        // Each case needs "docs" again, since the first one leaves "Docs2" in both keys.
        tarvtest::WriteFile(kInfo, "time_machine_share=\"docs\"\ntime_machine_share_map=\"docs\"\n");
        const size_t before = Restarts();
        EXPECT_EQ(TARVAFPUtilTimeMachineSet(c.oldName, c.newName), 0) << c.newName;
        EXPECT_EQ(Key("time_machine_share"), c.share) << c.newName;
        EXPECT_EQ(Key("time_machine_share_map"), c.map) << c.newName;
        EXPECT_EQ(Restarts() - before, c.restarts) << c.newName;
    }

    // No share set: a rename of any share leaves it unset.
    tarvtest::WriteFile(kInfo, "runafp=\"yes\"\n");
    EXPECT_EQ(TARVAFPUtilTimeMachineSet("docs", "X"), 0);
    EXPECT_EQ(Key("time_machine_share"), "");

    TLIBCErrSetCode(0);
    // A missing new name is an error, while a missing old name is a request to set the share
    // unconditionally.
    EXPECT_EQ(TARVAFPUtilTimeMachineSet("docs", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(TimeMachine, DeleteEmptiesTheShareAndKeepsTheMap)
{
    EXPECT_EQ(TARVAFPUtilTimeMachineDel("other"), 0);
    EXPECT_EQ(Key("time_machine_share"), "docs");
    EXPECT_EQ(Restarts(), 0u);

    EXPECT_EQ(TARVAFPUtilTimeMachineDel("DOCS"), 0);
    // The raw text is searched because Key could not show that the key is still there with an
    // empty value.
    EXPECT_NE(tarvtest::ReadFile(kInfo).find("time_machine_share=\"\"\n"), std::string::npos);
    EXPECT_EQ(Key("time_machine_share_map"), "docs");
    EXPECT_EQ(Restarts(), 1u);

    // Nothing left to delete.
    EXPECT_EQ(TARVAFPUtilTimeMachineDel("docs"), 0);
    // The share is already empty, so the second deletion asks for no further restart.
    EXPECT_EQ(Restarts(), 1u);
}

TEST_F(TimeMachine, GetCopiesWithinTheCallersBuffer)
{
    char buf[16];
    // The fill pattern shows that a refused call writes nothing, not even a shortened name.
    std::memset(buf, 'x', sizeof buf);
    TLIBCErrSetCode(0);
    // "docs" needs five bytes with its terminator: 4 is one too few, and 5 below just fits.
    EXPECT_EQ(TARVAFPUtilTimeMachineGet(buf, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    for (char c : buf)
        EXPECT_EQ(c, 'x');

    EXPECT_EQ(TARVAFPUtilTimeMachineGet(buf, 5), 1);
    EXPECT_STREQ(buf, "docs");

    tarvtest::WriteFile(kInfo, "time_machine_share=\"\"\n");
    // An empty share gives 0, which sets "none" apart from a copied name (1) and an error (-1).
    EXPECT_EQ(TARVAFPUtilTimeMachineGet(buf, sizeof buf), 0);
    EXPECT_EQ(TARVAFPUtilTimeMachineGet(nullptr, 5), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
