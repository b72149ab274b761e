// Paths, file table and helpers shared by the user module.
#ifndef TARV_LIB_USER_INTERNAL_H
#define TARV_LIB_USER_INTERNAL_H

#include <sys/types.h>

#include <string>

#include "bdb/cache.h"
#include "tarv/user.h"

namespace tarv::user {

inline constexpr const char *kPasswd = "/etc/passwd";
inline constexpr const char *kShadow = "/etc/shadow";
inline constexpr const char *kTarvUser = "/etc/tarvuser.conf";
inline constexpr const char *kAppPriv = "/etc/tarvappprivilege.conf";
inline constexpr const char *kSmbPasswd = "/usr/tarv/etc/private/smbpasswd";
inline constexpr const char *kLdapUser = "/usr/tarv/etc/private/ldap_user";
inline constexpr const char *kTarvInfo = "/etc/tarvinfo.conf";

struct DbFile {
    TARV_USER_DB_FILE index;
    const char *suffix;
    mode_t mode;  // the hash files are root's alone
};
// In the order the files are opened and renamed.
inline constexpr DbFile kFiles[TARV_USER_DB_FILE_MAX] = {
    {TARV_USER_DB_NAME, ".name.3827", 0644},   {TARV_USER_DB_MISC, ".misc.3827", 0644},
    {TARV_USER_DB_SHADOW, ".shadow.3827", 0600}, {TARV_USER_DB_SMB, ".smb.3827", 0600},
    {TARV_USER_DB_UID, ".uid.3827", 0644},     {TARV_USER_DB_APPPRIVILEGE, ".appprivilege.3827", 0644},
};

std::string FilePath(const char *base, const DbFile &f);

// The cache rules of every cache of the library.
using tarv::bdbcache::IsTrustedCacheFile;
using tarv::bdbcache::RootScope;

// Upper-cases name into buf; -1 when it fails or does not fit (logged by the caller).
int UpperName(const char *name, char *buf, int cbBuf);

// Reads the value of a key; the value as stored (trailing NUL kept) in out. 0, or -1 with
// the database's error record (0x0300 for a file this process may not open).
int GetValue(TLIBBDB *db, const void *key, int cbKey, std::string *out);

// The stored text without the NUL it was stored with.
inline std::string StoredText(const std::string &value)
{
    const auto nul = value.find('\0');
    return nul == std::string::npos ? value : value.substr(0, nul);
}

// The shared password lock of the readers: 5 seconds, never blocking.
int LockPw();
int UnlockPw();

// Builds a record from the system's account entry and shadow lookup, as the lookups by
// name and by uid do.
int UserFromPasswd(const struct passwd *pw, TARVUSER **ppUser);

}  // namespace tarv::user

#endif
