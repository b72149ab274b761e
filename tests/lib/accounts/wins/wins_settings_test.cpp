// The advanced options, the [global] rewrite of each membership mode, the state file and
// the switches, over fixture files in the sandbox with the real section readers and writers.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/share.h"
#include "tarv/wins.h"
#include "tarv_test.h"
#include "io_faults.h"
#include "wins_fixture.h"
#include "tarv/list.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Goes through the real section reader: the keys of the filled hash are listed first, then each
// one is looked up. Comparing the whole map makes a key too many fail a test as surely as a
// missing one. A failed read is recorded and the test goes on with what the hash holds.
std::map<std::string, std::string> Global(const char *path)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    EXPECT_GE(TLIBCFileGetSection(path, "global", hash.addr()), 0);
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    TLIBCSzHashEnumKey(hash.p, keys.addr());
    std::map<std::string, std::string> out;
    for (int i = 0; i < keys.p->nItem; ++i) {
        const char *k = TLIBCSzListGet(keys.p, i);
        out[k] = TLIBCSzHashGetValue(hash.p, k);
    }
    return out;
}

TEST(WinsAdvConf, ReadTable)
{
    TARVWINADVCONF conf;
    // Filled with 0x55 so that the comparison with an all-zero struct proves the reader cleared
    // the whole of it, although there was no file to read and the call still returned 0.
    memset(&conf, 0x55, sizeof conf);
    ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);  // no file
    TARVWINADVCONF zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&conf, &zero, sizeof conf), 0);

    // Expected values show the rules: an absent group depth, 0 and 100 all come out as 1, while 5
    // is kept. Text values match in their exact case, so "yes" turns on symlinks but "YES" does
    // not, and "dirsort" counts where "Dirsort" does not.
    struct Case {
        const char *body;
        int expand;
        int follow;
        int dirsort;
    } cases[] = {
        {"follow symlinks=yes\n", 1, 1, 0},
        {"winbind expand groups=0\nfollow symlinks=YES\n", 1, 0, 0},
        {"winbind expand groups=100\nvfs objects=dirsort\n", 1, 0, 1},
        {"winbind expand groups=5\nvfs objects=Dirsort\n", 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        WriteFile(TARV_WIN_SMBINFO_CONF, std::string("[global]\n") + c.body);
        ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);
        EXPECT_EQ(conf.winbindExpandGroups, c.expand);
        EXPECT_EQ(conf.blFollowSymlinks, c.follow);
        EXPECT_EQ(conf.blVfsDirsort, c.dirsort);
    }
    // Longer than the field: of 1100 characters the first 1023 are kept. The log level after it
    // must still be read as 7, so the overlong line may not disturb the next one.
    const std::string veto(1100, 'v');
    WriteFile(TARV_WIN_SMBINFO_CONF, "[global]\nveto files=" + veto + "\nlog level=7\n");
    ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);
    EXPECT_EQ(std::string(conf.szVetoFiles), veto.substr(0, 1023));
    EXPECT_EQ(conf.logLevel, 7);
    EXPECT_EQ(TARVWinGetAdvConf(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Starts each test with a file that has one key to keep, a second section, and a mode and group of
// its own. In conf_ all but three fields are zero, so the switches left alone are written as "no".
class WinsAdvConfWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(TARV_WIN_SMBINFO_CONF, kOld, 0640, 0, 4);
        memset(&conf_, 0, sizeof conf_);
        conf_.blWideLinks = 1;
        conf_.logLevel = 3;
        strcpy(conf_.szVetoFiles, "/*.tmp/");
    }
    // Also the reference for refused requests, which must leave the file equal to this text byte
    // for byte.
    static constexpr const char *kOld = "[global]\n    enable nt4 enum=yes\n\n[other]\n    a=1\n";
    TARVWINADVCONF conf_;
};

TEST_F(WinsAdvConfWrite, FileKeysGiveANewFileOfGlobalAlone)
{
    // A stale temporary file of the old way of writing has no say.
    WriteFile("/usr/tarv/etc/smbinfo.conf.tmp", "[global]\nold=1");
    // The keys of the file part are merged into the old [global]: "enable nt4 enum" stays though
    // it is not in that part, and the section [other] is dropped. The insecure widelinks line
    // comes out "yes" too, with only blWideLinks, logLevel and szVetoFiles set.
    ASSERT_EQ(TARVWinSetAdvConf(conf_, TARV_WIN_ADVCONF_FILE), 0);
    const std::string text = ReadFile(TARV_WIN_SMBINFO_CONF);
    // The first ten characters are the blank line and the header. The keys after them are compared
    // as a set of lines, which leaves their order open.
    EXPECT_EQ(text.substr(0, 10), "\n[global]\n");
    EXPECT_EQ(winstest::LineSet(text),
              (std::set<std::string>{"", "[global]", "    enable nt4 enum=yes", "    follow symlinks=no",
                                     "    wide links=yes", "    allow insecure widelinks=yes", "    msdfs root=no",
                                     "    vfs objects=", "    enable veto files=no", "    reset on zero vc=no",
                                     "    log level=3", "    veto files=/*.tmp/"}));
    // A file written anew would get the mode and group of the writing process, so the old 0640 and
    // group 4 have to be carried over. The mask 07777 strips the file type from st_mode.
    struct stat st;
    ASSERT_EQ(stat(TARV_WIN_SMBINFO_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 4u);
}

TEST_F(WinsAdvConfWrite, RefusedRequestsLeaveTheFileAsItWas)
{
    // Neither 0 nor 4 is a part that can be written; both are refused before the file is touched.
    for (int part : {0, 4}) {
        EXPECT_EQ(TARVWinSetAdvConf(conf_, static_cast<TARV_WIN_ADVCONF_PART>(part)), -1) << part;
        EXPECT_EQ(ReadFile(TARV_WIN_SMBINFO_CONF), kOld) << part;
    }
    // Written as it is, this value would end its line and open a section [x] with a path in the
    // settings file. One such field refuses the whole request, the valid fields with it.
    strcpy(conf_.szVetoFiles, "/a/\n[x]\npath=/");
    EXPECT_EQ(TARVWinSetAdvConf(conf_, TARV_WIN_ADVCONF_ALL), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_SMBINFO_CONF), kOld);
}

// Adds no set-up of its own; the name just sets apart a test that creates network interfaces and
// needs the right to do so.
class WinsAdvConfNetNs : public ::testing::Test {};

TEST_F(WinsAdvConfNetNs, RegisterNicKeepsExistingInterfacesAndDomainKeysOnly)
{
    // Makes a veth pair so that eth0 exists and is up, while eth9 is never created. The assertion
    // ends the test if the link cannot be made, since the cases below would then mean nothing.
    const tarvtest::RunResult r =
        tarvtest::Run({"/bin/sh", "-c", "ip link add eth0 type veth peer name peer0 && ip link set eth0 up"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Names without an interface are dropped from the list, so "eth0,eth9" becomes "eth0". When
    // none is left the key is still written, with an empty value.
    struct Case {
        const char *given;
        const char *written;
    } cases[] = {{"eth0,eth9", "eth0"}, {"eth9", ""}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        WriteFile(TARV_WIN_SMBINFO_CONF, "[global]\n    follow symlinks=yes\n");
        TARVWINADVCONF conf;
        memset(&conf, 0, sizeof conf);
        strcpy(conf.szRegisterNic, c.given);
        conf.winbindExpandGroups = 4;
        // The symlink switch in conf is zero, yet the file must keep "follow symlinks=yes": that
        // key is outside the domain part, so the request has no say in it.
        ASSERT_EQ(TARVWinSetAdvConf(conf, TARV_WIN_ADVCONF_DOMAIN), 0);
        EXPECT_EQ(Global(TARV_WIN_SMBINFO_CONF),
                  (std::map<std::string, std::string>{{"follow symlinks", "yes"},
                                                      {"enable nt4 enum", "no"},
                                                      {"server signing", "no"},
                                                      {"advanced_domain_option", "no"},
                                                      {"register nic", c.written},
                                                      {"winbind expand groups", "4"}}));
    }
    // The check edits the list it is given: eth9 stood first and is gone afterwards, which puts
    // eth0 at index 0. The pushes take the address of the pointer and can change it, so go on with
    // list itself and not with an earlier copy.
    TLIBSZLIST *list = TLIBCSzListAlloc(1024);
    TLIBCSzListPush(&list, "eth9");
    TLIBCSzListPush(&list, "eth0");
    TLIBCSzListPush(&list, "lo");
    EXPECT_EQ(TARVWinCheckNic(list), 1);
    EXPECT_STREQ(TLIBCSzListGet(list, 0), "eth0");
    TLIBCSzListFree(list);
}

// ---- The [global] rewrite ----

const char kShare[] = "[share]\n\tpath=/volume1/share\n\tcomment=a;b\n";

// Builds the smb.conf that the rewrite tests start from. Its [global] mixes keys that some modes
// drop, a plain comment line and a commented-out pair; kShare comes last so that a test can check
// the end of the file for unchanged bytes.
std::string SmbConf(const char *security, const char *realm)
{
    return std::string("[global]\n# note\n\tsecurity=") + security + "\n\trealm=" + realm +
           "\n\tclient NTLMv2 auth=no\n\tpassword server=dc1\n\tworkgroup=W\n\t;x=1\n" + kShare;
}

// Owns the strings that the pointers in join lead to. A copied or moved request would still point
// into the old object, so keep it where it was built; the tables below construct theirs in place.
struct JoinRequest {
    TARVWINJOIN join;
    std::string domain = "WorkGroup", user, password;
    JoinRequest(int blJoin, const char *realm, const char *dc, const char *netbios, const char *dom = "WorkGroup")
        : domain(dom)
    {
        memset(&join, 0, sizeof join);
        join.blJoin = blJoin;
        join.szDomain = domain.data();
        join.szUser = user.data();
        join.szPassword = password.data();
        strcpy(join.szRealm, realm);
        strcpy(join.szDC, dc);
        strcpy(join.szNetbios, netbios);
    }
};

// Gives each test the private folder without a workgroup file, and a share cache. Tests of this
// group replace smb.conf themselves before they call the rewrite.
class WinsSmbConf : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/usr/tarv/etc/private");
        // Left by an earlier test of the process, it would answer a join without a name.
        tarvtest::RemoveAll("/usr/tarv/etc/private/workgroup");
        // Present from the start, so that its absence later shows a finished rewrite and its
        // presence shows that nothing was written.
        WriteFile(TARV_SHARE_DB_PATH, "cache");
    }
};

TEST_F(WinsSmbConf, RewriteOfEachMode)
{
    using Keys = std::map<std::string, std::string>;
    // One rewrite: security and realm describe the file before, blAds and blSasl go to the call,
    // and after is the whole of [global] that must result. An empty DC drops the old "password
    // server=dc1". "client NTLMv2 auth" goes in the ADS join and in a leave from either domain
    // mode, but stays in the NT4 join and in workgroup mode. A leave resets the realm to "*"
    // unless the file was already in workgroup mode, where "R" stays.
    struct Row {
        const char *what;
        const char *security, *realm;  // of the fixture
        JoinRequest request;
        int blAds, blSasl;
        const char *workgroupFile;  // nullptr: none
        Keys after;
    } rows[] = {
        {"ADS join",
         "ads",
         "R",
         JoinRequest(1, "EX.COM", "dc1", "EX"),
         1,
         1,
         nullptr,
         {{"security", "ads"},
          {"realm", "EX.COM"},
          {"password server", "dc1"},
          {"client ldap sasl wrapping", "sign"},
          {"workgroup", "EX"}}},
        {"ADS join, workgroup from the file",
         "ads",
         "R",
         JoinRequest(1, "EX.COM", "", ""),
         1,
         0,
         "Workgroup: WF\n",
         {{"security", "ads"}, {"realm", "EX.COM"}, {"workgroup", "WF"}}},
        {"NT4 join",
         "domain",
         "*",
         JoinRequest(1, "", "dc2:139", "", "DOM"),
         0,
         0,
         nullptr,
         {{"security", "domain"},
          {"realm", "*"},
          {"client NTLMv2 auth", "no"},
          {"password server", "dc2:139"},
          {"workgroup", "DOM"}}},
        {"leave from ADS",
         "ads",
         "R",
         JoinRequest(0, "", "", ""),
         0,
         0,
         nullptr,
         {{"security", "user"}, {"realm", "*"}, {"workgroup", "WorkGroup"}}},
        {"leave from NT4",
         "domain",
         "*",
         JoinRequest(0, "", "", ""),
         0,
         0,
         nullptr,
         {{"security", "user"}, {"realm", "*"}, {"workgroup", "WorkGroup"}}},
        {"leave in workgroup mode",
         "user",
         "R",
         JoinRequest(0, "", "", ""),
         0,
         1,
         nullptr,
         {{"security", "user"},
          {"realm", "R"},
          {"client NTLMv2 auth", "no"},
          {"client ldap sasl wrapping", "sign"},
          {"workgroup", "WorkGroup"}}},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        // All three files are set again for each row: the last rewrite changed smb.conf and
        // removed the cache, and a workgroup file left behind would supply a name to a later join.
        WriteFile(TARV_WIN_SMB_CONF, SmbConf(row.security, row.realm));
        WriteFile(TARV_SHARE_DB_PATH, "cache");
        tarvtest::RemoveAll("/usr/tarv/etc/private/workgroup");
        if (row.workgroupFile != nullptr)
            WriteFile("/usr/tarv/etc/private/workgroup", row.workgroupFile);
        ASSERT_EQ(ErrWINISmbConfModify1(&row.request.join, row.blAds, row.blSasl), 0);
        EXPECT_EQ(Global(TARV_WIN_SMB_CONF), row.after);
        const std::string text = ReadFile(TARV_WIN_SMB_CONF);
        // The comment line without "=" survives the rewrite, whereas the commented-out pair ";x=1"
        // is dropped. The search for ";x" does not hit the "a;b" of the share.
        EXPECT_NE(text.find("\n# note\n"), std::string::npos);
        EXPECT_EQ(text.find(";x"), std::string::npos);
        // Has to come first: with a shorter text the subtraction below would wrap round and substr
        // would throw.
        ASSERT_GE(text.size(), strlen(kShare));
        EXPECT_EQ(text.substr(text.size() - strlen(kShare)), kShare);
        // A cache that outlived the rewrite would describe shares by the old settings, so success
        // includes its removal.
        EXPECT_FALSE(Exists(TARV_SHARE_DB_PATH));
        // Checked after each row, as a lock kept past the return would make the next writer wait.
        EXPECT_TRUE(winstest::LockableElsewhere("/tmp/lock/lock_smb"));
    }
}

TEST_F(WinsSmbConf, RefusedRequestsWriteNothing)
{
    const std::string before = SmbConf("ads", "R");
    // All of these are ADS joins without SASL wrapping. The code tells the reasons apart: a
    // missing name is a system error, an unfit character a bad parameter, a failed sync a write
    // error.
    struct Case {
        const char *what;
        JoinRequest request;
        int code;
        bool syncFails = false;  // the new smb.conf cannot be synced
    } cases[] = {
        {"ADS join without NetBIOS name or workgroup file", JoinRequest(1, "EX.COM", "", ""), TLIB_ERR_SYSTEM},
        {"realm with a line break", JoinRequest(1, "EX.COM\n[x]", "", "EX"), TLIB_ERR_BAD_PARAMETER},
        {"DC ending in a backslash", JoinRequest(1, "EX.COM", "dc1\\", "EX"), TLIB_ERR_BAD_PARAMETER},
        {"NetBIOS name with a control character", JoinRequest(1, "EX.COM", "", "E\tX"), TLIB_ERR_BAD_PARAMETER},
        {"smb.conf that cannot be written", JoinRequest(1, "EX.COM", "", "EX"), TLIB_ERR_WRITE, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(TARV_WIN_SMB_CONF, before);
        tarvtest::SyslogClear();
        {
            // Lives in a block of its own so that the fault is lifted before the files are read
            // back. It is set for the path with a dot appended, not for smb.conf itself, and only
            // in the last case.
            std::unique_ptr<tarvtest::IoFault> fault;
            if (c.syncFails)
                fault = std::make_unique<tarvtest::IoFault>(tarvtest::IoCall::kFsync, TARV_WIN_SMB_CONF ".");
            EXPECT_EQ(ErrWINISmbConfModify1(&c.request.join, 1, 0), -1);
        }
        // The return value is -1 in every case, so this code is what shows that the request failed
        // for the expected reason.
        EXPECT_EQ(TLIBCErrGet(), c.code);
        EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), before);
        EXPECT_TRUE(Exists(TARV_SHARE_DB_PATH));
        if (!c.syncFails)
            continue;
        // The line of the section writer's failure is the line number and the text alone.
        bool logged = false;
        for (const std::string &m : tarvtest::SyslogMessages()) {
            // Finds the closing bracket before the text. In "(123) TLIBC..." it is at 4, and the
            // first character from 1 on that is no digit must be there too. The length check then
            // rules out anything after the text.
            const size_t end = m.find(") TLIBCFileSetSection failed [B00]!!");
            logged = logged || (m[0] == '(' && end != std::string::npos &&
                                m.find_first_not_of("0123456789", 1) == end &&
                                end + strlen(") TLIBCFileSetSection failed [B00]!!") == m.size());
        }
        EXPECT_TRUE(logged);
    }
    // A workgroup file whose name would end in a backslash is refused the same way.
    WriteFile("/usr/tarv/etc/private/workgroup", "Workgroup: WF\\\n");
    // The name comes from the file here and not from the request, so it has to pass the same
    // check. A backslash at the end of a line in smb.conf joins the next line to it.
    JoinRequest fromFile(1, "EX.COM", "", "");
    EXPECT_EQ(ErrWINISmbConfModify1(&fromFile.join, 1, 0), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), before);
}

// Whether a syslog message is "(<line>) " and text, and nothing more.
bool LoggedWithLine(const std::string &text)
{
    for (const std::string &m : tarvtest::SyslogMessages()) {
        // For "(57) text" the bracket is at 3, and 3 + 2 plus the length of the text must give the
        // whole message. Asking for more than 1 refuses "()" without a number, which the digit
        // test alone would let through.
        const size_t end = m.find(") " + text);
        if (!m.empty() && m[0] == '(' && end != std::string::npos && end > 1 &&
            m.find_first_not_of("0123456789", 1) == end && end + 2 + text.size() == m.size())
            return true;
    }
    return false;
}

// The rewrite reads [global] twice, for the membership and then for its pairs, and writes
// it back: an smb.conf that cannot be read the second time, or that has lost its [global]
// by the write, has a line of its own and is left as it stands.
TEST_F(WinsSmbConf, ASectionUnreadableOrGoneAfterTheMembershipReadIsLogged)
{
    const std::string noGlobal = std::string(kShare);
    // The two losses end differently for the caller: an unreadable file gives -1, but a section
    // gone by the write gives 0 with a log line, although nothing was written.
    struct Case {
        const char *what;
        bool toDirectory;  // smb.conf becomes a folder; else a file without [global]
        int result;
        const char *line;
    } cases[] = {
        {"unreadable at the second read", true, -1, "TLIBCFileGetSection failed [900]!!"},
        {"no [global] at the write", false, 0, "TLIBCFileSetSection error [no glbal section]!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The row before left a folder at this path, and a file cannot be written over it.
        tarvtest::RemoveAll(TARV_WIN_SMB_CONF);
        WriteFile(TARV_WIN_SMB_CONF, SmbConf("ads", "R"));
        WriteFile(TARV_SHARE_DB_PATH, "cache");
        tarvtest::SyslogClear();
        JoinRequest leave(0, "", "", "");
        {
            // The membership read goes on with the file it opened.
            tarvtest::AfterOpen change(TARV_WIN_SMB_CONF, [&] {
                // Unlinking keeps the old contents alive for the descriptor already open, so the
                // membership is still read as ADS. Writing into the same file instead would change
                // what that first read sees.
                ASSERT_EQ(unlink(TARV_WIN_SMB_CONF), 0);
                if (c.toDirectory)
                    tarvtest::MakeDirs(TARV_WIN_SMB_CONF);
                else
                    WriteFile(TARV_WIN_SMB_CONF, noGlobal);
            });
            EXPECT_EQ(ErrWINISmbConfModify1(&leave.join, 0, 0), c.result);
            // Without this a rewrite that never opened the file, and so never met the change,
            // could pass for one that handled it.
            EXPECT_TRUE(change.Ran());
        }
        EXPECT_TRUE(LoggedWithLine(c.line)) << testing::PrintToString(tarvtest::SyslogMessages());
        struct stat st;
        ASSERT_EQ(stat(TARV_WIN_SMB_CONF, &st), 0);
        if (c.toDirectory)
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        else
            EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), noGlobal);
        // Nothing was written, so the share cache still matches smb.conf.
        EXPECT_TRUE(Exists(TARV_SHARE_DB_PATH));
        // Both ways out, the failure and the early end with 0, have to give the lock back.
        EXPECT_TRUE(winstest::LockableElsewhere("/tmp/lock/lock_smb"));
    }
    tarvtest::RemoveAll(TARV_WIN_SMB_CONF);
}

TEST_F(WinsSmbConf, TheLockIsReleasedOnFailureAndWaitedForWhenHeld)
{
    // No "security" key means that the mode cannot be told, which fails the call.
    const std::string noSecurity = "[global]\n\tworkgroup=W\n";
    WriteFile(TARV_WIN_SMB_CONF, noSecurity);
    JoinRequest leave(0, "", "", "");
    EXPECT_EQ(ErrWINISmbConfModify1(&leave.join, 0, 0), -1);
    EXPECT_TRUE(winstest::LockableElsewhere("/tmp/lock/lock_smb"));

    // Without a [global] section the membership cannot be read either: nothing is written.
    const std::string noGlobal = std::string(kShare);
    WriteFile(TARV_WIN_SMB_CONF, noGlobal);
    EXPECT_EQ(ErrWINISmbConfModify1(&leave.join, 0, 0), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), noGlobal);

    WriteFile(TARV_WIN_SMB_CONF, SmbConf("ads", "R"));
    {
        // Holds the lock for this block alone. The rewrite must give up here, so the assertion
        // below first makes sure that the lock was really obtained.
        tarvtest::LockHolder holder("/tmp/lock/lock_smb", LOCK_EX);
        ASSERT_TRUE(holder.held());
        // Pauses are added up instead of slept, so the full wait can be compared exactly and costs
        // no real time.
        tarvtest::PausesPassAtOnce clock;
        EXPECT_EQ(ErrWINISmbConfModify1(&leave.join, 0, 0), -1);
        EXPECT_EQ(clock.Total(), std::chrono::seconds(10));  // its ten seconds, then given up
    }
    // The request that gave up would have succeeded on this file, so the unchanged text shows that
    // it did not write without the lock.
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), SmbConf("ads", "R"));
    EXPECT_EQ(ErrWINISmbConfModify1(nullptr, 0, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// ---- Small readers ----

TEST(WinsWorkgroupFile, NameAfterTheFirstBlank)
{
    tarvtest::MakeDirs("/usr/tarv/etc/private");
    const char *path = "/usr/tarv/etc/private/workgroup";
    // The name is what follows the first blank, up to the line end, with "\r\n" cut as well. No
    // blank at all, or nothing after it, is a failure. A row without a message leaves the log
    // unchecked.
    struct Case {
        const char *content;  // nullptr: no file
        int result;
        const char *name;
        const char *message = nullptr;  // the whole syslog message
    } cases[] = {
        {"Workgroup: DOM\n", 0, "DOM"},
        {"Workgroup: DOM\r\n", 0, "DOM"},
        {"Workgroup: DOM", 0, "DOM"},  // no newline: nothing is cut
        {"Workgroup: LONGNAME\n", 0, "LONG"},
        {"Workgroup:\n", -1, ""},
        {"Workgroup: \n", -1, "", "can't get workgroup name from file (1)"},
        {"", -1, ""},
        {nullptr, -1, "", "can't open workgroup file (2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "(none)");
        tarvtest::RemoveAll(path);
        if (c.content != nullptr)
            WriteFile(path, c.content);
        tarvtest::SyslogClear();
        // Room for four characters and the terminator, which is why LONGNAME comes back as LONG
        // and still counts as success. The filling makes sure that a name found was written by the
        // call.
        char buf[5] = "zzzz";
        EXPECT_EQ(WINIReadADSWorkgroup(buf, sizeof buf), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(buf, c.name);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(winstest::Logged(c.message));
        }
    }
    tarvtest::RemoveAll(path);
    char buf[8];
    EXPECT_EQ(WINIReadADSWorkgroup(buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
    EXPECT_EQ(WINIReadADSWorkgroup(nullptr, 8), -1);

    // The mode is ADS just for the lower-case value in [global]: "ADS" does not count, nor does a
    // "security=ads" in another section. A missing smb.conf answers 0, not an error.
    struct Mode {
        const char *conf;
        int ads;
    } modes[] = {{"[global]\n\tsecurity=ads\n", 1},
                 {"[global]\n\tsecurity=ADS\n", 0},
                 {"[global]\n\tsecurity=user\n[x]\n\tsecurity=ads\n", 0}};
    for (const Mode &m : modes) {
        WriteFile(TARV_WIN_SMB_CONF, m.conf);
        EXPECT_EQ(TARVWinIsADS(), m.ads) << m.conf;
    }
    tarvtest::RemoveAll(TARV_WIN_SMB_CONF);
    EXPECT_EQ(TARVWinIsADS(), 0);
}

TEST(WinsTrimMarks, CommentKeysGo)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    // Two keys begin with a mark and two do not; "d#" shows that a mark further on does not count.
    // The call returns 0 for success, not the number of keys removed.
    for (const char *k : {"#a", ";b", "c", "d#"})
        TLIBCSzHashSetValue(hash.addr(), k, "1");
    EXPECT_EQ(TARVWinTrimMarkElements(hash.p), 0);
    EXPECT_EQ(TLIBCSzHashGetValue(hash.p, "#a"), nullptr);
    EXPECT_EQ(TLIBCSzHashGetValue(hash.p, ";b"), nullptr);
    EXPECT_NE(TLIBCSzHashGetValue(hash.p, "c"), nullptr);
    EXPECT_NE(TLIBCSzHashGetValue(hash.p, "d#"), nullptr);
}

// ---- State file ----

TEST(WinsState, TheFirstFailureStaysCurrent)
{
    // Each call stores its own pair, and the winstate lines hold the current state. "start" of A
    // yields to the error of B; the success of C then gets its line but does not replace that
    // error.
    ASSERT_EQ(TARVWinState1Set("A", "start"), 0);
    ASSERT_EQ(TARVWinState1Set("B", "Error System."), 0);
    ASSERT_EQ(TARVWinState1Set("C", "success"), 0);
    EXPECT_EQ(winstest::LineSet(ReadFile(TARV_WIN_STATE_FILE)),
              (std::set<std::string>{"A=start", "B=Error System.", "C=success", "winstate_func=B",
                                     "winstate_error=Error System."}));
    // A stored value that begins "start" or "success", the empty one too, yields.
    for (const char *stored : {"", "st", "succ"}) {
        WriteFile(TARV_WIN_STATE_FILE, std::string("winstate_func=X\nwinstate_error=") + stored + "\n");
        // X had no line of its own, so nothing of it is left once D has taken over both winstate
        // lines.
        ASSERT_EQ(TARVWinState1Set("D", "fail"), 0);
        EXPECT_EQ(winstest::LineSet(ReadFile(TARV_WIN_STATE_FILE)),
                  (std::set<std::string>{"winstate_func=D", "winstate_error=fail", "D=fail"}))
            << stored;
    }
    EXPECT_EQ(TARVWinState1Set(nullptr, "x"), -1);
    EXPECT_EQ(TARVWinState1Set("x", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// ---- Winbind account and switches ----

TEST(WinsAuthUser, PasswordReachesNetThroughItsEnvironmentAndIsNeverLogged)
{
    // Puts a recording program in the place of net, so that the arguments and the environment of
    // each call can be looked at afterwards.
    const tarvtest::StandIn net = tarvtest::InstallStandIn(TARV_WIN_NET);
    tarvtest::SyslogClear();
    // A shell would run the part in $( ) and create /tmp/p; the blank would split an argument, and
    // "%" is where "-U" parts the user from a password. It has to arrive unchanged.
    const std::string hostile = "$(touch /tmp/p) x%y";
    // Long enough to show a cut by a buffer of fixed size on the way to the program.
    const std::string longPass(5000, 'p');
    TARVWinSetWbinfoAuthUser("DOM", "user", hostile.c_str());
    TARVWinSetWbinfoAuthUser("DOM", "user", longPass.c_str());
    TARVWinSetWbinfoAuthUser(nullptr, "user", "x");
    const std::vector<tarvtest::StandInCall> calls = net.Calls();
    // Three requests but two calls: the one without a domain is turned away before net is started,
    // and logs the parameter failure looked for below.
    ASSERT_EQ(calls.size(), 2u);
    // The account alone on the command line, which every local user can read; the password
    // in PASSWD, where net looks when "-U" carries none.
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{TARV_WIN_NET, "setauthuser", "-U", "user"}));
    EXPECT_EQ(calls[0].Env("PASSWD"), hostile);
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{TARV_WIN_NET, "setauthuser", "-U", "user"}));
    EXPECT_EQ(calls[1].Env("PASSWD"), longPass);
    EXPECT_FALSE(Exists("/tmp/p"));
    EXPECT_TRUE(winstest::Logged("set auth user parameter fail"));
    // Looks for fragments and not for the whole passwords, so that a shortened one in a message
    // would be found too.
    for (const std::string &line : tarvtest::SyslogMessages()) {
        EXPECT_EQ(line.find("touch /tmp/p"), std::string::npos) << line;
        EXPECT_EQ(line.find("ppppp"), std::string::npos) << line;
    }
}

TEST(WinsSwitches, ServiceAndJoinedFlag)
{
    const char *script = "/usr/tarv/etc/rc.d/S80samba.sh";
    const tarvtest::StandIn samba = tarvtest::InstallStandIn(script);
    WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\n");
    // Only 1 starts the service here; 0 and 2 both run the script with "stop". All three return 1,
    // and a missing script gives -1.
    EXPECT_EQ(TarvWinNetwork(1), 1);
    EXPECT_EQ(TarvWinNetwork(0), 1);
    EXPECT_EQ(TarvWinNetwork(2), 1);
    EXPECT_EQ(samba.CommandLines(), (std::vector<std::string>{"start", "stop", "stop"}));
    tarvtest::RemoveAll(script);
    EXPECT_EQ(TarvWinNetwork(1), -1);

    // The administrator groups come from winbind by the domain's SID.
    WriteFile("/var/run/winbindd.pid", "1\n");
    // Answers the chain of queries: the domain name gives the SID, then the SID with -512 and -519
    // gives the two group names. Anything else exits with 1. The four backslashes become two in
    // the script, and printf makes one of them.
    tarvtest::InstallStandIn(TARV_WIN_WBINFO)
        .Script("case \"$1 $2\" in\n"
                "  '-D DOM.COM') printf 'SID : S-1-5-21-7\\n' ;;\n"
                "  '-s S-1-5-21-7-512') printf 'DOM\\\\Domain Admins 2\\n' ;;\n"
                "  '-s S-1-5-21-7-519') printf 'DOM\\\\Enterprise Admins 2\\n' ;;\n"
                "  *) exit 1 ;;\n"
                "esac");
    const std::string smb = "[global]\n\tsecurity=ads\n\trealm=DOM.COM\n\tworkgroup=DOM\n";
    WriteFile(TARV_WIN_SMB_CONF, smb);
    // Clearing the flag touches the info file alone; smb.conf must stay as it was. Setting it also
    // adds the administrators.
    EXPECT_EQ(TARVWinDomainJoinedSet(0), 0);
    EXPECT_NE(ReadFile("/etc/tarvinfo.conf").find("domainjoined=\"no\""), std::string::npos);
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), smb);
    EXPECT_EQ(TARVWinDomainJoinedSet(1), 0);
    EXPECT_NE(ReadFile("/etc/tarvinfo.conf").find("domainjoined=\"yes\""), std::string::npos);
    // The type number after each name is cut off, the name gets the "@" that marks a group in
    // smb.conf, and a comma joins the two.
    EXPECT_EQ(Global(TARV_WIN_SMB_CONF)["admin users"], "@DOM\\Domain Admins,@DOM\\Enterprise Admins");
}

}  // namespace
