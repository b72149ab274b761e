/*
 * Checks that dumping the share database writes exactly the smb.conf text expected, and that a
 * failed dump leaves the previous file in place with no temporary file behind. The fixture writes
 * a file with a global section, then opens the database; the dump tests store shares, dump, and
 * compare the file with hand-built text or an earlier copy. Further tests rebuild the database and
 * read a share back, plant malformed records beneath the share layer, and make single file
 * operations fail. Changing owners and mounting need matching privileges.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "io_faults.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

using shares::Template;

// The "#" line has no leading tab here but is expected to get one in the dump; the settings
// already have theirs.
const char *kGlobal =
    "[global]\n"
    "# domain settings\n"
    "\tworkgroup = WG\n"
    "\tsecurity=user\n";

// RemoveSameUsers edits the buffer in place, so the std::string keeps its old length when the text
// shrinks. Returning through c_str() cuts it at the new terminator; otherwise comparisons would
// see leftover bytes.
std::string Unique(const char *list)
{
    std::string s = list;
    RemoveSameUsers(s.data());
    return s.c_str();
}

// An empty list gives "nobody,nobody" and "x" gives "nobody,x,nobody"; the second comma depends on
// there being a list.
std::string W(const std::string &list) { return "nobody," + list + (list.empty() ? "" : ",") + "nobody"; }

// Builds one expected section in the exact line order the dump must use. Lists are passed bare and
// wrapped here; extra holds whole lines, tab and newline included, that follow browseable.
std::string Section(const std::string &name, const std::string &extra, const std::string &browse,
                    const std::string &ro, const std::string &rw, const std::string &deny, bool blocked,
                    const std::string &path)
{
    std::string s = "[" + name + "]\n";
    // A blocked share carries its deny list under forbidden, while invalid users names @users
    // instead.
    if (blocked)
        s += "\tforbidden=" + W(deny) + "\n\tinvalid users=nobody,@users,nobody\n";
    else
        s += "\tinvalid users=" + W(deny) + "\n";
    // The union of both lists: "a,b" and "b,c" join as "a,b,b,c" and lose one b. Handling an empty
    // side separately avoids a stray comma, and using Unique takes over whatever order
    // RemoveSameUsers leaves.
    std::string valid = ro.empty() ? rw : rw.empty() ? ro : Unique((ro + "," + rw).c_str());
    s += "\tvalid users=" + W(valid) + "\n\tcomment=\"\"\n\tpath=" + path + "\n\tguest ok=yes\n";
    s += "\tbrowseable=" + browse + "\n" + extra;
    s += "\tfileindex=no\n\tmediaindex=no\n\tedit tarvacl=no\n\tenable recycle bin=no\n"
         "\trecycle bin admin only=no\n\thide unreadable=no\n\tftp disable list=no\n"
         "\tftp disable modify=no\n\tftp disable download=no\n";
    s += "\tread list=" + W(ro) + "\n\twrite list=" + W(rw) + "\n\twriteable=yes\n";
    return s;
}

// TearDown closes whatever db_ holds, so a test that closes the handle itself must reset the
// pointer.
class ShareDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write(kGlobal);
        db_ = TARVShareDBOpenDefault();
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override { TARVShareDBClose(db_); }

    // Stores the shares out of key order, so the dump's ordering is really tested. A failed ASSERT
    // here returns from Seed alone; the calling test carries on.
    void Seed()
    {
        TARVSHARE plain = Template("plain", "/volume1/plain");
        plain.szROList = const_cast<char *>("a,b");
        plain.szRWList = const_cast<char *>("b,c");
        TARVSHARE locked = Template("EncLocked", "/volume1/enclocked");
        // Browseable stays as the template sets it, yet status 0x3 is expected to yield
        // browseable=no and encryption=show.
        locked.status = 0x3;
        TARVSHARE mounted = Template("encmounted", "/volume1/encmounted");
        mounted.status = 0x2;
        mounted.blBrowseable = 0;
        TARVSHARE blocked = Template("blocked", "/volume1/blocked");
        blocked.status = 0x8;
        blocked.szDenyList = const_cast<char *>("x");
        for (TARVSHARE *s : {&plain, &locked, &mounted, &blocked})
            ASSERT_EQ(TARVShareDBSet(db_, nullptr, s), 0) << s->szName;
    }

    TARVSHAREDB *db_ = nullptr;
};

// The order ignores letter case: blocked precedes EncLocked, though a plain byte comparison would
// put the capital E first.
TEST_F(ShareDump, WritesReservedSectionsThenEveryShareInKeyOrder)
{
    Seed();
    ASSERT_EQ(TARVShareDBDump(db_), 0) << std::hex << TLIBCErrGet();
    const std::string expected =
        std::string("[global]\n\t# domain settings\n\tworkgroup = WG\n\tsecurity=user\n") +
        Section("blocked", "", "yes", "", "", "x", true, "/volume1/blocked") +
        Section("EncLocked", "\tencryption=show\n\tlenEncKey=32\n", "no", "", "", "", false, "/volume1/enclocked") +
        Section("encmounted", "\tencryption=hide\n\tlenEncKey=32\n", "no", "", "", "", false, "/volume1/encmounted") +
        Section("plain", "", "yes", "a,b", "b,c", "", false, "/volume1/plain");
    EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), expected);
    EXPECT_EQ(Unique("a,b,b,c").size(), 5u);  // a, b and c once each
    EXPECT_FALSE(tarvtest::Exists("/usr/tarv/etc/smb.conf.tmp"));

    // The cache stays valid for the file it wrote, and a second dump is the same file.
    EXPECT_EQ(TARVShareDBCheckAndRebuild(&db_), 0);
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), expected);

    // Samba's own parser gives a second opinion where it is installed; -s stops it from waiting
    // for a key press.
    if (access("/usr/bin/testparm", X_OK) == 0) {
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Loaded services file OK."), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("[blocked]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("path = /volume1/plain"), std::string::npos) << r.out;
    }
}

TEST_F(ShareDump, DumpAndBuildAreAFixedPoint)
{
    TARVSHARE share = Template("data", "/volume1/data");
    share.szROList = const_cast<char *>("u1");
    share.szRWList = const_cast<char *>("u2");
    share.fType = TARV_SHARE_FTYPE_RO;
    share.status = 0x140;
    ASSERT_EQ(TARVShareDBSet(db_, nullptr, &share), 0);
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    const std::string first = tarvtest::ReadFile(shares::kSmbConf);
    TARVShareDBClose(db_);
    // Keeps TearDown from closing the same handle twice if the rebuild assertion ends the test
    // early.
    db_ = nullptr;
    ASSERT_EQ(TARVShareDBRebuild(), 0);
    db_ = TARVShareDBOpenDefault();
    ASSERT_NE(db_, nullptr);
    TARVSHARE *back = nullptr;
    ASSERT_EQ(TARVShareDBGet(db_, "data", &back), 0);
    EXPECT_STREQ(back->szROList, "u1");
    EXPECT_STREQ(back->szRWList, "u2");
    EXPECT_EQ(back->fType, TARV_SHARE_FTYPE_RO);
    EXPECT_EQ(back->status, 0x140u);
    TARVShareFree(back);
    // Equal text after the round trip shows that nothing the dump writes is lost or altered by
    // rebuilding.
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), first);
}

TEST_F(ShareDump, RecordsThatWouldInjectParametersFailTheDump)
{
    Seed();
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    const std::string before = tarvtest::ReadFile(shares::kSmbConf);
    struct Case {
        const char *what;
        const char *comment, *ro, *path;
    } cases[] = {
        {"comment", "x\n\troot preexec=/bin/sh", "", "/volume1/bad"},
        {"list", "", "a\rb", "/volume1/bad"},
        {"path", "", "", "/volume1/bad\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TARVSHARE ok = Template("bad", "/volume1/bad");
        TARVSHARE *rec = TARVShareAlloc(&ok);
        ASSERT_NE(rec, nullptr);
        TARVSHAREPACK *pack = TARVShareDBPack(rec);
        ASSERT_NE(pack, nullptr);
        // The pack rewritten by hand: a comment, a list or a path TARVShareAlloc refuses.
        std::string area = std::string(c.ro) + "\0" + c.path + "\0" + c.comment + "\0bad\0";
        // One-character strings put a real NUL after each field. The order, read list, path,
        // comment, name, must match the offsets computed below.
        area = std::string(c.ro) + std::string(1, '\0') + c.path + std::string(1, '\0') + c.comment +
               std::string(1, '\0') + "bad" + std::string(1, '\0');
        // Keeps the valid 56-byte header of a real pack, so just the offsets and sizes need
        // patching.
        std::string value(reinterpret_cast<char *>(pack), 56);
        free(pack);
        TARVShareFree(rec);
        auto put = [&](int at, uint32_t v) { memcpy(&value[at], &v, 4); };
        // Offsets count from byte 4 of the value, so the text at byte 56 has offset 52. For the
        // list case "a\rb": path 56, comment 69, name 70, last 73. Last is the NUL ending "bad"
        // and serves as an empty string.
        const uint32_t ro = 52, path = ro + strlen(c.ro) + 1, comment = path + strlen(c.path) + 1,
                       name = comment + strlen(c.comment) + 1, last = name + 3;
        put(4, name);
        put(8, comment);
        put(12, path);
        put(16, last);
        put(20, last);
        put(24, ro);
        value += area;
        // Sizes are taken after the text is appended: 78 bytes in the list case, and 74 without
        // the first four.
        put(44, static_cast<uint32_t>(value.size()));
        put(48, static_cast<uint32_t>(value.size() - 4));
        // Writes to the underlying store directly, bypassing the share layer's checks. The key is
        // the upper-cased name, its NUL counted in the length of 4.
        ASSERT_EQ(TLIBCBdbSet(db_->pBdb, "BAD", 4, value.data(), static_cast<int>(value.size())), 0);
        EXPECT_EQ(TARVShareDBDump(db_), -1);
        EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), before);
        EXPECT_FALSE(tarvtest::Exists("/usr/tarv/etc/smb.conf.tmp"));
    }
    // A corrupt pack fails the same way.
    ASSERT_EQ(TLIBCBdbSet(db_->pBdb, "BAD", 4, "garbage", 8), 0);
    EXPECT_EQ(TARVShareDBDump(db_), -1);
    EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), before);
    EXPECT_FALSE(tarvtest::Exists("/usr/tarv/etc/smb.conf.tmp"));
}

TEST_F(ShareDump, OwnerAndModeOfSmbConfAreKept)
{
    ASSERT_EQ(chown(shares::kSmbConf, 1026, 100), 0);
    ASSERT_EQ(chmod(shares::kSmbConf, 0640), 0);
    Seed();
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    struct stat st{};
    ASSERT_EQ(stat(shares::kSmbConf, &st), 0);
    EXPECT_EQ(st.st_uid, 1026u);
    EXPECT_EQ(st.st_gid, 100u);
    // The mask drops the file type bits that stat adds to the mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A dump that cannot replace smb.conf leaves it as it was and logs the step that failed:
// the flush line is for writing the new file out alone.
TEST_F(ShareDump, FailedRewriteTellsItsStep)
{
    Seed();
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    const std::string before = tarvtest::ReadFile(shares::kSmbConf);
    const char *kOther = "/usr/tarv/etc/other.conf";
    const struct {
        const char *what;
        std::function<void()> prepare, undo;
        bool syncFails;
        int code;
        const char *message;
    } cases[] = {
        {"the temporary file cannot be made", [] { tarvtest::MakeDirs("/usr/tarv/etc/smb.conf.tmp"); },
         [] { tarvtest::RemoveAll("/usr/tarv/etc/smb.conf.tmp"); }, false, TLIB_ERR_OPEN,
         "open for rewriting [/usr/tarv/etc/smb.conf] failed"},
        // A mount point cannot be renamed over.
        {"smb.conf cannot be replaced",
         [&] {
             // The mounted file holds the same text, so the later comparison, which reads through
             // the mount, still matches.
             tarvtest::WriteFile(kOther, before);
             const tarvtest::RunResult r = tarvtest::Run({"/bin/mount", "--bind", kOther, shares::kSmbConf});
             ASSERT_EQ(r.status, 0) << r.err;
         },
         [] { tarvtest::Run({"/bin/umount", shares::kSmbConf}); }, false, TLIB_ERR_RENAME,
         "rename() [/usr/tarv/etc/smb.conf.tmp] -> [/usr/tarv/etc/smb.conf] failed"},
        {"the new file cannot be synced", [] {}, [] {}, true, TLIB_ERR_WRITE, "fflush failed!! errno=5/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Cleared after prepare, so the messages found come from the dump itself.
        tarvtest::SyslogClear();
        {
            // The inner scope ends the injected fsync failure before undo and the next dump.
            // Resetting the error code first proves that this dump set it.
            std::unique_ptr<tarvtest::IoFault> fault;
            if (c.syncFails)
                fault = std::make_unique<tarvtest::IoFault>(tarvtest::IoCall::kFsync, "/usr/tarv/etc/smb.conf.tmp");
            TLIBCErrSetCode(0);
            EXPECT_EQ(TARVShareDBDump(db_), -1);
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
        EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), before);
        EXPECT_TRUE(tarvtest::SyslogContains(c.message));
        EXPECT_EQ(tarvtest::SyslogContains("fflush failed!!"), c.syncFails);
        c.undo();
        // Checked after undo because in the first case the temporary path is the directory the
        // test made.
        EXPECT_FALSE(tarvtest::Exists("/usr/tarv/etc/smb.conf.tmp"));
    }
    ASSERT_EQ(TARVShareDBDump(db_), 0);
    EXPECT_EQ(tarvtest::ReadFile(shares::kSmbConf), before);
}

// The inputs are arrays because the function writes into them. Matching is case-sensitive, so
// "a,A,a" loses just one a, and either remaining order is accepted.
TEST(RemoveSameUsers, Cases)
{
    char commas[] = ",,,";
    EXPECT_EQ(RemoveSameUsers(commas), 1);
    EXPECT_STREQ(commas, "");
    char mixed[] = "a,A,a";
    EXPECT_EQ(RemoveSameUsers(mixed), 1);
    EXPECT_TRUE(strcmp(mixed, "a,A") == 0 || strcmp(mixed, "A,a") == 0) << mixed;
    char empty[] = "";
    EXPECT_EQ(RemoveSameUsers(empty), 0);
    EXPECT_EQ(RemoveSameUsers(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
