// A small appliance's smb.conf, factory defaults and account caches inside the sandbox,
// and helpers to read the share cache.
#ifndef TARV_TESTS_SHARE_FIXTURE_H
#define TARV_TESTS_SHARE_FIXTURE_H

#include <fcntl.h>

#include <cstring>
#include <ctime>
#include <string>

#include "../group/group_fixture.h"
#include "tarv/bdb.h"
#include "tarv/file.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace shares {

inline const char *kSmbConf = "/usr/tarv/etc/smb.conf";

inline void WriteDefaults(const std::string &keys)
{
    tarvtest::MakeDirs("/etc.defaults");
    tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", keys);
}

// Accounts, groups, defaults and smb.conf, the sources with a time in the past.
inline void Write(const std::string &smbConf, const std::string &defaults = "supportphoto=\"yes\"\n")
{
    groups::Write();
    WriteDefaults(defaults);
    tarvtest::MakeDirs("/usr/tarv/etc");
    tarvtest::WriteFile(kSmbConf, smbConf);
    accounts::SetMtime(kSmbConf, time(nullptr) - 500);
}

// Owns a record of the module.
struct ShareOwner {
    TARVSHARE *p = nullptr;
    ShareOwner() = default;
    explicit ShareOwner(TARVSHARE *s) : p(s) {}
    ShareOwner(const ShareOwner &) = delete;
    ShareOwner &operator=(const ShareOwner &) = delete;
    ~ShareOwner() { TARVShareFree(p); }
};

inline TARVSHARE Template(const char *name, const char *path)
{
    TARVSHARE t{};
    t.szName = const_cast<char *>(name);
    t.szPath = const_cast<char *>(path);
    t.fType = TARV_SHARE_FTYPE_RW;
    t.blBrowseable = 1;
    t.lenEncKey = 32;
    return t;
}

inline bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The body of a share's section in smb.conf, "<none>" when there is none.
inline std::string Section(const std::string &name)
{
    const std::string conf = tarvtest::ReadFile(kSmbConf);
    const std::string header = "[" + name + "]\n";
    const auto at = conf.find(header);
    if (at == std::string::npos)
        return "<none>";
    const auto end = conf.find("\n[", at + header.size());
    return conf.substr(at + header.size(), end == std::string::npos ? std::string::npos : end + 1 - at - header.size());
}

// A key of "/etc/tarvinfo.conf" as the library reads it: "<absent>" or "<error>" otherwise.
inline std::string InfoValue(const char *key)
{
    char buf[512] = "";
    const int got = TLIBCFileGetKeyValue("/etc/tarvinfo.conf", key, buf, sizeof buf, 0);
    return got > 0 ? buf : got == 0 ? "<absent>" : "<error>";
}

// Names in the cache file, bookkeeping keys included, in key order.
inline std::string Keys(const std::string &file = TARV_SHARE_DB_PATH)
{
    TLIBBDB *db = TLIBCBdbOpen(file.c_str(), O_RDONLY, 0);
    if (db == nullptr)
        return "<error>";
    std::string out;
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    for (;;) {
        void *k = nullptr, *v = nullptr;
        int ck = 0, cv = 0;
        const int rc = TLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv);
        if (rc == 0) {
            out += std::string(static_cast<char *>(k), strnlen(static_cast<char *>(k), static_cast<size_t>(ck))) + ";";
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

}  // namespace shares

#endif
