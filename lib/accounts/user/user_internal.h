// Paths, file table and helpers shared by the user module.
#ifndef TARV_LIB_USER_INTERNAL_H
#define TARV_LIB_USER_INTERNAL_H

#include <pwd.h>

#include <functional>
#include <string>
#include <vector>

#include "bdb/indexed_cache.h"
#include "tarv/user.h"

namespace tarv::user {

inline constexpr const char *kPasswd = "/etc/passwd";
inline constexpr const char *kShadow = "/etc/shadow";
inline constexpr const char *kTarvUser = "/etc/tarvuser.conf";
inline constexpr const char *kAppPriv = "/etc/tarvappprivilege.conf";
inline constexpr const char *kSmbPasswd = "/usr/tarv/etc/private/smbpasswd";
inline constexpr const char *kLdapUser = "/usr/tarv/etc/private/ldap_user";
inline constexpr const char *kTarvInfo = "/etc/tarvinfo.conf";

// The user database on the one cache engine; TARVUserDBOpen and its kin are thin calls.
const tarv::bdbcache::IndexedCache<TARVUSERDB> &Cache();

using tarv::bdbcache::GetStored;
using tarv::bdbcache::UpperName;

// The stored text without the NUL it was stored with.
inline std::string StoredText(const std::string &value)
{
    const auto nul = value.find('\0');
    return nul == std::string::npos ? value : value.substr(0, nul);
}

// The shared password lock of the readers: 5 seconds, never blocking.
int LockPw();
int UnlockPw();

// Runs use on the user database under that lock: its answer, or -1 (0x0300 when the
// database cannot be opened).
int WithUserDb(const std::function<int(TARVUSERDB *)> &use);

// UpperName, logging a name that cannot be upper-cased.
int UpperNameLogged(const char *name, char *buf, int cbBuf);

// Builds a record from the system's account entry and shadow lookup, as the lookups by
// name and by uid do.
int UserFromPasswd(const struct passwd *pw, TARVUSER **ppUser);

// The system's own entry of an account as a record: lookup is getpwnam_r or getpwuid_r
// over the buffer given, call its name and who the account, for the log.
using PasswdLookup = std::function<int(struct passwd *, std::vector<char> &, struct passwd **)>;
int UserFromNss(const PasswdLookup &lookup, const char *call, const std::string &who, TARVUSER **ppUser);

}  // namespace tarv::user

#endif
