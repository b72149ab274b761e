// The user, group and share caches write the same files from the same sources: each cache
// is built from a small appliance's files and every file it leaves (each record as a key and
// value pair in key order, the sync-time bookkeeping and the file's mode) is compared with
// golden files. The build stamp is random: it shows as "<stamp>", once checked to be one and
// the same in every file of a set. With TARV_WRITE_GOLDEN=1 the test prints each file framed
// as "@@golden <name> <bytes>" instead of comparing (the source tree is read-only here).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../accounts/share/share_fixture.h"
#include "bdb/cache.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/user.h"
#include "tarv_test.h"

namespace {

// Every source gets this time, so that the sync-time records are the same in every run.
constexpr time_t kSourceTime = 1600000000;

std::string GoldenPath(const std::string &name)
{
    return std::string(TARV_SOURCE_DIR) + "/tests/lib/foundation/bdb/golden/" + name;
}

void ExpectGolden(const std::string &name, const std::string &actual)
{
    tarvtest::ExpectGolden(GoldenPath(name), name, actual);
}

std::string Escaped(const void *data, int cb)
{
    std::string out;
    const auto *p = static_cast<const unsigned char *>(data);
    for (int i = 0; i < cb; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7f && p[i] != '\\') {
            out += static_cast<char>(p[i]);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", p[i]);
            out += hex;
        }
    }
    return out;
}

const std::string kStampKey(tarv::bdbcache::kBuildStampKey, sizeof tarv::bdbcache::kBuildStampKey);

// One database file as text: its mode, then its records in cursor order. The stamp's
// value goes to *stamp.
std::string DumpDb(const std::string &path, std::string *stamp)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0)
        return "<missing>\n";
    char head[64];
    snprintf(head, sizeof head, "mode %04o\n", static_cast<unsigned>(st.st_mode & 07777));
    std::string out = head;
    TLIBBDB *db = TLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (db == nullptr)
        return out + "<error>\n";
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    for (;;) {
        void *k = nullptr, *v = nullptr;
        int ck = 0, cv = 0;
        const int rc = TLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv);
        if (rc == 0) {
            const std::string key(static_cast<char *>(k), static_cast<size_t>(ck));
            if (key == kStampKey) {
                stamp->assign(static_cast<char *>(v), static_cast<size_t>(cv));
                out += Escaped(k, ck) + " = <stamp>\n";
            } else {
                out += Escaped(k, ck) + " = " + Escaped(v, cv) + "\n";
            }
            TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT);
        }
        TLIBCBdbFree(k);
        TLIBCBdbFree(v);
        if (rc != 0)
            break;
    }
    TLIBCBdbClose(db);
    return out;
}

// The names in /tmp that begin with prefix, sorted: no file of a build is left over.
std::string FilesAt(const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir("/tmp");
    while (d != nullptr) {
        const dirent *e = readdir(d);
        if (e == nullptr)
            break;
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && !tarvtest::IsBoundTreeFolder("/tmp", e->d_name))
            names.emplace_back(e->d_name);
    }
    if (d != nullptr)
        closedir(d);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names)
        out += n + "\n";
    return out;
}

// Every file of a set, compared with its golden file; a stamped set carries one stamp.
void ExpectSet(const std::string &golden, const std::string &base, const std::vector<const char *> &suffixes,
               bool stamped)
{
    std::string first;
    for (const char *suffix : suffixes) {
        std::string stamp;
        ExpectGolden(golden + suffix, DumpDb(base + suffix, &stamp));
        if (!stamped) {
            EXPECT_TRUE(stamp.empty()) << suffix;
            continue;
        }
        EXPECT_EQ(stamp.size(), 16u) << suffix;
        if (first.empty())
            first = stamp;
        EXPECT_EQ(stamp, first) << suffix << " carries a stamp of another build";
    }
}

void FixTimes(const std::vector<const char *> &paths)
{
    for (const char *p : paths)
        accounts::SetMtime(p, kSourceTime);
}

const std::vector<const char *> kUserSources = {"/etc/passwd",
                                                "/etc/shadow",
                                                "/etc/tarvuser.conf",
                                                "/etc/tarvappprivilege.conf",
                                                "/usr/tarv/etc/private/smbpasswd",
                                                "/usr/tarv/etc/private/ldap_user"};
const std::vector<const char *> kGroupSources = {"/etc/group", "/etc/group_desc",
                                                 "/usr/tarv/etc/private/ldap_group"};

// More lines than the account fixture: comments, a line without a marker, duplicate uids,
// names that upper-case, a bad line of each hash file.
void WriteAccounts(bool ldap)
{
    accounts::Write("u1:5:txt\n# a comment\nbad line\n#$_@UID__INDEX@_$1500$\nÄrger:3:x\nu2:7:last");
    tarvtest::WriteFile("/etc/passwd",
                        std::string(accounts::kPasswd) + "# a comment\n" + "Ärger:x:1031:100:Ä:/home/a:/bin/sh\n" +
                            "twin:x:1026:100::/home/twin:/bin/sh\n" + "short:x\n");
    tarvtest::WriteFile("/etc/tarvappprivilege.conf", "APP:b;,c:a\n#x\nOTHER:z\nEMPTY\n");
    tarvtest::WriteFile("/usr/tarv/etc/private/ldap_user", "u1@dir:x\nU3@Dir:y:z\nnocolon\n");
    tarvtest::WriteFile("/etc/tarvinfo.conf", ldap ? "ldapbinded=\"yes\"\n" : "ldapbinded=\"no\"\n");
    FixTimes(kUserSources);
}

void WriteGroups(bool ldap)
{
    WriteAccounts(ldap);
    tarvtest::WriteFile("/etc/group", std::string(groups::kGroup) + "Ärger:x:2001:Ärger,u2\nshort:x\n");
    tarvtest::WriteFile("/etc/group_desc", "users:Every user\nnocolon\n# c\nstaff:The staff");
    tarvtest::WriteFile("/usr/tarv/etc/private/ldap_group", "g1@dir:x\nG2@Dir:y:z\n");
    FixTimes(kGroupSources);
}

const std::vector<const char *> kUserFiles(std::begin(accounts::kSuffixes), std::end(accounts::kSuffixes));
const std::vector<const char *> kGroupFiles(std::begin(groups::kSuffixes), std::end(groups::kSuffixes));

struct Variant {
    const char *name;
    bool ldap;
};
const Variant kVariants[] = {{"ldap", true}, {"noldap", false}};

class CacheGolden : public ::testing::TestWithParam<Variant> {};

INSTANTIATE_TEST_SUITE_P(Ldap, CacheGolden, ::testing::ValuesIn(kVariants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(CacheGolden, UserCacheOpenBuildAndRebuild)
{
    const std::string g = std::string("user.") + GetParam().name;
    WriteAccounts(GetParam().ldap);
    TARVUSERDB *db = TARVUserDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVUserDBClose(db);
    ExpectSet(g + ".open", TARV_USER_DB_BASE, kUserFiles, true);
    ExpectGolden(g + ".open.files", FilesAt(".db.user"));

    // A changed source: the stamped rebuild under a reader.
    tarvtest::WriteFile("/etc/shadow", std::string(accounts::kShadow) + "twin:$1$t$th:19001:0:99999:7:::\n", 0600);
    accounts::SetMtime("/etc/shadow", kSourceTime + 60);
    db = TARVUserDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVUserDBClose(db);
    ExpectSet(g + ".rebuilt", TARV_USER_DB_BASE, kUserFiles, true);
    ExpectGolden(g + ".rebuilt.files", FilesAt(".db.user"));

    // A build at a base of the caller's.
    tarvtest::MakeDirs("/tmp/own");
    db = nullptr;
    ASSERT_EQ(TARVUserDBOpenFile(&db, "/tmp/own/u"), 1) << std::hex << TLIBCErrGet();
    TARVUserDBClose(db);
    ExpectSet(g + ".file", "/tmp/own/u", kUserFiles, true);
}

TEST_P(CacheGolden, GroupCacheOpenBuildAndRebuild)
{
    const std::string g = std::string("group.") + GetParam().name;
    WriteGroups(GetParam().ldap);
    TARVGROUPDB *db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVGroupDBClose(db);
    ExpectSet(g + ".open", TARV_GROUP_DB_BASE, kGroupFiles, true);
    ExpectGolden(g + ".open.files", FilesAt(".db.group"));

    tarvtest::WriteFile("/etc/group_desc", "users:Every user\nmedia:Pictures\n");
    accounts::SetMtime("/etc/group_desc", kSourceTime + 60);
    db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVGroupDBClose(db);
    ExpectSet(g + ".rebuilt", TARV_GROUP_DB_BASE, kGroupFiles, true);
    ExpectGolden(g + ".rebuilt.files", FilesAt(".db.group"));

    tarvtest::MakeDirs("/tmp/own");
    db = nullptr;
    ASSERT_EQ(TARVGroupDBOpenFile(&db, "/tmp/own/g"), 1) << std::hex << TLIBCErrGet();
    TARVGroupDBClose(db);
    ExpectSet(g + ".file", "/tmp/own/g", kGroupFiles, true);
}

// Reserved sections, share sections with lists, continued lines, a badly formed line, a
// section that is no share (kept as written), an empty one, text before any header.
const char *kConf =
    "text before any header\n"
    "[global]\n"
    "\tworkgroup = WG\n"
    "# a comment\n"
    "\n"
    "   security=user   \n"
    "[printers]\n"
    "\tprintable = yes\n"
    "[Data]\n"
    "\tpath=/volume1/data\n"
    "\tcomment=\"the data\"\n"
    "\tread list=u1,@users\n"
    "\twrite list=u2\n"
    "\tinvalid users=nobody,noshadow,nobody\n"
    "\tguest ok=yes\n"
    "\twriteable=no\n"
    "\tfileindex=yes\n"
    "\tenable recycle bin=yes\n"
    "[Media]\n"
    "\tpath=/volume1/media\n"
    "\tcomment=long \\\n"
    "\t  comment\n"
    "\tbrowseable=no\n"
    "\tthis line is no pair\n"
    "\tftp disable list=yes\n"
    "[nopath]\n"
    "\tcomment=no path here\n"
    "[empty]\n"
    "[homes]\n"
    "\tpath=/volume1/homes\n"
    "\tvalid users=Ärger\n";

TEST(CacheGoldenShare, ShareCacheOpenRebuildAndDump)
{
    WriteGroups(true);
    shares::WriteDefaults("supportphoto=\"yes\"\n");
    tarvtest::MakeDirs("/usr/tarv/etc");
    tarvtest::WriteFile(shares::kSmbConf, kConf);
    accounts::SetMtime(shares::kSmbConf, kSourceTime);

    TARVSHAREDB *db = TARVShareDBOpenDefault();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVShareDBClose(db);
    std::string stamp;
    ExpectGolden("share.open", DumpDb(TARV_SHARE_DB_PATH, &stamp));
    ExpectGolden("share.open.files", FilesAt(".db.tarvshare"));

    // A changed smb.conf: the rebuild under a reader.
    tarvtest::WriteFile(shares::kSmbConf, std::string(kConf) + "[Late]\n\tpath=/volume1/late\n");
    accounts::SetMtime(shares::kSmbConf, kSourceTime + 60);
    db = TARVShareDBOpenDefault();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    ExpectGolden("share.rebuilt", DumpDb(TARV_SHARE_DB_PATH, &stamp));
    ExpectGolden("share.rebuilt.files", FilesAt(".db.tarvshare"));

    // The cache written back: smb.conf as the dump writes it.
    ASSERT_EQ(TARVShareDBDump(db), 0) << std::hex << TLIBCErrGet();
    TARVShareDBClose(db);
    ExpectGolden("share.dumped.smb.conf", tarvtest::ReadFile(shares::kSmbConf));
    EXPECT_TRUE(stamp.empty());

    // A build at a path of the caller's, from the file the dump wrote.
    accounts::SetMtime(shares::kSmbConf, kSourceTime + 120);
    db = nullptr;
    ASSERT_EQ(TARVShareDBOpen(&db, "/tmp/own.share"), 1) << std::hex << TLIBCErrGet();
    TARVShareDBClose(db);
    ExpectGolden("share.file", DumpDb("/tmp/own.share", &stamp));
}

}  // namespace
