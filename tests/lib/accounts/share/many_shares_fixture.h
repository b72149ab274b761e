// An appliance with many shares on a real ext4 "/volume1", many accounts and groups, and
// the old global recycle-bin switch on: the recycle-bin upgrade at any size. Used by the
// upgrade's tests and by its benchmark.
#ifndef TARV_TESTS_MANY_SHARES_FIXTURE_H
#define TARV_TESTS_MANY_SHARES_FIXTURE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "share_fixture.h"
#include "tarv/bdb.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace manyshares {

inline constexpr char kInfo[] = "/etc/tarvinfo.conf";
inline constexpr char kHookCalls[] = "/tmp/hook.calls";

struct Size {
    int shares;
    int users;
    int groups;
};

inline std::string User(int i)
{
    char buf[32];
    snprintf(buf, sizeof buf, "user%05d", i);
    return buf;
}

inline std::string Group(int i)
{
    char buf[32];
    snprintf(buf, sizeof buf, "group%04d", i);
    return buf;
}

// Names in three spellings, so that the cache's upper-cased key order is not the order of
// the file.
inline std::string ShareName(int i)
{
    char buf[32];
    static const char *const kForms[] = {"Share%04d", "data%04d", "Dept-%04d"};
    snprintf(buf, sizeof buf, kForms[i % 3], i);
    return buf;
}

// smb.conf as an older release left it: lists not yet expanded, some shares with the
// recycle bin already on, some locked encrypted shares, some media-indexed.
inline std::string SmbConf(const Size &n, int offVolume = -1)
{
    std::string conf = "[global]\n\tworkgroup=WG\n\tserver string=NAS\n";
    for (int i = 0; i < n.shares; ++i) {
        const std::string name = ShareName(i);
        conf += "[" + name + "]\n";
        conf += "\tcomment=\"Folder " + std::to_string(i) + "\"\n";
        conf += std::string("\tpath=") + (i == offVolume ? "/volume2/" : "/volume1/") + name + "\n";
        if (i % 10 == 0)
            conf += "\tinvalid users=" + User((i * 17) % n.users) + "\n";
        conf += "\tread list=" + User((i * 7) % n.users) + "," + User((i * 13 + 1) % n.users) + ",@" +
                Group(i % n.groups) + "\n";
        conf += "\twrite list=@" + Group((i * 3 + 1) % n.groups) + "," + User((i * 11 + 5) % n.users) + "\n";
        conf += "\tguest ok=no\n\tbrowseable=yes\n\twriteable=yes\n";
        if (i % 5 == 0)
            conf += "\tenable recycle bin=yes\n";
        if (i % 4 == 0)
            conf += "\tmediaindex=yes\n";
        if (i % 37 == 11)
            conf += "\tencryption=no\n\tlenEncKey=32\n";
    }
    return conf;
}

inline void WriteAccounts(const Size &n)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", shadow = "root:!:19000:0:99999:7:::\n";
    for (int i = 0; i < n.users; ++i) {
        passwd += User(i) + ":x:" + std::to_string(1026 + i) + ":100::/var/services/homes/" + User(i) + ":/bin/sh\n";
        shadow += User(i) + ":$1$salt$hash:19000:0:99999:7:::\n";
    }
    passwd += "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n";
    std::string group = "root:x:0:\nusers:x:100:\n";
    for (int i = 0; i < n.groups; ++i) {
        group += Group(i) + ":x:" + std::to_string(3000 + i) + ":" + User((i * 5) % n.users) + "," +
                 User((i * 5 + 1) % n.users) + "\n";
    }
    tarvtest::WriteFile("/etc/passwd", passwd);
    tarvtest::WriteFile("/etc/shadow", shadow, 0600);
    tarvtest::WriteFile("/etc/group", group);
    const time_t base = time(nullptr) - 1000;
    for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/group"})
        accounts::SetMtime(p, base);
}

// The hook script of share changes: each call with the number of shares whose recycle bin
// smb.conf shows on at that moment.
inline void InstallHook()
{
    tarvtest::MakeDirs("/usr/libexec/share_set");
    tarvtest::WriteFile("/usr/libexec/share_set/note",
                        "#!/bin/sh\n"
                        "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                        "n=$(grep -c 'enable recycle bin=yes' /usr/tarv/etc/smb.conf)\n"
                        "echo \"$1 $ORIGIN_SHARE_NAME>$SHARE_NAME $SHARE_PATH $SHARE_STATUS $RESULT $n\""
                        " >> /tmp/hook.calls\n",
                        0755);
}

class Appliance : public spacetest::SpaceAppliance {
protected:
    // offVolume: the share of that number lies on "/volume2", known but not mounted.
    // Without disks every share counts as external and keeps an access-map entry, which
    // is read from smb.conf after each change.
    void Build(const Size &n, bool hook, int offVolume = -1, bool disks = true)
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(12, 2));
        tarvtest::MakeDirs("/volume2");
        if (offVolume >= 0)
            tarvtest::MakeDirs("/volume2/" + ShareName(offVolume));
        // Room for the folders of the largest size (one inode each).
        const uint64_t bytes = (static_cast<uint64_t>(n.shares) / 256 + 32) << 20;
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1", 0, bytes);
        for (int i = 0; i < n.shares; ++i)
            mkdir(("/volume1/" + ShareName(i)).c_str(), 0777);
        shares::Write(SmbConf(n, offVolume), std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n" +
                                                  (disks ? "maxdisks=\"4\"\n" : ""));
        WriteAccounts(n);
        tarvtest::WriteFile(kInfo, "cifs_recycle_bin_enabled=\"yes\"\ndefshare=\"public\"\n");
        if (hook)
            InstallHook();
        // The cache as the appliance had it before the upgrade.
        TARVSHAREDB *db = TARVShareDBOpenDefault();
        if (db == nullptr)
            throw std::runtime_error("no share cache");
        TARVShareDBClose(db);
    }
    void TearDown() override
    {
        volume1_.reset();
        SpaceAppliance::TearDown();
    }

    std::unique_ptr<fstest::Volume> volume1_;
};

// The records of the share cache, one line each: the key and the stored bytes in hex. The
// bookkeeping keys (times of the sources) are left out; reserved sections stay.
inline std::string CacheRecords()
{
    TLIBBDB *db = TLIBCBdbOpen(TARV_SHARE_DB_PATH, O_RDONLY, 0);
    if (db == nullptr)
        return "<error>";
    std::string out;
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    for (;;) {
        void *k = nullptr, *v = nullptr;
        int ck = 0, cv = 0;
        const int rc = TLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv);
        if (rc == 0) {
            const std::string key(static_cast<char *>(k), strnlen(static_cast<char *>(k), static_cast<size_t>(ck)));
            if (key[0] != '#' || TARVShareSectionTypeGet(key.c_str() + 1) == TARV_SHARE_SECTION_RESERVED) {
                out += key + " ";
                static const char kHex[] = "0123456789abcdef";
                for (int i = 0; i < cv; ++i) {
                    const unsigned char b = static_cast<unsigned char *>(v)[i];
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
                out += "\n";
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

}  // namespace manyshares

#endif
