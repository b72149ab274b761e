/*
 * Looks up accounts and SMB hashes by name. TARVUserGet sends local names to the cached database
 * and domain or LDAP names to the system's account lookup. The database readers upper-case the
 * name first, then take the password lock, open the set, read, close and unlock in that order.
 */
#include <pwd.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int TARVUserGet(const char *szUserName, TARVUSER **ppUser)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szUserName) || !TLIBC_CHECK_ARG(NULL != ppUser))
        return -1;
    switch (TARVUserNameClassGet(szUserName)) {
    case TARV_USER_NAME_CLASS_LOCAL:
        return UserGetByDB(szUserName, ppUser);
    case TARV_USER_NAME_CLASS_DOMAIN:
    case TARV_USER_NAME_CLASS_LDAP:
        return UserGetByNss(szUserName, ppUser);
    default:
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}

int UserGetByDB(const char *szUserName, TARVUSER **ppUser)
{
    if (szUserName == nullptr || ppUser == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVUserNameClassGet(szUserName) != TARV_USER_NAME_CLASS_LOCAL)
        return -1;
    char upper[492];
    if (tarv::user::UpperName(szUserName, upper, sizeof upper) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", szUserName);
        return -1;
    }
    // The lock is taken before the open because TARVUserDBOpen may rebuild the cache, and it is
    // held until the set is closed.
    if (tarv::user::LockPw() != 0)
        return -1;
    int rc = -1;
    TARVUSERDB *db = TARVUserDBOpen();
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    } else {
        rc = TARVUserDBGet(db, upper, ppUser);
        TARVUserDBClose(db);
    }
    if (tarv::user::UnlockPw() != 0)
        return -1;
    return rc;
}

int UserGetByNss(const char *szUserName, TARVUSER **ppUser)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szUserName) || !TLIBC_CHECK_ARG(NULL != ppUser))
        return -1;
    std::vector<char> buf;
    try {
        buf.resize(4096);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    struct passwd pw{};
    struct passwd *found = nullptr;
    int rc;
    // The buffer doubles while getpwnam_r reports ERANGE, from 4096 bytes up to 4096 * 2^16, which
    // is 256 MiB. The seventeenth call uses that size, and if it is still too small the lookup
    // gives up.
    for (int doublings = 0;; ++doublings) {
        rc = getpwnam_r(szUserName, &pw, buf.data(), buf.size(), &found);
        if (rc != ERANGE)
            break;
        if (doublings == 16) {
            TARV_LOG(LOG_ERR, "getpwnam_r failed. [%s]. Too many buffer needed.", szUserName);
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        try {
            buf.resize(buf.size() * 2);
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    // getpwnam_r can return 0 with no entry found, which means an unknown user; a nonzero rc is a
    // failed lookup.
    if (found == nullptr) {
        TLIBC_ERR_SET(rc != 0 ? TLIB_ERR_EXEC : TLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    // The strings in pw point into buf, which is gone once this function returns.
    return tarv::user::UserFromPasswd(&pw, ppUser);
}

int TARVUserSmbHashGet(const char *szName, char *szBuf1, int cbBuf1, char *szBuf2, int cbBuf2)
{
    // Both sizes must be exactly 33, room for 32 characters and the NUL.
    if (szName == nullptr || szBuf1 == nullptr || szBuf2 == nullptr || cbBuf1 != 33 || cbBuf2 != 33) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Any class but NONE passes, so domain and LDAP names are also looked up in the SMB file, with
    // no fallback to the system lookup.
    if (TARVUserNameClassGet(szName) == TARV_USER_NAME_CLASS_NONE) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char upper[492];
    if (tarv::user::UpperName(szName, upper, sizeof upper) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    if (tarv::user::LockPw() != 0)
        return -1;
    int rc = -1;
    TARVUSERDB *db = TARVUserDBOpen();
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    } else {
        std::string value;
        // The key is matched with its NUL, hence the length plus one.
        if (tarv::user::GetStored(db->pDb[TARV_USER_DB_SMB], upper, static_cast<int>(strlen(upper)) + 1,
                                 &value) != 0) {
            // Only a missing key becomes "user not found"; other errors, such as a file this
            // process may not open, keep their own code.
            if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
                TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        } else {
            tarv::ListOwner fields(TLIBCSzListAlloc(512));
            if (fields.p == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            } else if (TLIBCStrSep(tarv::user::StoredText(value).c_str(), ":", fields.addr()) != 7) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            } else {
                snprintf(szBuf1, static_cast<size_t>(cbBuf1), "%s", TLIBCSzListGet(fields.p, 2));
                snprintf(szBuf2, static_cast<size_t>(cbBuf2), "%s", TLIBCSzListGet(fields.p, 3));
                rc = 0;
            }
            // The line holds the hashes: leave no copy of it behind.
            explicit_bzero(value.data(), value.size());
        }
        TARVUserDBClose(db);
    }
    if (tarv::user::UnlockPw() != 0)
        return -1;
    return rc;
}
