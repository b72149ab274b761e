#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

// A winbind that knows the domain only by the names given, with the SID it prints.
tarvtest::StandIn Wbinfo(const std::string &knownName, const std::string &sid)
{
    const tarvtest::StandIn wbinfo = tarvtest::InstallStandIn(TARV_WIN_WBINFO);
    // The padding before the colon makes the parser cope with aligned output, and the " 2" after
    // the group name must be gone from the name the library returns.
    wbinfo.Script("if [ \"$1\" = -D ] && [ \"$2\" = '" + knownName +
                  "' ]; then printf 'Name : x\\nSID               : " + sid +
                  "\\n'; exit 0; fi\n"
                  "if [ \"$1\" = -s ]; then printf 'WG\\\\Domain Admins 2\\n'; exit 0; fi\n"
                  "echo 'failed to call wbcLookupName'; exit 1");
    return wbinfo;
}

void Conf(const char *runsamba)
{
    tarvtest::WriteFile("/etc/tarvinfo.conf", std::string("runsamba=\"") + runsamba + "\"\n");
    tarvtest::WriteFile(TARV_WIN_SMB_CONF,
                        "[global]\n\tsecurity=ads\n\trealm=WG.EXAMPLE.COM\n\tworkgroup=WG\n");
}

TEST(WinsDomainSid, RealmFirstThenTheWorkgroup)
{
    Conf("yes");
    struct Case {
        const char *known;
        int result;
        int code;
        std::vector<std::string> calls;
    } cases[] = {
        {"WG.EXAMPLE.COM", 1, 0, {"-D WG.EXAMPLE.COM"}},
        {"WG", 1, 0, {"-D WG.EXAMPLE.COM", "-D WG"}},
        {"OTHER", -1, 0xDB00, {"-D WG.EXAMPLE.COM", "-D WG"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.known);
        const tarvtest::StandIn wbinfo = Wbinfo(c.known, "S-1-5-21-1-2-3");
        char sid[64] = "";
        // Comparing only what is logged from here on keeps calls of an earlier case out of this
        // case's list.
        const size_t before = wbinfo.Calls().size();
        EXPECT_EQ(TARVWinDomSidGet(sid, sizeof sid), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(sid, "S-1-5-21-1-2-3");
        } else {
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
        const std::vector<std::string> lines = wbinfo.CommandLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), c.calls);
    }
}

TEST(WinsDomainSid, NoMembershipIsNoError)
{
    Conf("no");
    const tarvtest::StandIn wbinfo = Wbinfo("WG.EXAMPLE.COM", "S-1-5-21-1-2-3");
    char sid[64] = "";
    EXPECT_EQ(TARVWinDomSidGet(sid, sizeof sid), 0);
    EXPECT_TRUE(wbinfo.Calls().empty());
    // The machine is still no member here, so -1 instead of 0 shows that the buffer is checked
    // before the membership.
    EXPECT_EQ(TARVWinDomSidGet(nullptr, 10), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(WinsDomainSid, SidThatDoesNotFitAndNameBySid)
{
    Wbinfo("WG", "S-1-5-21-1-2-3");
    // The SID has 14 characters and needs 15 bytes with its terminator: 14 bytes must fail, 15 are
    // just enough.
    char small[14];
    EXPECT_EQ(WinWbinfoDomainSidGet("WG", small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SPACE);
    char sid[15];
    EXPECT_EQ(WinWbinfoDomainSidGet("WG", sid, sizeof sid), 0);
    EXPECT_STREQ(sid, "S-1-5-21-1-2-3");

    char name[64];
    ASSERT_EQ(TARVDomainNameGetBySid("S-1-5-21-1-2-3-512", name, sizeof name), 0);
    EXPECT_STREQ(name, "WG\\Domain Admins");
    // Unlike a SID, a name that does not fit is cut and still counts as success: 4 bytes hold
    // "WG\" and the terminator.
    char cut[4];
    ASSERT_EQ(TARVDomainNameGetBySid("S-1-5-21-1-2-3-512", cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "WG\\");

    // A winbind that is not there.
    tarvtest::RemoveAll(TARV_WIN_WBINFO);
    EXPECT_EQ(WinWbinfoDomainSidGet("WG", sid, sizeof sid), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

}  // namespace
