/*
 * Checks how NFS rules are written to, read from, replaced in and moved within the exports file,
 * mostly by comparing its exact text. A rule is a path with a linked list of clients; the tests
 * build it in memory, pass it to the setters, and read it back through the fixture's ext_ and
 * basic_. Entries of other paths are copied through an export library loaded at run time, so each
 * test first needs a variant of it in place. NfsRuleMap adds the second file, the exports map,
 * which is keyed by disk for USB shares and written for internal shares only when expansion units
 * are supported.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/disk/disk_fixture.h"
#include "../../storage/fs/fs_fixture.h"
#include "tarv/ebox.h"
#include "tarv/error.h"
#include "tarv/nfs.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

using tarvtest::ReadFile;
using tarvtest::WriteFile;

// What a client with privilege 1, root squash 0, sync 1, insecure 0 and sys alone is written as.
// BasicRule's client gives the same text.
const char kExample1[] = "(rw,sync,no_wdelay,no_root_squash,no_subtree_check,insecure_locks,sec=sys,anonuid=1025,anongid=100)";
// The opposite choices: privilege 0, root squash 1, sync 0, insecure 1, with krb5 and krb5p.
// Several security flavours are joined by colons, and root squash 1 goes with anonuid 1024.
const char kExample2[] =
    "(ro,async,no_wdelay,insecure,root_squash,no_subtree_check,insecure_locks,sec=krb5:krb5p,anonuid=1024,anongid=100)";

// Overwrites whatever library is in place, so a test can swap variants halfway through.
void PlaceLibrary(const std::string &variant)
{
    WriteFile(NFS_EXPORT_LIB, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_" + variant + ".so"), 0755);
}

// /proc/self/maps lists the files mapped into this process, so the name shows up only while the
// library is loaded.
bool LibraryMapped()
{
    return ReadFile("/proc/self/maps").find("libexportent") != std::string::npos;
}

// Rules built in the caller's storage and freed with the library's free functions.
struct ExtRule {
    // Zeroed memory leaves pClient null, which is where the walk in Add ends when there is no
    // client yet.
    TARVNFSEXTRULE *rule = static_cast<TARVNFSEXTRULE *>(calloc(1, sizeof(TARVNFSEXTRULE)));
    explicit ExtRule(const std::string &path) { snprintf(rule->szPath, sizeof(rule->szPath), "%s", path.c_str()); }
    ~ExtRule() { TARVNFSExtRuleFree(rule); }
    // sec needs four values, since each is read by index. The rule owns the new client from here
    // on.
    TARVNFSEXTCLIENT &Add(const std::string &host, int privilege, int rootSquash, int sync, int insecure,
                          std::vector<int> sec)  // {sys, krb5, krb5i, krb5p}
    {
        auto *c = static_cast<TARVNFSEXTCLIENT *>(calloc(1, sizeof(TARVNFSEXTCLIENT)));
        snprintf(c->szHost, sizeof(c->szHost), "%s", host.c_str());
        c->privilege = privilege;
        c->rootSquash = rootSquash;
        c->sync = sync;
        c->insecure = insecure;
        c->sys = sec[0];
        c->krb5 = sec[1];
        c->krb5i = sec[2];
        c->krb5p = sec[3];
        // Walks the links rather than the clients, so an empty list needs no case of its own.
        // Appending at the end keeps the written order equal to the order of the Add calls.
        TARVNFSEXTCLIENT **tail = &rule->pClient;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = c;
        return *c;
    }
};

// A rule with one client. Only privilege and sync are set; the zeroed rest means no root squash,
// which is why it is written as kExample1.
struct BasicRule {
    TARVNFSRULE *rule = static_cast<TARVNFSRULE *>(calloc(1, sizeof(TARVNFSRULE)));
    explicit BasicRule(const std::string &path, const std::string &host = "10.0.0.1")
    {
        snprintf(rule->szPath, sizeof(rule->szPath), "%s", path.c_str());
        auto *c = static_cast<TARVNFSCLIENT *>(calloc(1, sizeof(TARVNFSCLIENT)));
        snprintf(c->szHost, sizeof(c->szHost), "%s", host.c_str());
        c->privilege = 1;
        c->sync = 1;
        rule->pClient = c;
    }
    ~BasicRule() { TARVNFSRuleFree(rule); }
};

// Owns the rules that the getters hand out through ext_ and basic_, so a failed assertion does not
// leak them.
class NfsRule : public ::testing::Test {
protected:
    void SetUp() override { PlaceLibrary("exportent_standin"); }
    void TearDown() override
    {
        TARVNFSExtRuleFree(ext_);
        TARVNFSRuleFree(basic_);
        // Undoes the board hooks a test may have put in, so that the next test starts without
        // them.
        TARVPlatformSet(nullptr);
    }
    // The rule read back from "/etc/exports".
    int Read(const char *path)
    {
        // The old rule is released and the pointer cleared first, so after a miss ext_ is null and
        // not the rule of an earlier read. The result is 1 when found, 0 when there is no such
        // entry and -1 on an error.
        TARVNFSExtRuleFree(ext_);
        ext_ = nullptr;
        return TARVNFSExtRuleGet(NFS_EXPORTS_FILE, path, &ext_);
    }
    // Names in /etc that begin with "exports" but are neither of the two real files nor a folder
    // the sandbox binds there. An empty list means that a rewrite left no temporary file behind.
    static std::vector<std::string> EtcLeftovers()
    {
        std::vector<std::string> out;
        DIR *d = opendir("/etc");
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind("exports", 0) == 0 && n != "exports" && n != "exports_map" &&
                !tarvtest::IsBoundTreeFolder("/etc", n))
                out.push_back(n);
        }
        closedir(d);
        return out;
    }
    TARVNFSEXTRULE *ext_ = nullptr;
    TARVNFSRULE *basic_ = nullptr;
};

TEST_F(NfsRule, TheWrittenText)
{
    ExtRule r("/volume1/share");
    r.Add("10.0.0.1", 1, 0, 1, 0, {1, 0, 0, 0});
    r.Add("10.0.0.0/24", 0, 1, 0, 1, {0, 1, 0, 1});
    ASSERT_EQ(TARVNFSExtRuleSetAll("/volume1/share", r.rule), 0);
    // Each entry begins with a newline and none ends with one, so the file starts with an empty
    // line. Tabs separate the path and the clients.
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE),
              std::string("\n/volume1/share\t10.0.0.1") + kExample1 + "\t10.0.0.0/24" + kExample2);
    struct stat st;
    ASSERT_EQ(stat(NFS_EXPORTS_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file
    // An internal share reaches the map only when expansion units are supported, which is not the
    // case here.
    EXPECT_FALSE(tarvtest::Exists(NFS_EXPORTS_MAP_FILE));

    // What was written reads back as it was set.
    ASSERT_EQ(Read("/volume1/share"), 1);
    const TARVNFSEXTCLIENT *a = ext_->pClient;
    ASSERT_NE(a, nullptr);
    const TARVNFSEXTCLIENT *b = a->next;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_STREQ(a->szHost, "10.0.0.1");
    EXPECT_EQ(std::vector<int>({a->privilege, a->rootSquash, a->sync, a->insecure, a->sys, a->krb5, a->krb5i, a->krb5p}),
              std::vector<int>({1, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_STREQ(b->szHost, "10.0.0.0/24");
    EXPECT_EQ(std::vector<int>({b->privilege, b->rootSquash, b->sync, b->insecure, b->sys, b->krb5, b->krb5i, b->krb5p}),
              std::vector<int>({0, 1, 0, 1, 0, 1, 0, 1}));
    // Root squash 2 maps root to 1025 and reads back as 2.
    ExtRule r2("/volume1/share");
    r2.Add("h", 1, 2, 1, 0, {1, 0, 0, 0});
    ASSERT_EQ(TARVNFSExtRuleSetAll("/volume1/share", r2.rule), 0);
    ASSERT_EQ(Read("/volume1/share"), 1);
    EXPECT_EQ(ext_->pClient->rootSquash, 2);
    EXPECT_NE(ReadFile(NFS_EXPORTS_FILE).find("root_squash,no_subtree_check,insecure_locks,sec=sys,anonuid=1025"), std::string::npos);
}

TEST_F(NfsRule, OtherEntriesAreCopiedWithEveryOption)
{
    // The commas in squash_uids=5,7-9 belong to the value, so a copy that split the options at
    // every comma would lose part of it.
    const std::string other =
        "\n/volume2/x\th(ro,async,no_wdelay,nohide,crossmnt,insecure,root_squash,all_squash,subtree_check,"
        "insecure_locks,noacl,fsid=5,mountpoint=/m,refer=/a@b,sec=sys:krb5i,squash_uids=5,7-9,squash_gids=100,"
        "anonuid=1,anongid=2)\tg(rw,sync,no_wdelay,no_root_squash,anonuid=3,anongid=4)";
    WriteFile(NFS_EXPORTS_FILE, other);
    BasicRule r("/volume1/share");
    ASSERT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), 0);
    // The second client left sec and the subtree check to the server: the copy names them.
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE),
              "\n/volume2/x\th(ro,async,no_wdelay,nohide,crossmnt,insecure,root_squash,all_squash,subtree_check,"
              "insecure_locks,noacl,fsid=5,mountpoint=/m,refer=/a@b,sec=sys:krb5i,squash_uids=5,7-9,"
              "squash_gids=100,anonuid=1,anongid=2)\tg(rw,sync,no_wdelay,no_root_squash,no_subtree_check,sec=sys,"
              "anonuid=3,anongid=4)"
              "\n/volume1/share\t10.0.0.1" +
                  std::string(kExample1));
}

TEST_F(NfsRule, Reading)
{
    // Root squash is 1 only with anonuid 1024; another id, or none, reads as 2, and no_root_squash
    // as 0. A missing sec means sys, and a missing async means sync. Of secure and insecure the
    // later word wins, so "insecure,no_subtree_check,secure" reads as 0.
    const struct {
        const char *options;
        int rootSquash, sys, krb5p, insecure, privilege, sync;
    } cases[] = {
        {"(rw,root_squash,anonuid=1024)", 1, 1, 0, 0, 1, 1},
        {"(rw,root_squash,anonuid=65534)", 2, 1, 0, 0, 1, 1},
        {"(rw,root_squash)", 2, 1, 0, 0, 1, 1},
        {"(ro,sec=krb5p,no_root_squash,async)", 0, 0, 1, 0, 0, 0},
        {"(rw,insecure,no_subtree_check,secure)", 2, 1, 0, 0, 1, 1},
        {"(rw,insecure)", 2, 1, 0, 1, 1, 1},
    };
    for (const auto &c : cases) {
        // The second path begins with the first, so a lookup by prefix could pick up the client
        // "other".
        WriteFile(NFS_EXPORTS_FILE, std::string("\n/volume1/s\th") + c.options + "\n/volume1/s2\tother(ro)");
        ASSERT_EQ(Read("/volume1/s"), 1) << c.options;
        const TARVNFSEXTCLIENT *cl = ext_->pClient;
        EXPECT_EQ(cl->next, nullptr) << c.options;
        EXPECT_EQ(std::vector<int>({cl->rootSquash, cl->sys, cl->krb5p, cl->insecure, cl->privilege, cl->sync}),
                  std::vector<int>({c.rootSquash, c.sys, c.krb5p, c.insecure, c.privilege, c.sync}))
            << c.options;
    }

    // The basic form, and a basic rule made extended.
    WriteFile(NFS_EXPORTS_FILE, "\n/volume1/s\th1(ro,async)\th2(rw)");
    ASSERT_EQ(TARVNFSRuleGet(NFS_EXPORTS_FILE, "/volume1/s", &basic_), 1);
    ASSERT_NE(basic_->pClient, nullptr);
    ASSERT_NE(basic_->pClient->next, nullptr);
    EXPECT_STREQ(basic_->pClient->szHost, "h1");
    EXPECT_EQ(basic_->pClient->privilege, 0);
    EXPECT_EQ(basic_->pClient->sync, 0);
    EXPECT_STREQ(basic_->pClient->next->szHost, "h2");
    // The conversion makes a rule of its own, which is freed separately from basic_. Its clients
    // get sys and nothing else, as a basic client has no security choice.
    TARVNFSEXTRULE *made = nullptr;
    ASSERT_EQ(TARVNFSMapRuleToExtRule(basic_, &made), 0);
    EXPECT_STREQ(made->szPath, "/volume1/s");
    for (const TARVNFSEXTCLIENT *c = made->pClient; c != nullptr; c = c->next)
        EXPECT_EQ(std::vector<int>({c->sys, c->krb5, c->krb5i, c->krb5p, c->insecure}),
                  std::vector<int>({1, 0, 0, 0, 0}));
    TARVNFSExtRuleFree(made);

    // Only exact paths: other paths, another case, a parent.
    WriteFile(NFS_EXPORTS_FILE, "\n/volume1/a\th(rw)\n/Volume1/S\th(rw)\n/volume1\th(rw)");
    EXPECT_EQ(Read("/volume1/s"), 0);
    EXPECT_EQ(ext_, nullptr);
    // A path outside the volumes is an error, unlike a volume path without an entry, which gives
    // 0.
    EXPECT_EQ(TARVNFSExtRuleGet(NFS_EXPORTS_FILE, "/tmp/s", &ext_), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Setting a rule drops the old entry even when its path differs in case: /Volume1/Share goes when
// /volume1/share is set, although a read needs the exact path. The new entry goes to the end of
// the file and not to the old one's place.
TEST_F(NfsRule, Replacing)
{
    WriteFile(NFS_EXPORTS_FILE,
              "\n/volume1/a\ta(rw)\n/Volume1/Share\tx(rw)\ty(ro)\n/volume1/b\tb(rw,sync,no_wdelay,no_root_squash,"
              "insecure_locks,sec=sys,anonuid=1025,anongid=100)",
              0640, 0, 27);
    BasicRule r("/volume1/share", "new");
    ASSERT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), 0);
    // A copied entry gets the options it left out spelled in full: plain "(rw)" gains root_squash
    // and the ids 65534. insecure_locks is not added.
    const std::string defaults = "(rw,sync,no_wdelay,root_squash,no_subtree_check,sec=sys,anonuid=65534,anongid=65534)";
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE),
              "\n/volume1/a\ta" + defaults + "\n/volume1/b\tb" + std::string(kExample1) + "\n/volume1/share\tnew" +
                  kExample1);
    // The file was written with mode 0640 and group 27, and replacing it must keep both.
    struct stat st;
    ASSERT_EQ(stat(NFS_EXPORTS_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 27u);

    // Removing the only rule leaves an empty file.
    WriteFile(NFS_EXPORTS_FILE, "\n/volume1/share\tnew" + std::string(kExample1));
    ASSERT_EQ(TARVNFSRuleRemove(NFS_EXPORTS_FILE, "/volume1/share"), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), "");

    // A missing file is made with one line.
    unlink(NFS_EXPORTS_FILE);
    // The same rule object serves a second time, so setting a rule must leave the caller's copy
    // intact.
    ASSERT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), "\n/volume1/share\tnew" + std::string(kExample1));
    ASSERT_EQ(stat(NFS_EXPORTS_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(EtcLeftovers(), std::vector<std::string>{});
}

// Blank, tab, #, quote and backslash become a backslash and three octal digits: # is 35, octal
// 043. The fixed width keeps "#1" readable as "\0431", since the 1 cannot be taken for part of the
// code. The bytes of UTF-8 letters stay as they are.
TEST_F(NfsRule, PathsAreEscaped)
{
    const struct {
        const char *path, *written;
    } cases[] = {
        {"/volume1/my share#1", "/volume1/my\\040share\\0431"},
        {"/volume1/caf\xc3\xa9", "/volume1/caf\xc3\xa9"},
        {"/volume1/a\tb", "/volume1/a\\011b"},
        {"/volume1/q\"b\\s", "/volume1/q\\042b\\134s"},
    };
    for (const auto &c : cases) {
        unlink(NFS_EXPORTS_FILE);
        BasicRule r(c.path, "h");
        ASSERT_EQ(TARVNFSRuleSetAll(c.path, r.rule), 0) << c.path;
        EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), std::string("\n") + c.written + "\th" + kExample1) << c.path;
        EXPECT_EQ(Read(c.path), 1) << c.path;
    }
}

TEST_F(NfsRule, HostilePathsAndHostsAreRefused)
{
    const std::string before = "\n/volume1/a\ta" + std::string(kExample1);
    WriteFile(NFS_EXPORTS_FILE, before);
    // Hosts are refused rather than escaped. The first one would close its options and start a
    // second entry that exports / to everyone.
    for (const char *host : {"x(rw,no_root_squash)\n/ *", "a b", "a#b", "a\"b", "a\\b", "a)b", "a\tb"}) {
        BasicRule r("/volume1/share", host);
        EXPECT_EQ(TARVNFSRuleSetAll("/volume1/share", r.rule), -1) << host;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << host;
    }
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), before);

    // 9 + 600 = 609 characters. The length has its own error code, so callers can tell it from a
    // malformed path.
    const std::string longPath = "/volume1/" + std::string(600, 'p');
    BasicRule r("/volume1/share");
    EXPECT_EQ(TARVNFSRuleSetAll(longPath.c_str(), r.rule), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
    EXPECT_EQ(TARVNFSExtRuleGet(NFS_EXPORTS_FILE, longPath.c_str(), &ext_), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
    EXPECT_EQ(TARVNFSRuleChangePath(NFS_EXPORTS_FILE, "/volume1/a", longPath.c_str()), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), before);
}

TEST_F(NfsRule, ChangingThePath)
{
    const std::string text = "\n/volume1/a\ta" + std::string(kExample1) + "\n/volume1/old\to" + kExample2 +
                             "\tp" + kExample1 + "\n/volume1/b\tb" + kExample1;
    WriteFile(NFS_EXPORTS_FILE, text);
    // Moving a path without an entry succeeds and leaves the text byte for byte the same.
    EXPECT_EQ(TARVNFSRuleChangePath(NFS_EXPORTS_FILE, "/volume1/none", "/volume1/new"), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), text);
    EXPECT_FALSE(tarvtest::Exists(NFS_EXPORTS_MAP_FILE));

    // The moved entry goes to the end with both clients and their options, and the entries around
    // it close up.
    ASSERT_EQ(TARVNFSRuleChangePath(NFS_EXPORTS_FILE, "/volume1/old", "/volume1/new"), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), "\n/volume1/a\ta" + std::string(kExample1) + "\n/volume1/b\tb" + kExample1 +
                                              "\n/volume1/new\to" + kExample2 + "\tp" + kExample1);
    EXPECT_EQ(TARVNFSRuleChangePath(NFS_EXPORTS_FILE, "/tmp/x", "/volume1/new"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Copying the other entries and reading any rule both need the library, so without it each call
// fails and the file keeps its text.
TEST_F(NfsRule, TheLibraryMissingOrIncomplete)
{
    const std::string before = "\n/volume1/a\ta" + std::string(kExample1);
    WriteFile(NFS_EXPORTS_FILE, before);
    unlink(NFS_EXPORT_LIB);
    BasicRule r("/volume1/share");
    EXPECT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), -1);
    EXPECT_EQ(TARVNFSExtRuleGet(NFS_EXPORTS_FILE, "/volume1/a", &ext_), -1);
    EXPECT_EQ(TARVNFSRuleGet(NFS_EXPORTS_FILE, "/volume1/a", &basic_), -1);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), before);
    EXPECT_TRUE(tarvtest::SyslogContains("dlopen failed. error = ("));

    // This variant loads but lacks one of the functions, so the failure comes from dlsym. The
    // handle has to be closed then too, or the library would stay mapped.
    PlaceLibrary("exportent_noget");
    TARV_SETEXPORTENT_FN set = nullptr;
    TARV_GETEXPORTENT_FN get = nullptr;
    TARV_ENDEXPORTENT_FN end = nullptr;
    EXPECT_EQ(TARVNFSDlOpenFunc(&set, &get, &end), -1);
    EXPECT_FALSE(LibraryMapped());
    EXPECT_TRUE(tarvtest::SyslogContains("dlsym failed. error=("));
    EXPECT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), -1);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), before);
    EXPECT_EQ(EtcLeftovers(), std::vector<std::string>{});

    // The closed handle lets the complete library in.
    PlaceLibrary("exportent_standin");
    ASSERT_EQ(TARVNFSDlOpenFunc(&set, &get, &end), 0);
    EXPECT_NE(get, nullptr);
    TARVNFSDlCloseFunc();
    EXPECT_FALSE(LibraryMapped());
}

TEST_F(NfsRule, AFailedRenameFails)
{
    const std::string before = "\n/volume1/a\ta" + std::string(kExample1);
    WriteFile(NFS_EXPORTS_FILE, before);
    WriteFile("/tmp/exports.pinned", before);
    // rename fails with EBUSY on a path that is a mount point, so the new text can be prepared but
    // not put in place.
    ASSERT_EQ(mount("/tmp/exports.pinned", NFS_EXPORTS_FILE, nullptr, MS_BIND, nullptr), 0);
    BasicRule r("/volume1/share");
    EXPECT_EQ(TARVNFSRuleSet(NFS_EXPORTS_FILE, "/volume1/share", r.rule), -1);
    // Detached before the read, so that the check sees the real file and not the one mounted over
    // it.
    umount2(NFS_EXPORTS_FILE, MNT_DETACH);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), before);
    EXPECT_EQ(EtcLeftovers(), std::vector<std::string>{});
}

// The exports map: USB shares on a loop device named as the platform names the disk.
class NfsRuleMap : public NfsRule {
protected:
    void SetUp() override
    {
        NfsRule::SetUp();
        disktest::WriteDefaults(
            "unique=\"tarvonix_test\"\nusbportcfg=\"0x11f00\"\nesataportcfg=\"0x60\"\ninternalportcfg=\"0x3f\"\n");
        // Gives disk sdq the id GUIDQ, from which the map's keys are built.
        WriteFile(DISK_USB_GUID_TAB, "sdq=GUIDQ\n");
    }
    // Puts an ext4 file system on a loop device called alias and mounts it at dir. Both objects
    // live as long as the fixture keeps them.
    void Usb(const std::string &alias, const std::string &dir)
    {
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(16 * fstest::kMiB, alias));
        disks_.back()->Format("ext4");
        mounts_.push_back(std::make_unique<fstest::Mount>(alias, dir, "ext4"));
    }
    void TearDown() override
    {
        // The mounts have to go before the loop devices beneath them, which are released with the
        // fixture.
        mounts_.clear();
        NfsRule::TearDown();
    }
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    std::vector<std::unique_ptr<fstest::Mount>> mounts_;
};

int g_boardFd = -1;
// Returns a real descriptor, so the caller has something valid to pass on and close.
int BoardOpen(const char *, int) { return g_boardFd = open("/dev/null", O_RDONLY | O_CLOEXEC); }
// Answers 1 to the support query and fails every other request.
int BoardIoctl(int, unsigned long request, void *arg)
{
    if (request != EBOX_IOCTL_SUPPORT)
        return -1;
    *static_cast<int *>(arg) = 1;
    return 0;
}

// The key is the disk's id, a bar and the partition number: sdq2 gives "GUIDQ|2". Partition 1
// leaves the number out, so sdq1 gives "GUIDQ|".
TEST_F(NfsRuleMap, ExternalSharesAreKeyedByDisk)
{
    Usb("/dev/sdq2", "/volumeUSB1/usbshare1-2");
    Usb("/dev/sdq1", "/volumeUSB1/usbshare1-1");
    BasicRule r2("/volumeUSB1/usbshare1-2/s", "h");
    ASSERT_EQ(TARVNFSRuleSetAll("/volumeUSB1/usbshare1-2/s", r2.rule), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), "\n/volumeUSB1/usbshare1-2/s\th" + std::string(kExample1));
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE), "\nGUIDQ|2\th" + std::string(kExample1));

    BasicRule r1("/volumeUSB1/usbshare1-1/s", "h");
    ASSERT_EQ(TARVNFSRuleSetAll("/volumeUSB1/usbshare1-1/s", r1.rule), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE),
              "\nGUIDQ|2\th" + std::string(kExample1) + "\nGUIDQ|\th" + kExample1);

    // The map's rule is read by its key.
    ASSERT_EQ(TARVNFSExtRuleGet(NFS_EXPORTS_MAP_FILE, "GUIDQ|2", &ext_), 1);
    EXPECT_STREQ(ext_->pClient->szHost, "h");

    // A disk missing from the GUID table: "/etc/exports" is written, the map cannot be.
    WriteFile(DISK_USB_GUID_TAB, "sdz=OTHER\n");
    const std::string map = ReadFile(NFS_EXPORTS_MAP_FILE);
    EXPECT_EQ(TARVNFSRuleSetAll("/volumeUSB1/usbshare1-1/s", nullptr), -1);
    // The removal must not touch the map, since without the disk's id the key of the entry is
    // unknown.
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE), map);
}

TEST_F(NfsRuleMap, InternalSharesOnlyWithExpansionUnits)
{
    BasicRule r("/volume1/share", "h");
    ASSERT_EQ(TARVNFSRuleSetAll("/volume1/share", r.rule), 0);
    EXPECT_FALSE(tarvtest::Exists(NFS_EXPORTS_MAP_FILE));

    // The hooks that are not set here stay null.
    TARV_PLATFORM board{};
    board.boardOpen = BoardOpen;
    board.boardIoctl = BoardIoctl;
    TARVPlatformSet(&board);
    // Confirms that the hooks took effect, as otherwise the missing map would look like a fault of
    // the rule code.
    ASSERT_EQ(TARVEBoxIsSupport(), 1);
    ASSERT_EQ(TARVNFSRuleSetAll("/volume1/share", r.rule), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE), "\n/volume1/share\th" + std::string(kExample1));

    // A failed "/etc/exports" leaves the map alone.
    BasicRule bad("/volume1/share", "a b");
    EXPECT_EQ(TARVNFSRuleSetAll("/volume1/share", bad.rule), -1);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE), "\n/volume1/share\th" + std::string(kExample1));

    // A moved share moves in both files.
    ASSERT_EQ(TARVNFSRuleChangePath(NFS_EXPORTS_FILE, "/volume1/share", "/volume2/share"), 0);
    EXPECT_EQ(ReadFile(NFS_EXPORTS_FILE), "\n/volume2/share\th" + std::string(kExample1));
    EXPECT_EQ(ReadFile(NFS_EXPORTS_MAP_FILE), "\n/volume2/share\th" + std::string(kExample1));
}

}  // namespace
