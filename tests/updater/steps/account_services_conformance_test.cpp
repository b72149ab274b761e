// What the configuration-upgrade steps rely on of the shared-folder, account, LUN backup
// and domain services: their results, error codes and the fields the steps read, over the
// real services and sandbox fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../lib/accounts/share/share_fixture.h"
#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/iscsi.h"
#include "tarv/list.h"
#include "tarv/lock.h"
#include "tarv/share.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

using tarvtest::WriteFile;

// Sets up a Samba configuration with the single share docs, the folder behind it and the lock
// directory. The tests call the services directly and pin down return values, error codes and
// fields; those that need other settings write their own configuration files first.
class AccountServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write("[global]\n\tworkgroup=WG\n\tsecurity=user\n[docs]\n\tpath=/volume1/docs\n");
        tarvtest::MakeDirs("/volume1/docs");
        tarvtest::MakeDirs("/tmp/lock");
        TLIBCFileLockCheckDir();
    }
};

TEST_F(AccountServices, ShareReadersGiveNameAndPath)
{
    TARVSHARE *share = nullptr;
    ASSERT_EQ(TARVShareGet("docs", &share), 0);
    ASSERT_NE(share, nullptr);
    EXPECT_STREQ(share->szName, "docs");
    EXPECT_STREQ(share->szPath, "/volume1/docs");
    TARVShareFree(share);
    TARVShareFree(nullptr);

    // Cleared so that the free after the failed lookup cannot release the first share a second
    // time.
    share = nullptr;
    EXPECT_NE(TARVShareGet("nosuch", &share), 0);
    EXPECT_NE(TLIBCErrGet(), 0);
    TARVShareFree(share);
    share = nullptr;
    EXPECT_NE(TARVShareGet(nullptr, &share), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    tarv::ListOwner list(TLIBCSzListAlloc(1024));
    const int n = TARVShareEnum(list.addr(), TARV_SHARE_ENUM_ALL);
    // The [global] section is not counted as a share.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(TLIBCSzListGet(list.p, 0), "docs");

    char buf[256];
    ASSERT_EQ(TARVSharePathGet("docs", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/volume1/docs");
    // A buffer size of 0 is a bad parameter even for a share that exists.
    EXPECT_EQ(TARVSharePathGet("docs", buf, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVSharePathGet("nosuch", buf, sizeof buf), -1);

    // What comes back is the volume part of the path, not the share's folder: "/volume1/docs/a"
    // gives "/volume1". A path outside a volume fails with an error code of its own.
    ASSERT_EQ(TARVShareNamePathGet("/volume1/docs/a", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/volume1");
    EXPECT_EQ(TARVShareNamePathGet("/srv/x", buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), 0xBE00);
}

TEST_F(AccountServices, UserByUidIsFreedWithTheModulesFree)
{
    TARVUSER *user = nullptr;
    ASSERT_EQ(TARVUserGetByUID(0, &user), 0);
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(user->szName, "root");
    TARVUserFree(user);
}

// The return value tells three outcomes apart: above 0 the section was read, 0 there is no such
// section, -1 a bad argument. A section whose values are empty, like [local], still counts as
// read.
TEST_F(AccountServices, LunTaskServerNameAndAddress)
{
    WriteFile(TARV_LUN_BKP_TASK_CONF, "[t]\n\tbkp_server=\"nas2\"\n\tbkp_ip=\"10.0.0.2\"\n\tdest_type=\"network\"\n"
                                      "[local]\n\tbkp_server=\"\"\n\tbkp_ip=\"\"\n");
    TARVLUNBKPTASK task;
    memset(&task, 0, sizeof task);
    EXPECT_GT(TARVISCSILunBkpTaskConfigGet("t", &task), 0);
    EXPECT_STREQ(task.szBkpServer, "nas2");
    EXPECT_STREQ(task.szBkpIp, "10.0.0.2");
    EXPECT_EQ(task.destType, 1);
    // Wiped between the calls, so the empty strings expected next cannot be confused with
    // leftovers of the first task, nor the other way round.
    memset(&task, 0, sizeof task);
    EXPECT_GT(TARVISCSILunBkpTaskConfigGet("local", &task), 0);
    EXPECT_STREQ(task.szBkpServer, "");
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("none", &task), 0);
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet(nullptr, &task), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(AccountServices, RegisterNicTextAndDomainMode)
{
    WriteFile(TARV_WIN_SMBINFO_CONF, "[global]\n    register nic=eth0,eth1\n");
    TARVWINADVCONF conf;
    ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);
    EXPECT_STREQ(conf.szRegisterNic, "eth0,eth1");
    // An empty list has to be stored as well: reading the settings back must not bring eth0,eth1
    // up again.
    strcpy(conf.szRegisterNic, "");
    ASSERT_EQ(TARVWinSetAdvConf(conf, TARV_WIN_ADVCONF_DOMAIN), 0);
    ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);
    EXPECT_STREQ(conf.szRegisterNic, "");
    // The cast passes a part number that the setter must refuse.
    EXPECT_EQ(TARVWinSetAdvConf(conf, static_cast<TARV_WIN_ADVCONF_PART>(4)), -1);
    EXPECT_EQ(TARVWinCheckNic(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // The reported name depends on the security mode: ads gives the realm (EX.COM, not the
    // workgroup EX), domain and user give the workgroup. The first two set the domain flag and
    // user leaves it 0. Without a [global] section the query fails.
    struct Case {
        const char *global;
        int result, domain;
        const char *name;
    } cases[] = {
        {"[global]\n\tsecurity=ads\n\trealm=EX.COM\n\tworkgroup=EX\n", 0, 1, "EX.COM"},
        {"[global]\n\tsecurity=domain\n\tworkgroup=DOM\n", 0, 1, "DOM"},
        {"[global]\n\tsecurity=user\n\tworkgroup=WG\n", 0, 0, "WG"},
        {"[docs]\n\tpath=/volume1/docs\n", -1, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.global);
        WriteFile(TARV_WIN_SMB_CONF, c.global);
        char name[256] = "";
        int domain = 0;
        ASSERT_EQ(WINIQuery1(name, sizeof name, &domain, nullptr), c.result);
        // After a failure the name and flag are not checked, so callers should not rely on them.
        if (c.result == 0) {
            EXPECT_EQ(domain, c.domain);
            EXPECT_STREQ(name, c.name);
        }
    }
}

}  // namespace
