// Account files of a small appliance, written at their real paths inside the sandbox so
// that no account of the host ever reaches a cache, and readers of the cache files.
#ifndef TARV_TESTS_USER_ACCOUNT_FIXTURE_H
#define TARV_TESTS_USER_ACCOUNT_FIXTURE_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace accounts {

inline const char *kPasswd =
    "root:x:0:0:root:/root:/bin/sh\n"
    "u1:x:1026:100:a;,b:/var/services/homes/u1:/bin/sh\n"
    "u2:x:1027:100::/home/u2:/bin/sh\n"
    "noshadow:x:1030:100::/home/noshadow:/bin/sh\n"
    "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n";
inline const char *kShadow =
    "root:!:19000:0:99999:7:::\n"
    "u1:$1$salt$u1hash:19000:0:99999:7:::\n"
    "u2:$1$salt$u2hash:19000:0:99999:7::20000:\n"
    "nobody:*:19000:0:99999:7:::\n";
inline const char *kSmbHashLm = "0123456789ABCDEF0123456789ABCDEF";
inline const char *kSmbHashNt = "FEDCBA9876543210FEDCBA9876543210";

// Sets a file's modification time without touching its content.
inline void SetMtime(const std::string &path, time_t t)
{
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

inline time_t Mtime(const std::string &path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// Every source of the user database, with a fixed modification time, and a stand-in
// for the event-log tool a failed directory step runs.
inline void Write(const std::string &tarvuser = "u1:5:txt\n#$_@UID__INDEX@_$1500$\nu2:7:last")
{
    using tarvtest::WriteFile;
    tarvtest::MakeDirs("/usr/tarv/etc/private");
    WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
    WriteFile("/etc/passwd", kPasswd);
    WriteFile("/etc/shadow", kShadow, 0600);
    WriteFile("/etc/group", "root:x:0:\nusers:x:100:u1\n");
    WriteFile("/etc/tarvuser.conf", tarvuser);
    WriteFile("/etc/tarvappprivilege.conf", "APP:b;,c:a\n");
    WriteFile("/usr/tarv/etc/private/smbpasswd",
              std::string("u1:1026:") + kSmbHashLm + ":" + kSmbHashNt + ":[U          ]:LCT-5E000000:\n" +
                  "u2:1027:AAAA:BBBB:[U]:LCT-1\n",
              0600);
    WriteFile("/usr/tarv/etc/private/ldap_user", "u1@dir:x\n");
    WriteFile("/etc/tarvinfo.conf", "ldapbinded=\"yes\"\n");
    tarvtest::InstallStandIn("/usr/tarv/bin/tarvlogset1");
    const time_t base = time(nullptr) - 1000;
    for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/tarvuser.conf", "/etc/tarvappprivilege.conf",
                          "/usr/tarv/etc/private/smbpasswd", "/usr/tarv/etc/private/ldap_user"})
        SetMtime(p, base);
}

inline std::string CachePath(const char *suffix) { return std::string("/tmp/.db.user") + suffix; }

inline const char *kSuffixes[] = {".name.3827", ".misc.3827", ".shadow.3827",
                                  ".smb.3827",  ".uid.3827",  ".appprivilege.3827"};

// The plain value of a key of a database file, "<absent>" or "<error>".
inline std::string Value(const std::string &file, const std::string &key)
{
    TLIBBDB *db = TLIBCBdbOpen(file.c_str(), O_RDONLY, 0);
    if (db == nullptr)
        return "<error>";
    void *buf = nullptr;
    int cb = 0;
    std::string out;
    if (TLIBCBdbGet(db, key.data(), static_cast<int>(key.size()), &buf, &cb) == 0)
        out.assign(static_cast<char *>(buf), static_cast<size_t>(cb));
    else
        out = TLIBCErrGet() == TLIB_ERR_NOT_FOUND ? "<absent>" : "<error>";
    TLIBCBdbFree(buf);
    TLIBCBdbClose(db);
    return out;
}

// A text key as the cache stores it, with its NUL.
inline std::string K(const char *s) { return std::string(s, strlen(s) + 1); }

inline ino_t Inode(const std::string &path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace accounts

#endif
