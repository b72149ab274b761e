/*
 * Finds an account by uid, first in the cached database and then in the system's account lookup.
 * The database side takes two steps under one password lock and one open set: the uid file gives a
 * name, and that name gives the record. The system lookup follows any failure of the first,
 * whatever its cause.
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
    if (tarv::user::LockPw() != 0)
        return -1;
    int rc = -1;
    TARVUSERDB *db = TARVUserDBOpen();
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    } else {
        char key[17];
        // Uids are stored as 16 zero-padded digits: 1000 becomes "0000000000001000". With the NUL
        // that fills the 17 bytes of key, and sizeof key passes the NUL as part of the key.
        snprintf(key, sizeof key, "%016u", static_cast<unsigned>(uid));
        std::string value;
        // With two accounts of one uid, the first stored entry wins.
        if (tarv::user::GetStored(db->pDb[TARV_USER_DB_UID], key, sizeof key, &value) != 0) {
            if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
                TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        } else {
            const std::string name = tarv::user::StoredText(value);
            // An entry whose name is not of the local class is reported as not found, which sends
            // TARVUserGetByUID on to the system lookup.
            if (TARVUserNameClassGet(name.c_str()) == TARV_USER_NAME_CLASS_LOCAL)
                rc = TARVUserDBGet(db, name.c_str(), ppUser);
            else
                TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        }
        TARVUserDBClose(db);
    }
    if (tarv::user::UnlockPw() != 0)
        return -1;
    return rc;
}

int TARVUserGetByUID(uid_t uid, TARVUSER **ppUser)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppUser))
        return -1;
    // The error code of this attempt is not passed on as the result; the system lookup decides the
    // outcome.
    if (UserDBGetByUID(uid, ppUser) == 0)
        return 0;
    // The system's own files: the cache may be unbuildable, or unreadable to a process
    // with a dropped effective uid.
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
    // Growth stops after 16 doublings, at 256 MiB, so a lookup that keeps returning ERANGE cannot
    // loop forever.
    for (int doublings = 0;; ++doublings) {
        rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
        if (rc != ERANGE)
            break;
        if (doublings == 16) {
            TARV_LOG(LOG_ERR, "getpwuid_r failed. [%u]. Too many buffer needed.", static_cast<unsigned>(uid));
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
    if (found == nullptr) {
        // An rc of 0 without an entry means that no account has this uid.
        TLIBC_ERR_SET(rc != 0 ? TLIB_ERR_EXEC : TLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    return tarv::user::UserFromPasswd(&pw, ppUser);
}
