/*
 * Finds a user by uid, first in the user database and then in the system's account files. In the
 * database the uid file leads to a name, and that name is the key for TARVUserDBGet, all under one
 * lock. A failure of the first way, not just a missing uid, leads to the second.
 */
#include <pwd.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDBGetByUID(uid_t uid, TARVUSER **ppUser)
{
    if (ppUser == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::user::WithUserDb([&](TARVUSERDB *db) {
        // The key is padded to sixteen digits, so uid 1026 becomes 0000000000001026; its NUL is
        // counted in the length of 17.
        char key[17];
        snprintf(key, sizeof key, "%016u", static_cast<unsigned>(uid));
        std::string value;
        // With two accounts of one uid, the first stored entry wins.
        if (tarv::user::GetStored(db->pDb[TARV_USER_DB_UID], key, sizeof key, &value) != 0) {
            if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
                TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
            return -1;
        }
        const std::string name = tarv::user::StoredText(value);
        // A name of another class is reported as not found, which sends TARVUserGetByUID on to the
        // system's files.
        if (TARVUserNameClassGet(name.c_str()) != TARV_USER_NAME_CLASS_LOCAL) {
            TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
            return -1;
        }
        // The name serves as the key just as it was stored, so the uid file has to hold it in
        // upper case.
        return TARVUserDBGet(db, name.c_str(), ppUser);
    });
}

int TARVUserGetByUID(uid_t uid, TARVUSER **ppUser)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppUser))
        return -1;
    if (UserDBGetByUID(uid, ppUser) == 0)
        return 0;
    // The system's own files: the cache may be unbuildable, or unreadable to a process
    // with a dropped effective uid.
    return tarv::user::UserFromNss(
        [uid](struct passwd *pw, std::vector<char> &buf, struct passwd **found) {
            return getpwuid_r(uid, pw, buf.data(), buf.size(), found);
        },
        "getpwuid_r", std::to_string(uid), ppUser);
}
