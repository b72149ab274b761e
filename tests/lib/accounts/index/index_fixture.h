// A volume at "/volume1" with the shares "photo" (file and media index on), "doc" (file
// index), "plain" (neither) and "homes", the real share cache over their smb.conf, local
// users with homes, and the queue folders of the indexed shares.
#ifndef TARV_TESTS_INDEX_FIXTURE_H
#define TARV_TESTS_INDEX_FIXTURE_H

#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include "../../storage/fs/fs_fixture.h"
#include "../share/share_fixture.h"
#include "tarv_test.h"

namespace indextest {

inline const char *kConf =
    "[global]\n\tworkgroup=WG\n"
    "[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n\tmediaindex=yes\n"
    "[doc]\n\tpath=/volume1/doc\n\tfileindex=yes\n"
    "[plain]\n\tpath=/volume1/plain\n"
    "[homes]\n\tpath=/volume1/homes\n";

inline const char *kDefaults = "supportfileindex=\"yes\"\nsupportphoto=\"yes\"\n";

inline std::string QueueOf(const std::string &share) { return "/volume1/@eaDir/" + share + "/TARV@file_index_queue"; }

inline std::string Queued(const std::string &share)
{
    return tarvtest::Exists(QueueOf(share)) ? tarvtest::ReadFile(QueueOf(share)) : std::string();
}

// Local users: alice with her home, carol whose account has expired.
inline void WriteUsers()
{
    using tarvtest::WriteFile;
    WriteFile("/etc/passwd",
              "root:x:0:0:root:/root:/bin/sh\n"
              "alice:x:1026:100::/var/services/homes/alice:/bin/sh\n"
              "carol:x:1027:100::/var/services/homes/carol:/bin/sh\n"
              "guest:x:1025:100::/nonexistent:/bin/false\n");
    WriteFile("/etc/shadow",
              "root:!:19000:0:99999:7:::\n"
              "alice:*:19000:0:99999:7:::\n"
              "carol:*:19000:0:99999:7::1:\n"
              "guest:*:19000:0:99999:7:::\n",
              0600);
    WriteFile("/etc/tarvuser.conf", "");
    WriteFile("/usr/tarv/etc/private/smbpasswd", "", 0600);
    const time_t base = time(nullptr) - 1000;
    for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/tarvuser.conf", "/usr/tarv/etc/private/smbpasswd"})
        accounts::SetMtime(p, base);
}

// User homes on: "userHomeEnable" and the homes link.
inline void HomesOn(const std::string &extraKeys = "")
{
    tarvtest::WriteFile("/etc/tarvinfo.conf", "userHomeEnable=\"yes\"\n" + extraKeys);
    tarvtest::MakeDirs("/var/services");
    unlink("/var/services/homes");
    symlink("/volume1/homes", "/var/services/homes");
}

class Volume {
public:
    explicit Volume(const std::string &defaults = kDefaults, const std::string &conf = kConf)
    {
        tmpfs_ = fstest::Tmpfs("/volume1", "64m");
        for (const char *d : {"/volume1/photo", "/volume1/doc", "/volume1/plain", "/volume1/homes/alice",
                              "/volume1/homes/carol", "/volume1/@eaDir/photo", "/volume1/@eaDir/doc",
                              "/volume1/@eaDir/plain", "/var/spool"})
            tarvtest::MakeDirs(d);
        shares::Write(conf, defaults);
        WriteUsers();
        HomesOn();
    }

private:
    std::unique_ptr<fstest::Mount> tmpfs_;
};

}  // namespace indextest

#endif
