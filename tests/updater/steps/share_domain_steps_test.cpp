// The file-sharing and domain steps over sandbox fixtures with the real section and
// key=value writers, the real domain leave, and stand-ins for the rc scripts and the
// domain tools. Every step runs twice: a second run leaves what the first left.
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "lock_holder.h"
#include "tarv/conf.h"
#include "tarv/ldap.h"
#include "tarv/share.h"
#include "tarv/wins.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

const char *kLiveSmb = "/usr/tarv/etc/smb.conf";
const char *kFactorySmb = "/usr/tarv/etc.defaults/smb.conf";
const char *kSmbPasswd = "/usr/tarv/etc/private/smbpasswd";

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The structure is zeroed first, so after a failed stat the caller compares zeros and not leftover
// memory.
struct stat Stat(const char *path)
{
    struct stat st;
    memset(&st, 0, sizeof st);
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st;
}

// The entries of a directory whose names begin with the prefix.
std::vector<std::string> Entries(const std::string &dir, const std::string &prefix)
{
    // Used with the name of a rewritten file to find temporary files left beside it. A directory
    // that cannot be opened gives an empty list.
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

// ---- max protocol

const std::string kWithKey =
    "[global]\n    max protocol = smb2\n    workgroup = W\n# note\n[docs]\n    path = /volume1/docs\n";

TEST(SmbMaxProtocolStep, OnlyTheKeyGoesFromBothFiles)
{
    // The lock files live in this directory, so it has to exist before a step takes a lock.
    tarvtest::MakeDirs("/tmp/lock");
    WriteFile(kFactorySmb, kWithKey);
    // The mode 0640 is set on purpose, to show below that rewriting the file keeps it.
    WriteFile(kLiveSmb, kWithKey, 0640);
    WriteFile(TARV_SHARE_DB_PATH, "cache");
    ASSERT_EQ(UpdateSmbMaxProtocol(), 0);
    for (const char *path : {kFactorySmb, kLiveSmb}) {
        SCOPED_TRACE(path);
        const std::string text = ReadFile(path);
        EXPECT_FALSE(Has(text, "max protocol"));
        // The changed [global] section comes back in the writer's own form, with a tab and no
        // spaces around the equals sign, while [docs] keeps its original spacing.
        EXPECT_TRUE(Has(text, "\tworkgroup=W\n"));
        EXPECT_TRUE(Has(text, "# note\n"));
        EXPECT_TRUE(Has(text, "[docs]\n    path = /volume1/docs\n"));
    }
    EXPECT_EQ(Stat(kLiveSmb).st_mode & 07777, 0640u);
    // The cached share database was built from the old smb.conf, so it must be gone once the step
    // has changed that file.
    EXPECT_FALSE(Exists(TARV_SHARE_DB_PATH));

    // A second run, and a file without the key: nothing is rewritten.
    const std::string once = ReadFile(kLiveSmb);
    // A file replaced by renaming would get a new inode, and one rewritten in place a new
    // modification time, so checking both rules out either kind of write, even with equal text.
    const struct stat before = Stat(kLiveSmb);
    // The pause moves the clock on, so a rewrite could not end up with the same time stamp.
    sleep(1);
    ASSERT_EQ(MigrateCheckSmbMaxProtocol(), 0);
    const struct stat after = Stat(kLiveSmb);
    EXPECT_EQ(ReadFile(kLiveSmb), once);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The missing factory copy makes the step return -1, but it must not end the work early: the live
// file still loses the key.
TEST(SmbMaxProtocolStep, MissingFactoryCopyStillTreatsTheLiveFile)
{
    tarvtest::MakeDirs("/tmp/lock");
    tarvtest::RemoveAll(kFactorySmb);
    WriteFile(kLiveSmb, kWithKey);
    tarvtest::SyslogClear();
    EXPECT_EQ(MigrateCheckSmbMaxProtocol(), -1);
    EXPECT_FALSE(Has(ReadFile(kLiveSmb), "max protocol"));
    EXPECT_TRUE(tarvtest::SyslogContains("updater_lib:"));
    EXPECT_TRUE(tarvtest::SyslogContains("TLIBCFileGetSection(/usr/tarv/etc.defaults/smb.conf, global) fail"));
}

// ---- register nic, with only eth0 in the namespace

class RegisterNicNetNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates eth0 as one end of a virtual pair, so the step finds a real interface of that
        // name without needing hardware. It takes the right to configure the network.
        const tarvtest::RunResult r =
            tarvtest::Run({"/bin/sh", "-c", "ip link add eth0 type veth peer name peer0 && ip link set eth0 up"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static std::string Conf(const std::string &nics)
    {
        // The two other keys are there to show that rewriting the interface list does not drop or
        // change the settings beside it.
        return "[global]\n    register nic=" + nics + "\n    winbind expand groups=4\n    follow symlinks=yes\n";
    }
};

TEST_F(RegisterNicNetNs, VanishedNamesAreDropped)
{
    struct Case {
        // For eth0,,eth9 the empty entry goes together with the vanished name, leaving eth0
        // without stray commas. If no name is left, the value becomes empty.
        const char *given;
        const char *written;  // nullptr: the file stays byte-identical
    } cases[] = {{"eth0,eth9", "eth0"}, {"eth9", ""}, {"eth0,,eth9", "eth0"}, {"eth0", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        const std::string old = Conf(c.given);
        WriteFile(TARV_WIN_SMBINFO_CONF, old);
        // The second pass feeds the step its own result, which has to read back with the same
        // values.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(MigrateCheckSmbRegisterNic(), 0);
            TARVWINADVCONF conf;
            ASSERT_EQ(TARVWinGetAdvConf(&conf), 0);
            if (c.written == nullptr) {
                EXPECT_EQ(ReadFile(TARV_WIN_SMBINFO_CONF), old);
                continue;
            }
            // The values are read through the library and not from the text, so the check does not
            // depend on how the writer spaces its lines.
            EXPECT_STREQ(conf.szRegisterNic, c.written);
            EXPECT_EQ(conf.winbindExpandGroups, 4);
            EXPECT_EQ(conf.blFollowSymlinks, 1);
        }
    }
}

TEST_F(RegisterNicNetNs, EmptyTextAsksNoInterface)
{
    // No interface could be listed: a query would fail the step.
    tarvtest::Run({"/sbin/ip", "link", "del", "eth0"});
    const std::string old = Conf("");
    WriteFile(TARV_WIN_SMBINFO_CONF, old);
    EXPECT_EQ(MigrateCheckSmbRegisterNic(), 0);
    EXPECT_EQ(ReadFile(TARV_WIN_SMBINFO_CONF), old);
    // A missing file counts as nothing to do, and the step returns 0.
    tarvtest::RemoveAll(TARV_WIN_SMBINFO_CONF);
    EXPECT_EQ(MigrateCheckSmbRegisterNic(), 0);
}

// ---- leaving the domain on a model without domains

class DomainStep : public ::testing::Test {
protected:
    // Sets up a joined domain on a model that does not support domains, the one combination in
    // which the step has to act. Tests change single files from this state.
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        tarvtest::MakeDirs(TARV_WIN_PRIVATE_DIR);
        tarvtest::SyslogClear();
        WriteFile(TLIB_INFO_DEFAULTS_CONF, "supportdomain=\"no\"\n");
        WriteFile(TLIB_INFO_CONF, "runsamba=\"yes\"\ndomainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
        WriteFile(TARV_NSSWITCH_CONF, "passwd: files winbind ldap\nshadow: files winbind\ngroup: files winbind\n");
        WriteFile(kLiveSmb, kAds);
        wbinfo_.Script("case \"$1 $2\" in '-D EX.COM') echo 'SID : S-1-5-21-7' ;; *) exit 1 ;; esac");
    }
    static constexpr const char *kAds = "[global]\n\tsecurity=ads\n\trealm=EX.COM\n\tworkgroup=EX\n";
    tarvtest::StandIn samba_ = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S80samba.sh");
    tarvtest::StandIn net_ = tarvtest::InstallStandIn(TARV_WIN_NET);
    tarvtest::StandIn wbinfo_ = tarvtest::InstallStandIn(TARV_WIN_WBINFO);
};

TEST_F(DomainStep, SupportedModelSkips)
{
    // The capital letter checks that the value is compared without regard to case. The logged
    // is_support: 1 confirms it was understood.
    WriteFile(TLIB_INFO_DEFAULTS_CONF, "supportdomain=\"Yes\"\n");
    const std::string info = ReadFile(TLIB_INFO_CONF);
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "[MigrateCheckDomainConf] Skip removing domain config (is_support: 1, is_enabled: 1)"));
    EXPECT_EQ(ReadFile(kLiveSmb), kAds);
    EXPECT_EQ(ReadFile(TLIB_INFO_CONF), info);
}

TEST_F(DomainStep, UnsupportedModelLeavesTheDomain)
{
    ASSERT_EQ(MigrateCheckDomainConf(), 0);
    const std::string smb = ReadFile(kLiveSmb);
    EXPECT_TRUE(Has(smb, "security=user"));
    EXPECT_TRUE(Has(smb, "workgroup=WORKGROUP"));
    const std::string info = ReadFile(TLIB_INFO_CONF);
    EXPECT_TRUE(Has(info, "domainjoined=\"no\""));
    EXPECT_TRUE(Has(info, "enableduserhome=\"no\""));
    // The step changes the configuration without calling the samba script.
    EXPECT_TRUE(samba_.Calls().empty());
    EXPECT_TRUE(tarvtest::SyslogContains("[MigrateCheckDomainConf] Success to removing config of domain"));

    // The first run cleared the domain state, so the second logs is_enabled: 0 and leaves smb.conf
    // alone.
    tarvtest::SyslogClear();
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "[MigrateCheckDomainConf] Skip removing domain config (is_support: 0, is_enabled: 0)"));
    EXPECT_EQ(ReadFile(kLiveSmb), smb);
}

TEST_F(DomainStep, HeldTarvinfoLockSkipsOnlyTheUserHomeWrite)
{
    // The lock is held on a file of its own and not on the configuration file, so the test can
    // still read tarvinfo.conf while it is held.
    tarvtest::LockHolder other("/tmp/lock/lock_tarvinfo", LOCK_EX);
    ASSERT_TRUE(other.held());
    // Lets the waits pass at once and adds them up, so the 25 seconds (10 + 5 + 5 + 5) can be
    // checked without spending them.
    tarvtest::PausesPassAtOnce clock;
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    // Each use of the file waits its bound for the lock and goes without it: the samba
    // switch's read (10 s), the domain flag's write by the leave and again by the step
    // (5 s each), and the user-home write (5 s).
    EXPECT_EQ(clock.Total(), std::chrono::seconds(25));
    EXPECT_TRUE(Has(ReadFile(kLiveSmb), "security=user"));
    EXPECT_TRUE(Has(ReadFile(TLIB_INFO_CONF), "enableduserhome=\"yes\""));
    EXPECT_TRUE(tarvtest::SyslogContains("enableduserhome not written"));
}

// With both the live file and its default gone, the leave cannot update the name-service switch.
// smb.conf must then still describe the joined domain, and the user-home setting must stay on.
TEST_F(DomainStep, FailedLeaveFails)
{
    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    tarvtest::RemoveAll(TARV_NSSWITCH_DEFAULTS_CONF);
    EXPECT_EQ(MigrateCheckDomainConf(), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("[MigrateCheckDomainConf] Failed to removing config of domain"));
    EXPECT_EQ(ReadFile(kLiveSmb), kAds);
    EXPECT_TRUE(Has(ReadFile(TLIB_INFO_CONF), "enableduserhome=\"yes\""));
}

// ---- the SMB password file

TEST(SmbPasswdStep, SystemUsersGoEverythingElseStaysWhole)
{
    tarvtest::MakeDirs(TARV_WIN_PRIVATE_DIR);
    // At over 6000 characters, this line would be split by a reader with a smaller fixed buffer,
    // and its later pieces could be taken for separate entries.
    const std::string longLine = "big:2000:" + std::string(6000, 'h') + ":\n";
    // The limit lies between 1023 and 1024: u1024 is kept, while u1023 below goes. Lines without a
    // numeric ID, the comment, the blank line and a last line without a newline must come through
    // unchanged.
    const std::string kept = "u1024:1024:AAAA:BBBB:[U ]:LCT-1:\nuser:abc:\n#x\n\n" + longLine + "noeol:3000:x";
    // Leading spaces or a tab do not protect an entry: IDs 5 and 7 are removed too. The unusual
    // owner 12 and group 34 show that a replaced file gets its ownership back.
    WriteFile(kSmbPasswd, "root:0:X:Y:\n" + std::string("u1023:1023:X:\n") + "  u2:5:x\n" + "\tu3:7:x\n" + kept,
              0600, 12, 34);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(UpdateSmbPasswdSystemUsers(), 0);
        EXPECT_EQ(ReadFile(kSmbPasswd), kept);
        const struct stat st = Stat(kSmbPasswd);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 12u);
        EXPECT_EQ(st.st_gid, 34u);
    }
    // Exactly one matching name means that no temporary file stayed beside the password file.
    EXPECT_EQ(Entries(TARV_WIN_PRIVATE_DIR, "smbpasswd").size(), 1u);
}

TEST(SmbPasswdStep, FailuresLeaveTheFileAndNoTemporaryFile)
{
    tarvtest::MakeDirs(TARV_WIN_PRIVATE_DIR);
    tarvtest::RemoveAll(kSmbPasswd);
    tarvtest::SyslogClear();
    // A missing password file returns -1 without a log line, and the step must not create one.
    EXPECT_EQ(UpdateSmbPasswdSystemUsers(), -1);
    EXPECT_TRUE(Entries(TARV_WIN_PRIVATE_DIR, "smbpasswd").empty());
    EXPECT_TRUE(tarvtest::SyslogMessages().empty());

    // Each failure has its line; a failed line names its account, never its hashes.
    std::string big;
    // The 200 lines make about 22,900 bytes, more than a usual stdio buffer, so the write error
    // appears while lines are being added. The small text of 123 bytes stays buffered until the
    // flush.
    for (int i = 0; i < 200; ++i)
        big += "user" + std::to_string(i) + ":" + std::to_string(2000 + i) + ":" + std::string(100, 'x') + ":\n";
    big = "root:0:X:\n" + big;
    const std::string small = "root:0:X:\nuser1:2001:" + std::string(100, 'x') + ":\n";
    // The message is matched up to the dot after smbpasswd, because the rest of the temporary name
    // differs from run to run.
    const std::string tmp = std::string("write [") + kSmbPasswd + ".";
    const struct {
        const char *what;
        std::string old;
        bool full;  // else read-only
        std::vector<std::string> lines;
        // Text that must not be logged, which tells the stages apart: without a temporary file
        // there is no write line, and a failure at the flush has no fputs line.
        const char *absent;
    } cases[] = {
        {"no temporary file", small, false, {"mkstemp tmpfile failed, Read-only file system"}, "write ["},
        {"a full file system under the lines", big, true,
         {"fputs failed (No space left on device) user", tmp, "] failed (No space left on device) 28"}, nullptr},
        {"a full file system at the flush", small, true, {tmp, "] failed (No space left on device) 28"}, "fputs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A small file system of its own lets a case run out of space or become read-only without
        // affecting the rest of the sandbox.
        ASSERT_EQ(mount("tmpfs", TARV_WIN_PRIVATE_DIR, "tmpfs", 0, "size=64k"), 0) << strerror(errno);
        WriteFile(kSmbPasswd, c.old, 0600);
        if (c.full) {
            // Copies zeros until no space is left. This comes after the password file is written,
            // so that file is complete and just the new copy fails.
            tarvtest::Run({"/bin/sh", "-c", std::string("cat /dev/zero > ") + TARV_WIN_PRIVATE_DIR + "fill 2>/dev/null"});
        } else {
            // The remount has to follow the write above, which would fail on a read-only file
            // system.
            ASSERT_EQ(mount(nullptr, TARV_WIN_PRIVATE_DIR, nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        tarvtest::SyslogClear();
        EXPECT_EQ(UpdateSmbPasswdSystemUsers(), -1);
        EXPECT_EQ(ReadFile(kSmbPasswd), c.old);
        EXPECT_EQ(Entries(TARV_WIN_PRIVATE_DIR, "smbpasswd"), (std::vector<std::string>{"smbpasswd"}));
        for (const std::string &line : c.lines)
            EXPECT_TRUE(tarvtest::SyslogContains(line)) << line;
        if (c.absent != nullptr) {
            EXPECT_FALSE(tarvtest::SyslogContains(c.absent));
        }
        // The hash fields are made of x characters, so a run of eight in the log would mean that
        // one had leaked.
        EXPECT_FALSE(tarvtest::SyslogContains("xxxxxxxx"));
        // Drops the file system with its contents, so the next case starts with an empty
        // directory.
        umount(TARV_WIN_PRIVATE_DIR);
    }
}

// ---- name-service switch and NFS

TEST(NsswitchStep, TheBoundDirectoryComesFirst)
{
    struct Case {
        const char *info;
        const char *sources;  // nullptr: the file is unchanged
    } cases[] = {
        {"ldapbinded=\"YES\"\ndomainjoined=\"yes\"\n", "files ldap winbind"},
        {"domainjoined=\"yes\"\n", "files winbind ldap"},
        {"ldapbinded=\"no\"\ndomainjoined=\"no\"\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        WriteFile(TLIB_INFO_CONF, c.info);
        const std::string old = "passwd: files\nshadow: files\ngroup: files\n";
        WriteFile(TARV_NSSWITCH_CONF, old);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(UpdateNsswitchConf(), 0);
            // An unchanged file still lists files alone, so one comparison serves for both kinds
            // of case.
            const std::string s = c.sources != nullptr ? c.sources : "files";
            EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), "passwd: " + s + "\nshadow: " + s + "\ngroup: " + s + "\n");
        }
    }
    // With neither the live file nor its default there is nothing to edit, so the step has to fail
    // and log it.
    WriteFile(TLIB_INFO_CONF, "domainjoined=\"yes\"\n");
    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    tarvtest::RemoveAll(TARV_NSSWITCH_DEFAULTS_CONF);
    tarvtest::SyslogClear();
    EXPECT_EQ(UpdateNsswitchConf(), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to set winbind to [/etc/nsswitch.conf]"));
}

// An explicit no is the administrator's setting and must not be turned into yes. A missing file is
// success, and the step does not create it.
TEST(NfsV4Step, KeyAddedOnlyWhenAbsent)
{
    const char *file = "/etc/nfs/tarv_nfs_conf";
    struct Case {
        std::string before, after;
    } cases[] = {
        {"nfs_enable=yes\n", "nfs_enable=yes\nnfsv4_enable=yes\n"},
        {"nfsv4_enable=no\n", "nfsv4_enable=no\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        WriteFile(file, c.before);
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(UpdateNfsV4Enable(), 0);
            EXPECT_EQ(ReadFile(file), c.after);
        }
    }
    tarvtest::RemoveAll(file);
    EXPECT_EQ(UpdateNfsV4Enable(), 0);
    EXPECT_FALSE(Exists(file));
}

// ---- recycle bin

// The share side is tested with the shares; here only what the step makes of its answer.
TEST(RecycleBinStep, OldSwitchGoesOrTheFailureIsLogged)
{
    const char *info = "/etc/tarvinfo.conf";
    // A switch set to no needs no change to the shares, so the old key is simply removed and its
    // neighbour stays.
    WriteFile(info, "cifs_recycle_bin_enabled=\"no\"\ndefshare=\"public\"\n");
    EXPECT_EQ(UpdateRecycleBinConf(), 0);
    EXPECT_EQ(ReadFile(info), "defshare=\"public\"\n");

    // Switched on, but no share can be stored without a share database: the switch stays
    // for the next run.
    tarvtest::RemoveAll(kLiveSmb);
    WriteFile(info, "cifs_recycle_bin_enabled=\"yes\"\n");
    tarvtest::SyslogClear();
    // Removing the key after a failure would lose the setting, as the next run could no longer
    // tell that the recycle bin was on.
    EXPECT_EQ(UpdateRecycleBinConf(), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Upgrade recycle bin conf failed. [0x"));
    EXPECT_EQ(ReadFile(info), "cifs_recycle_bin_enabled=\"yes\"\n");
}

// ---- through the program

tarvtest::RunResult RunUpdater(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {UPDATER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    tarvtest::RunOptions opts;
#ifdef TARV_SANITIZED
    // Turns off the sanitizer's check that its runtime is loaded first, which would stop the
    // program at start if another library came before it.
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return tarvtest::Run(argv, opts);
}

TEST_F(DomainStep, ConfigurationUpgradeRunsTheSteps)
{
    // This build number decides which update rows apply: those for later builds run, and the one
    // for build 2198 does not.
    WriteFile("/tmp/VERSION", "buildnumber=\"3100\"\n");
    RunUpdater({"-c", "before_space_assemble", "-p", "/tmp/VERSION"});
    EXPECT_TRUE(Has(ReadFile(kLiveSmb), "security=user"));
    EXPECT_TRUE(Has(ReadFile(TLIB_INFO_CONF), "domainjoined=\"no\""));

    // The services' phase: the two migrate rows and the update rows after build 3100.
    WriteFile(kLiveSmb, "[global]\n\tmax protocol=smb2\n\tworkgroup=W\n");
    WriteFile(kFactorySmb, "[global]\n\tmax protocol=smb2\n");
    WriteFile(TARV_WIN_SMBINFO_CONF, "[global]\n    register nic=eth9\n");
    WriteFile(TLIB_INFO_CONF, "domainjoined=\"yes\"\n");
    WriteFile(TARV_NSSWITCH_CONF, "passwd: files\nshadow: files\ngroup: files\n");
    WriteFile("/etc/nfs/tarv_nfs_conf", "");
    // A system account that the password step would remove, so its survival shows that the row for
    // build 2198 did not run.
    WriteFile(kSmbPasswd, "root:0:X:\n", 0600);
    tarvtest::SyslogClear();
    RunUpdater({"-c", "before_service_start", "-p", "/tmp/VERSION"});
    EXPECT_FALSE(Has(ReadFile(kLiveSmb), "max protocol"));
    EXPECT_FALSE(Has(ReadFile(kFactorySmb), "max protocol"));
    EXPECT_TRUE(Has(ReadFile(TARV_WIN_SMBINFO_CONF), "register nic=\n"));
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), "passwd: files winbind ldap\nshadow: files winbind ldap\n"
                                            "group: files winbind ldap\n");
    EXPECT_EQ(ReadFile("/etc/nfs/tarv_nfs_conf"), "nfsv4_enable=yes\n");
    // Build 2198's row stays out.
    EXPECT_EQ(ReadFile(kSmbPasswd), "root:0:X:\n");
    // The two max protocol steps do the same work, so a correct file could hide that one of them
    // was missing. The log is therefore searched for each step by name.
    for (const char *step : {"UpdateNsswitchConf", "UpdateSmbMaxProtocol", "UpdateNfsV4Enable",
                             "MigrateCheckSmbMaxProtocol", "MigrateCheckSmbRegisterNic"})
        EXPECT_FALSE(tarvtest::SyslogContains(std::string(step) + " is not available")) << step;
}

}  // namespace
