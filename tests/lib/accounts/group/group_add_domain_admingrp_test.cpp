/*
 * Checks how TARVGroupAddDomainAdminGrp fills "admin users" in the [global] section of smb.conf:
 * each test writes the file, makes the call and reads the result back. The security mode decides
 * the value: empty for "user", two domain groups for "ads" and "domain". Those groups are looked
 * up through wbinfo when winbind has a pid file, and otherwise put together from the workgroup
 * name. Two tests cover edits that must not happen, a list that is too long and a share lock held
 * by another process, and both expect the file unchanged.
 */
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "group_fixture.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/group.h"
#include "tarv/lock.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

const char *kSmbConf = "/usr/tarv/etc/smb.conf";

// Puts the given lines between two comments of [global], so the text must end with a newline or ";
// old key" would join its last line. The uneven spacing in [data] is there to show up an edit that
// reformats what it should only copy.
std::string SmbConf(const std::string &global)
{
    return "# written by the appliance\n"
           "[global]\n"
           "# domain settings\n" +
           global +
           "; old key\n"
           "[data]\n"
           "\tpath=/volume1/data\n"
           "\tcomment =  spaced   text \n"
           "\n";
}

// Has to match the end of SmbConf's text exactly; change the two together.
const char *kDataSection =
    "[data]\n"
    "\tpath=/volume1/data\n"
    "\tcomment =  spaced   text \n"
    "\n";

std::string AdminUsers()
{
    char buf[2048] = "";
    // A failed read gets a text of its own, because an empty value is a valid result for security
    // "user".
    if (TLIBCFileGetSectionValue(kSmbConf, "global", "admin users", buf, sizeof buf) < 0)
        return "<error>";
    return buf;
}

class AdminGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        groups::Write();
        tarvtest::MakeDirs("/usr/tarv/etc");
        tarvtest::WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\n");
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
    }
    // Locks belong to the process, so one left open by a test would still be held when the next
    // one starts.
    void TearDown() override { TLIBCFileLockCloseAll(); }
};

TEST_F(AdminGroups, ListFollowsTheSecurityModeAndKeepsTheRestOfTheFile)
{
    struct Case {
        const char *security;
        const char *expected;
    } cases[] = {
        {"user", ""},
        // No winbind running: the groups every domain has, by name.
        {"ads", "@WG\\Enterprise Admins,@WG\\Domain Admins"},
        {"domain", "@WG\\Enterprise Admins,@WG\\Domain Admins"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.security);
        tarvtest::WriteFile(kSmbConf, SmbConf(std::string("\tworkgroup=WG\n\tsecurity=") + c.security + "\n"));
        ASSERT_EQ(TARVGroupAddDomainAdminGrp(), 0) << std::hex << TLIBCErrGet();
        const std::string text = tarvtest::ReadFile(kSmbConf);
        // The newline is part of the search: for "user" the key must be present with nothing after
        // the equals sign, not merely absent.
        EXPECT_NE(text.find(std::string("\tadmin users=") + c.expected + "\n"), std::string::npos) << text;
        // The comments stay in [global].
        const std::string global = text.substr(0, text.find("[data]"));
        // Searching backwards from position 0 can only match at the very start, so this says that
        // the text begins with these two lines.
        EXPECT_EQ(global.rfind("# written by the appliance\n[global]\n", 0), 0u) << text;
        EXPECT_NE(global.find("\n# domain settings\n"), std::string::npos) << text;
        EXPECT_NE(global.find("\n; old key\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\tsecurity=" + std::string(c.security) + "\n"), std::string::npos) << text;
        // Other sections stay byte for byte.
        EXPECT_EQ(text.substr(text.find("[data]")), kDataSection);
    }
}

TEST_F(AdminGroups, RunningWinbindNamesTheGroupsBySid)
{
    tarvtest::WriteFile(kSmbConf,
                        SmbConf("\tworkgroup=WG\n\trealm=WG.EXAMPLE.COM\n\tsecurity=ads\n"));
    tarvtest::MakeDirs("/var/run");
    tarvtest::WriteFile("/var/run/winbindd.pid", "4242\n");
    const tarvtest::StandIn wbinfo = tarvtest::InstallStandIn("/usr/tarv/bin/wbinfo");
    // Plays the two steps of the lookup. "-D" gives the domain's SID, S-1-5-21-11-22-33, and "-s"
    // turns that SID with -512 or -519 added into a name. The " 2" after each name must not reach
    // the configuration.
    wbinfo.Script(
        "case \"$1\" in\n"
        "-D) printf 'Name              : WG\\nAlt_Name          : WG.EXAMPLE.COM\\n"
        "SID               : S-1-5-21-11-22-33\\n' ;;\n"
        "-s) case \"$2\" in\n"
        "    *-512) printf 'WG\\\\Domain Admins 2\\n' ;;\n"
        "    *-519) printf 'WG\\\\Enterprise Admins 2\\n' ;;\n"
        "    esac ;;\n"
        "esac");
    ASSERT_EQ(TARVGroupAddDomainAdminGrp(), 0) << std::hex << TLIBCErrGet();
    // The groups come in the order of the lookups, 512 before 519, which is the reverse of the
    // fallback by name.
    EXPECT_EQ(AdminUsers(), "@WG\\Domain Admins,@WG\\Enterprise Admins");
    EXPECT_EQ(wbinfo.CommandLines(), (std::vector<std::string>{"-D WG.EXAMPLE.COM", "-s S-1-5-21-11-22-33-512",
                                                               "-s S-1-5-21-11-22-33-519"}));
}

TEST_F(AdminGroups, FallbackThatCannotFitFails)
{
    // One entry is "@", 498 letters, a backslash and the group name: 517 characters for Enterprise
    // Admins and 513 for Domain Admins, or 1031 with the comma. The call must fail and not write a
    // shortened list.
    const std::string workgroup(498, 'W');
    const std::string before = SmbConf("\tworkgroup=" + workgroup + "\n\tsecurity=ads\n");
    tarvtest::WriteFile(kSmbConf, before);
    EXPECT_EQ(TARVGroupAddDomainAdminGrp(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(tarvtest::ReadFile(kSmbConf), before);
}

TEST_F(AdminGroups, WaitsForTheShareLockAndDropsTheShareCache)
{
    const std::string before = SmbConf("\tworkgroup=WG\n\tsecurity=user\n");
    tarvtest::WriteFile(kSmbConf, before);
    tarvtest::WriteFile("/tmp/.db.tarvshare.3827", "cache");

    // One pipe tells the parent that the lock is held, the other keeps the child holding it.
    // Without the first, the parent could make its call before the lock is taken.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Drops whatever lock files came over from the parent, so that the lock taken next is the
        // child's own.
        TLIBCFileLockCloseAll();
        const char ok = TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVGroupAddDomainAdminGrp(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    // Shows that the call waited for the lock and did not give up at the first refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(tarvtest::ReadFile(kSmbConf), before);
    // The file did not change, so the cache built from it is still good and has to stay.
    EXPECT_TRUE(tarvtest::Exists("/tmp/.db.tarvshare.3827"));
    (void)!write(release[1], "x", 1);
    int status = 0;
    // The lock goes with the child, so its end must be awaited before the second call.
    waitpid(holder, &status, 0);

    // Free again: the edit goes through, and the share cache built from the old file goes.
    ASSERT_EQ(TARVGroupAddDomainAdminGrp(), 0) << std::hex << TLIBCErrGet();
    EXPECT_FALSE(tarvtest::Exists("/tmp/.db.tarvshare.3827"));
    EXPECT_EQ(AdminUsers(), "");
}

}  // namespace
