/*
 * Looks up a user by name, with the source chosen by the class of the name: local names are read
 * from the user database, domain and LDAP names from the system's account lookup. Either way the
 * caller gets a TARVUSER. A separate function copies out a user's two stored Samba hashes. Both
 * functions that read the database upper-case the name first, as its keys are upper-case, and work
 * inside WithUserDb, which does the locking, opening and closing.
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
    // A local name that the database lacks is not tried in the system's files, unlike in the
    // lookup by uid.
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
    if (tarv::user::UpperNameLogged(szUserName, upper, sizeof upper) < 0)
        return -1;
    // The callback may hold upper and ppUser by reference because WithUserDb runs it before
    // returning.
    return tarv::user::WithUserDb([&](TARVUSERDB *db) { return TARVUserDBGet(db, upper, ppUser); });
}

int UserGetByNss(const char *szUserName, TARVUSER **ppUser)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szUserName) || !TLIBC_CHECK_ARG(NULL != ppUser))
        return -1;
    return tarv::user::UserFromNss(
        [szUserName](struct passwd *pw, std::vector<char> &buf, struct passwd **found) {
            // The buffer can grow and move between attempts, so its address and size are read anew
            // at each call.
            return getpwnam_r(szUserName, pw, buf.data(), buf.size(), found);
        },
        "getpwnam_r", szUserName, ppUser);
}

int TARVUserSmbHashGet(const char *szName, char *szBuf1, int cbBuf1, char *szBuf2, int cbBuf2)
{
    // Each buffer must have exactly 33 bytes, room for 32 characters and the NUL.
    if (szName == nullptr || szBuf1 == nullptr || szBuf2 == nullptr || cbBuf1 != 33 || cbBuf2 != 33) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVUserNameClassGet(szName) == TARV_USER_NAME_CLASS_NONE) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char upper[492];
    if (tarv::user::UpperNameLogged(szName, upper, sizeof upper) < 0)
        return -1;
    return tarv::user::WithUserDb([&](TARVUSERDB *db) {
        std::string value;
        if (tarv::user::GetStored(db->pDb[TARV_USER_DB_SMB], upper, static_cast<int>(strlen(upper)) + 1, &value) !=
            0) {
            if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
                TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
            return -1;
        }
        // From here on the outcome is kept in rc instead of returned at once, so that the wipe at
        // the end is reached on a format error too. explicit_bzero is used there because a plain
        // memset of a dying string could be optimized away.
        int rc = -1;
        tarv::ListOwner fields(TLIBCSzListAlloc(512));
        if (fields.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        } else if (TLIBCStrSep(tarv::user::StoredText(value).c_str(), ":", fields.addr()) != 7) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        } else {
            // Counted from 0, the hashes are fields 2 and 3 of the seven. A longer field would be
            // cut to 32 characters, still ending in a NUL.
            snprintf(szBuf1, static_cast<size_t>(cbBuf1), "%s", TLIBCSzListGet(fields.p, 2));
            snprintf(szBuf2, static_cast<size_t>(cbBuf2), "%s", TLIBCSzListGet(fields.p, 3));
            rc = 0;
        }
        // The line holds the hashes: leave no copy of it behind.
        explicit_bzero(value.data(), value.size());
        return rc;
    });
}
